#include "nuget/framework_packages.h"

#include <algorithm>
#include <set>

#include "nuget/framework_packages_internal.h"
#include "util/format.h"
#include "util/strings.h"

namespace tw::nuget {
namespace {
FrameworkPtr GetNewestAvailableFramework(const std::vector<NugetPackagesSourcePtr>& sources,
                                         const std::vector<FrameworkPtr>& frameworks,
                                         bool is_local);

FrameworkPtr MustFramework(std::string_view tfm) {
  auto f = NewFramework(tfm);
  // The tables hold fixed texts that all build.
  return f.ok() ? *f : nullptr;
}

NugetDependency MustDependency(std::string_view name, std::string_view version) {
  auto dep = NewNugetDependency(name, version, {});
  return dep.ok() ? std::move(*dep) : NugetDependency{};
}

// Table 2: base TFM to the name and version text of its reference package.
const std::map<std::string, std::pair<std::string, std::string>>& FrameworkDepTexts() {
  static const auto* table = [] {
    auto* t = new std::map<std::string, std::pair<std::string, std::string>>{
        {"netstandard1.6", {"netstandard.library", "[1.6, 2)"}},
        {"netstandard2.0", {"netstandard.library", "[2.0, 3)"}},
        {"netstandard2.1", {"netstandard.library.ref", "[2.1, 3)"}},
        {"netcoreapp1.0", {"microsoft.netcore.app", "[1.0, 2)"}},
        {"netcoreapp1.1", {"microsoft.netcore.app", "[1.1, 2)"}},
        {"netcoreapp2.0", {"microsoft.netcore.app", "[2.0, 3)"}},
        {"netcoreapp2.1", {"microsoft.netcore.app", "[2.1, 3)"}},
        {"netcoreapp2.2", {"microsoft.netcore.app", "[2.2, 3)"}},
        {"netcoreapp3.0", {"microsoft.netcore.app.ref", "[3.0, 4)"}},
        {"netcoreapp3.1", {"microsoft.netcore.app.ref", "[3.1, 4)"}},
        {"net5.0", {"microsoft.netcore.app.ref", "[5.0, 6)"}},
        {"net6.0", {"microsoft.netcore.app.ref", "[6.0, 7)"}},
        {"net7.0", {"microsoft.netcore.app.ref", "[7.0, 8)"}},
        {"net8.0", {"microsoft.netcore.app.ref", "[8.0, 9)"}},
    };
    for (const char* tfm : {"net40", "net45", "net451", "net452", "net46", "net461", "net462",
                            "net47", "net471", "net472", "net48"}) {
      (*t)[tfm] = {std::string("microsoft.netframework.referenceassemblies.") + tfm, "1.0"};
    }
    return t;
  }();
  return *table;
}

// Table 3: the web SDK's extra package by base TFM.
const std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>>&
SdkDepTexts() {
  static const auto* table =
      new std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>>{
          {"Microsoft.NET.Sdk.Web",
           {
               {"netcoreapp2.1", {"microsoft.aspnetcore.app", "[2.1, 3)"}},
               {"netcoreapp2.2", {"microsoft.aspnetcore.app", "[2.2, 3)"}},
               {"netcoreapp3.0", {"microsoft.aspnetcore.app.ref", "[3.0, 4)"}},
               {"netcoreapp3.1", {"microsoft.aspnetcore.app.ref", "[3.1, 4)"}},
               {"net5.0", {"microsoft.aspnetcore.app.ref", "[5.0, 6)"}},
               {"net6.0", {"microsoft.aspnetcore.app.ref", "[6.0, 7)"}},
               {"net7.0", {"microsoft.aspnetcore.app.ref", "[7.0, 8)"}},
               {"net8.0", {"microsoft.aspnetcore.app.ref", "[8.0, 9)"}},
           }},
      };
  return *table;
}

const std::set<std::string>& VersionInferable() {
  static const auto* names = new std::set<std::string>{
      "microsoft.aspnetcore.app", "microsoft.aspnetcore.all", "microsoft.aspnetcore.app.ref"};
  return *names;
}

const std::map<std::string, PkgVersionRangePtr>& AspNetCoreDefaultVersionRanges() {
  static const auto* table = [] {
    auto* t = new std::map<std::string, PkgVersionRangePtr>;
    for (const auto& [tfm, text] : std::map<std::string, std::string>{
             {"netcoreapp2.1", "[2.1, 3)"},
             {"netcoreapp2.2", "[2.2, 3)"},
             {"netcoreapp3.0", "[3.0, 4)"},
             {"netcoreapp3.1", "[3.1, 4)"},
             {"net5.0", "[5.0, 6)"},
             {"net6.0", "[6.0, 7)"},
             {"net7.0", "[7.0, 8)"},
             {"net8.0", "[8.0, 9)"},
         }) {
      auto range = NewVersionRange(text);
      if (range.ok()) (*t)[tfm] = *range;
    }
    return t;
  }();
  return *table;
}

int64_t Major(const FrameworkPtr& f) { return f->FrameworkVersion->Version[0]; }
int64_t Minor(const FrameworkPtr& f) { return f->FrameworkVersion->Version[1]; }

// Whether a source of this kind answers for the framework's inferred package with a list that
// shows the framework.
bool AvailableFrom(const std::vector<NugetPackagesSourcePtr>& sources, const FrameworkPtr& f,
                   const NugetDependency& dep, bool is_local) {
  for (const NugetPackagesSourcePtr& source : sources) {
    if (source->IsLocal() != is_local) continue;
    auto versions = source->GetAvailableVersions(dep.Name);
    if (versions.ok() && IsAvailable(f, *versions)) return true;
  }
  return false;
}

std::vector<FrameworkPtr> BuildFrameworks(const std::vector<std::string>& names) {
  std::vector<FrameworkPtr> out;
  for (const std::string& name : names) {
    auto f = NewFramework(name);
    if (f.ok() && *f != nullptr) out.push_back(*f);
  }
  return out;
}

// Framework identifier to its known frameworks in ascending version order (".NETCore" has none).
const std::map<std::string, std::vector<FrameworkPtr>>& KnownAvailableFrameworkVersions() {
  static const auto* table = [] {
    auto* t = new std::map<std::string, std::vector<FrameworkPtr>>;
    const std::map<std::string, std::vector<std::string>> names = {
        {".NETStandard", {"netstandard1.6", "netstandard2.0", "netstandard2.1"}},
        {".NETCoreApp",
         {"netcoreapp1.0", "netcoreapp1.1", "netcoreapp2.0", "netcoreapp2.1", "netcoreapp2.2",
          "netcoreapp3.0", "netcoreapp3.1", "net5.0", "net6.0", "net7.0", "net8.0"}},
        {".NETFramework",
         {"net40", "net45", "net451", "net452", "net46", "net461", "net462", "net47", "net471",
          "net472", "net48"}},
    };
    for (const auto& [identifier, tfms] : names) {
      for (const std::string& tfm : tfms) (*t)[identifier].push_back(MustFramework(tfm));
    }
    return t;
  }();
  return *table;
}

}  // namespace

std::optional<NugetDependency> Dep(const FrameworkPtr& framework) {
  if (framework == nullptr) return std::nullopt;
  const auto& table = FrameworkDepTexts();
  auto it = table.find(BaseString(framework));
  if (it == table.end()) return std::nullopt;
  return MustDependency(it->second.first, it->second.second);
}

std::optional<NugetDependency> InferDep(const FrameworkPtr& framework) {
  if (framework == nullptr || framework->FrameworkVersion == nullptr) return std::nullopt;
  const std::string& id = framework->FrameworkIdentifier;
  const int64_t major = Major(framework), minor = Minor(framework);
  std::string name, version;
  if (id == ".NETCoreApp") {
    name = major < 3 ? "microsoft.netcore.app" : "microsoft.netcore.app.ref";
  } else if (id == ".NETStandard") {
    name = (major < 2 || (major == 2 && minor < 1)) ? "netstandard.library"
                                                    : "netstandard.library.ref";
  } else if (id == ".NETFramework") {
    name = "microsoft.netframework.referenceassemblies." + framework->Tfm;
    version = "1.0";
  } else {
    return std::nullopt;
  }
  if (version.empty()) version = Sprintf("[%d.%d, %d)", major, minor, major + 1);
  auto dep = NewNugetDependency(name, version, {});
  if (!dep.ok()) return std::nullopt;
  return std::move(*dep);
}

bool IsAvailable(const FrameworkPtr& framework, const std::vector<PkgVersionPtr>& versions) {
  if (framework == nullptr || framework->FrameworkVersion == nullptr) return false;
  const std::string& id = framework->FrameworkIdentifier;
  for (const PkgVersionPtr& v : versions) {
    if (v == nullptr) continue;
    if (id == ".NETCoreApp" || id == ".NETStandard") {
      if (v->Version[0] == Major(framework) && v->Version[1] == Minor(framework)) return true;
    } else if (id == ".NETFramework") {
      if (v->Version[0] > 0) return true;
    }
  }
  return false;
}

Result<PkgVersionRangePtr> InferVersionRange(const FrameworkPtr& framework,
                                             const NugetDependency& dependency) {
  if (VersionInferable().count(AsciiLower(dependency.Name)) != 0) {
    const auto& ranges = AspNetCoreDefaultVersionRanges();
    auto it = ranges.find(BaseString(framework));
    if (it == ranges.end()) {
      return Errorf(
          "framework.InferVersionRange: cannot infer version for dependency %s with target "
          "framework %s",
          dependency.Name, framework != nullptr ? framework->Tfm : String(framework));
    }
    return it->second;
  }
  return Errorf("framework.InferVersionRange: cannot infer version for dependency %s",
                dependency.Name);
}

std::optional<NugetDependency> SdkTargetFrameworkDep(std::string_view sdk,
                                                     std::string_view base_tfm) {
  const auto& table = SdkDepTexts();
  auto by_sdk = table.find(std::string(sdk));
  if (by_sdk == table.end()) return std::nullopt;
  auto it = by_sdk->second.find(std::string(base_tfm));
  if (it == by_sdk->second.end()) return std::nullopt;
  return MustDependency(it->second.first, it->second.second);
}

Result<FrameworkPtr> SelectTargetFramework(const std::vector<NugetPackagesSourcePtr>& sources,
                                           const std::vector<std::string>& names) {
  if (names.empty())
    return Error("SelectTargetFramework: no target frameworks from which to select");
  const std::vector<FrameworkPtr> frameworks = BuildFrameworks(names);
  for (const FrameworkPtr& f : frameworks) {
    if (Dep(f)) return f;
  }
  for (bool is_local : {true, false}) {
    for (const FrameworkPtr& f : frameworks) {
      auto dep = InferDep(f);
      if (dep && AvailableFrom(sources, f, *dep, is_local)) return f;
    }
  }
  return Error("SelectTargetFramework: no suitable target framework available");
}

Result<FrameworkPtr> SelectAlternateTargetFramework(const std::vector<NugetPackagesSourcePtr>&,
                                                    const std::vector<std::string>& names) {
  if (names.empty()) {
    return Error("SelectAlternateTargetFramework: no target frameworks from which to select");
  }
  for (const std::string& name : names) {
    auto successive = KnownSuccessiveFrameworkVersions(name);
    if (!successive.empty()) return successive.front();
  }
  for (const std::string& name : names) {
    if (FrameworkPtr preceding = KnownPrecedingFrameworkVersion(name)) return preceding;
  }
  return Error("SelectAlternateTargetFramework: no suitable target framework available");
}

FrameworkPtr SelectFallbackTargetFramework(const std::vector<NugetPackagesSourcePtr>& sources) {
  const auto& known = KnownAvailableFrameworkVersions();
  for (bool is_local : {true, false}) {
    for (const char* identifier : {".NETCoreApp", ".NETFramework", ".NETStandard"}) {
      auto it = known.find(identifier);
      if (it == known.end()) continue;
      if (FrameworkPtr f = GetNewestAvailableFramework(sources, it->second, is_local)) return f;
    }
  }
  return nullptr;
}

namespace {

// The highest of the frameworks whose inferred package a source of the given kind lists.
FrameworkPtr GetNewestAvailableFramework(const std::vector<NugetPackagesSourcePtr>& sources,
                                         const std::vector<FrameworkPtr>& frameworks,
                                         bool is_local) {
  std::vector<FrameworkPtr> sorted = frameworks;
  std::stable_sort(sorted.begin(), sorted.end(), [](const FrameworkPtr& a, const FrameworkPtr& b) {
    return ComparePkgVersions(a ? a->FrameworkVersion : nullptr,
                              b ? b->FrameworkVersion : nullptr) > 0;
  });
  for (const FrameworkPtr& f : sorted) {
    auto dep = InferDep(f);
    if (dep && AvailableFrom(sources, f, *dep, is_local)) return f;
  }
  return nullptr;
}

}  // namespace

std::vector<FrameworkPtr> KnownSuccessiveFrameworkVersions(std::string_view tfm) {
  auto f = NewFramework(tfm);
  if (!f.ok() || *f == nullptr) return {};
  const auto& known = KnownAvailableFrameworkVersions();
  auto it = known.find((*f)->FrameworkIdentifier);
  if (it == known.end()) return {};
  const auto& list = it->second;
  for (size_t i = 0; i < list.size(); ++i) {
    if (ComparePkgVersions(list[i]->FrameworkVersion, (*f)->FrameworkVersion) >= 0) {
      return std::vector<FrameworkPtr>(list.begin() + static_cast<std::ptrdiff_t>(i), list.end());
    }
  }
  return {};
}

FrameworkPtr KnownPrecedingFrameworkVersion(std::string_view tfm) {
  auto f = NewFramework(tfm);
  if (!f.ok() || *f == nullptr) return nullptr;
  const auto& known = KnownAvailableFrameworkVersions();
  auto it = known.find((*f)->FrameworkIdentifier);
  if (it == known.end()) return nullptr;
  for (auto e = it->second.rbegin(); e != it->second.rend(); ++e) {
    if (ComparePkgVersions((*e)->FrameworkVersion, (*f)->FrameworkVersion) < 0) return *e;
  }
  return nullptr;
}

}  // namespace tw::nuget
