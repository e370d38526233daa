// Reads arbitrary text as an MSBuild project file: the property pass (conditions, property
// functions, imports) and the dependency pass (package and project references).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "msbuild/project_properties.h"
#include "msbuild/property_map.h"
#include "nuget/project_dependencies.h"
#include "support/fake_environment.h"
#include "util/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tw::fuzz::WriteInputFile("project.csproj", data, size);
  tw::testing::FakeEnvironment env;
  env.WorkingDir = tw::fuzz::InputDir();
  env.Home = "/nonexistent/home";
  tw::msbuild::PropertyMap properties;
  tw::Status reserved =
      tw::msbuild::SetMSBuildProperties(env, path, tw::fuzz::InputDir(), "", properties);
  if (!reserved.ok()) return 0;
  tw::msbuild::ProcessedFiles processed;
  auto sdk = tw::msbuild::ParseProjectFileForProperties(env, path, processed, properties);
  if (!sdk.ok()) {
    (void)sdk.error().Text();
    return 0;
  }
  (void)tw::nuget::GetTargetFrameworkNames(*sdk, properties);
  tw::nuget::DependencyPassOptions options;
  tw::nuget::DependencyPassState state;
  auto deps = tw::nuget::ParseProjectFileForDependencies(env, path, options, state, properties);
  if (!deps.ok()) (void)deps.error().Text();
  return 0;
}
