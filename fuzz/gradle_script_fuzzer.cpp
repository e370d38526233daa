// Evaluates arbitrary text as the build script of a one-project Gradle build (the first byte
// picks the Groovy or the Kotlin DSL by the file name), and reads the declarations of its
// project. Every input is its own build (nothing is kept between inputs).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "gradle/build_configurator.h"
#include "util/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const tw::SystemEnvironment env;
  const bool kotlin = (data[0] & 1) != 0;
  const std::string path =
      tw::fuzz::WriteInputFile(kotlin ? "build.gradle.kts" : "build.gradle", data + 1, size - 1);
  tw::gradle::GradleBuilds builds(env, {});
  auto declared = builds.Declarations(path);
  if (declared) {
    for (const auto& [script, project] : declared->ByScript) (void)project->Dependencies.size();
  }
  return 0;
}
