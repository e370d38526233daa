// Expands arbitrary property-bearing text; the forgiving form must give back the input whenever
// the strict form fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fixed_clock.h"
#include "msbuild/condition.h"

namespace {

const tw::msbuild::PropertyMap& Properties() {
  static const tw::msbuild::PropertyMap* props =
      tw::fuzz::WithFixedClock(new tw::msbuild::PropertyMap{
          {"Name", "abcdef"},
          {"Accent", "h\xc3\xa9llo"},
          {"Two", "2"},
          {"Dollar", "$(Name)"},
          {"MSBuildThisFileDirectory", "/nonexistent/project/"},
      });
  return *props;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto strict = tw::msbuild::TryExpandProperties(text, Properties());
  const std::string forgiving = tw::msbuild::ExpandProperties(text, Properties());
  if (strict.ok() ? forgiving != *strict : forgiving != text) std::abort();
  // Text without "$(" has nothing to expand.
  if (text.find("$(") == std::string_view::npos && (!strict.ok() || *strict != text)) std::abort();
  return 0;
}
