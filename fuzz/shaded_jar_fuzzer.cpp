// Reads arbitrary bytes as a jar built with the shade plugin and looks for the complete POM of
// its artifact inside it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "maven/shading.h"
#include "maven/shading_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tw::fuzz::WriteInputFile("shaded.jar", data, size);
  tw::maven::JavaDependency dependency;
  dependency.Coordinates = std::make_shared<tw::maven::JavaCoordinates>();
  dependency.Coordinates->GroupId = "org.example";
  dependency.Coordinates->ArtifactId = "shaded";
  dependency.Coordinates->Version = "1.0";
  auto pom = tw::maven::GetFullPomFromJar(path, dependency);
  if (!pom.ok()) (void)pom.error().Text();
  return 0;
}
