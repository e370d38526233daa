// Parses arbitrary versions and ranges and checks the properties the rest of the program relies
// on: printed forms parse back to equal values, the order is antisymmetric, and filtering a
// sorted list splits it without losing or inventing versions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nuget/frameworks.h"
#include "nuget/versions.h"

using namespace tw::nuget;

namespace {

const SortableVersionList& Known() {
  static const SortableVersionList* list = [] {
    auto* l = new SortableVersionList;
    for (const char* t : {"0.9", "1.0.0-alpha", "1.0.0-beta.2", "1.0.0", "1.0.1", "1.1.0-rc.1",
                          "1.1.0", "1.2.3.4", "2.0.0-beta", "2.0.0", "10.0.0"}) {
      l->push_back(*NewVersion(t));
    }
    SortVersions(*l);
    return l;
  }();
  return *list;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckVersion(const PkgVersionPtr& v) {
  const std::string printed = v->String();
  auto again = NewVersion(printed);
  Check(again.ok() && *again != nullptr);
  Check(ComparePkgVersions(v, *again) == 0);
  Check((*again)->String() == printed);
  Check((*again)->FloatingIndex == v->FloatingIndex);
  for (const auto& k : Known()) {
    Check(ComparePkgVersions(v, k) == -ComparePkgVersions(k, v));
  }
}

void CheckRange(const PkgVersionRangePtr& r) {
  Check(r != nullptr && (r->Min || r->Max));
  const std::string printed = r->String();
  auto again = NewVersionRange(printed);
  Check(again.ok());
  Check((*again)->String() == printed);
  auto [considered, rejected] = r->ConsiderVersions(Known());
  Check(considered.size() + rejected.size() == Known().size());
  if (r->IsFloating()) Check(considered.size() <= 1);
  for (const auto& v : considered) Check(r->InRange(v));
  for (const auto& v : Known()) {
    if (r->OptimumMatch(v)) Check(r->InRange(v));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = NewVersion(text);
  if (v.ok() && *v) CheckVersion(*v);
  auto r = NewVersionRange(text);
  if (r.ok()) CheckRange(*r);
  auto f = NewFramework(text);
  if (f.ok()) {
    Check(HasCompatibleFramework(*f, *f));
    (void)SelectGroupTfm(std::vector<std::string>{"net45", "netstandard2.0", ""}, *f);
  }
  (void)CanonicalTFM(text);
  (void)DotnetFrameworkName(text);
  (void)IsFrameworkDepName(text);
  return 0;
}
