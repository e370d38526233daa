// Parses and evaluates arbitrary conditions against a small property map.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fixed_clock.h"
#include "msbuild/condition.h"

namespace {

const tw::msbuild::PropertyMap& Properties() {
  static const tw::msbuild::PropertyMap* props =
      tw::fuzz::WithFixedClock(new tw::msbuild::PropertyMap{
          {"Configuration", "Debug"},
          {"Platform", "AnyCPU"},
          {"Name", "abcdef"},
          {"Number", "0x10"},
          {"Flag", "true"},
          {"Empty", ""},
          {"Quote", "it's"},
          {"Nested", "$(Name)"},
          {"MSBuildThisFileDirectory", "/nonexistent/project/"},
      });
  return *props;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto result = tw::msbuild::EvaluateCondition(text, Properties());
  if (!result.ok()) (void)result.error().Text();
  return 0;
}
