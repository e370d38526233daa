// Scans arbitrary text as a Gradle build script (the first byte picks the Groovy or the Kotlin
// DSL by the file name) with a version catalog and properties in view, and as a settings
// script.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "gradle/gradle_parser.h"
#include "gradle/version_catalog.h"

namespace {

const tw::gradle::ScriptContext& Context() {
  static const tw::gradle::ScriptContext* context = [] {
    auto* made = new tw::gradle::ScriptContext;
    made->RootDir = tw::fuzz::InputDir();
    made->Properties = {{"kotlinVersion", "1.9.0"}, {"springBootVersion", "3.2.1"}};
    auto catalog = tw::gradle::VersionCatalog::ParseText(
        "[versions]\nguava = \"33.0.0-jre\"\n"
        "[libraries]\nguava = { module = \"com.google.guava:guava\", version.ref = \"guava\" }\n"
        "junit-api = \"org.junit.jupiter:junit-jupiter-api:5.10.1\"\n"
        "[bundles]\ntest = [\"junit-api\"]\n",
        "libs.versions.toml");
    if (catalog.ok()) {
      made->Catalogs.emplace(
          "libs", std::make_shared<const tw::gradle::VersionCatalog>(std::move(catalog).value()));
    }
    return made;
  }();
  return *context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool kotlin = (data[0] & 1) != 0;
  const std::string path =
      tw::fuzz::WriteInputFile(kotlin ? "build.gradle.kts" : "build.gradle", data + 1, size - 1);
  auto project = tw::gradle::ParseBuildScript(path, Context());
  if (!project.ok()) (void)project.error().Text();
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)tw::gradle::IdentifyModulesInSettingsFile(text);
  (void)tw::gradle::DeclaredCatalogFiles(text);
  return 0;
}
