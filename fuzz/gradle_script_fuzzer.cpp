// Evaluates arbitrary text as the build logic of a one-project Gradle build and reads the
// declarations of its project. The first byte picks what the text is: odd, the build script in
// the Kotlin DSL; even, in the Groovy DSL, or with bit 1 set the Java source of a binary plugin
// in buildSrc (class P, registered and applied by fixed scripts). Every input is its own build
// (nothing is kept between inputs).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "gradle/build_configurator.h"
#include "util/environment.h"

namespace {

// The fixed scripts of the build that applies the Java plugin of the input.
void WriteJavaBuild() {
  static const bool kWritten = [] {
    const std::string root = tw::fuzz::InputDir() + "/java";
    for (const char* dir :
         {"", "/buildSrc", "/buildSrc/src", "/buildSrc/src/main", "/buildSrc/src/main/java"}) {
      ::mkdir((root + dir).c_str(), 0700);
    }
    auto write = [](const std::string& name, std::string_view text) {
      tw::fuzz::WriteInputFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    write("java/settings.gradle", "rootProject.name = 'p'\n");
    write("java/buildSrc/build.gradle",
          "plugins { id 'java-gradle-plugin' }\n"
          "gradlePlugin { plugins { p { id = 'p'; implementationClass = 'P' } } }\n");
    write("java/build.gradle", "plugins {\n  id 'java-library'\n  id 'p'\n}\n");
    return true;
  }();
  (void)kWritten;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const tw::SystemEnvironment kEnv;
  const bool kotlin = (data[0] & 1) != 0;
  const bool java = !kotlin && (data[0] & 2) != 0;
  std::string path;
  if (java) {
    WriteJavaBuild();
    tw::fuzz::WriteInputFile("java/buildSrc/src/main/java/P.java", data + 1, size - 1);
    path = tw::fuzz::InputDir() + "/java/build.gradle";
  } else {
    path =
        tw::fuzz::WriteInputFile(kotlin ? "build.gradle.kts" : "build.gradle", data + 1, size - 1);
  }
  tw::gradle::GradleBuilds builds(kEnv, {});
  auto declared = builds.Declarations(path);
  if (declared) {
    for (const auto& [script, project] : declared->ByScript) (void)project->Dependencies.size();
  }
  return 0;
}
