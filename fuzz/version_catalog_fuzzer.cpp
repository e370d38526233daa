// Reads arbitrary text as a Gradle version catalog (TOML) and looks up a few accessors.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gradle/version_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto catalog = tw::gradle::VersionCatalog::ParseText(text, "libs.versions.toml");
  if (!catalog.ok()) {
    (void)catalog.error().Text();
    return 0;
  }
  (void)catalog->FindLibrary("a.b");
  (void)catalog->FindBundle("bundles.a");
  (void)catalog->FindVersion("versions.a");
  return 0;
}
