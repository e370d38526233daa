// Reads arbitrary text as a Maven settings.xml: its own properties, the substitution pass and
// the decoding of local repository, proxies, mirrors and profile repositories.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "maven/maven_settings.h"
#include "maven/maven_settings_internal.h"
#include "support/fake_environment.h"
#include "util/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tw::fuzz::WriteInputFile("settings.xml", data, size);
  tw::testing::FakeEnvironment env;
  env.Home = "/nonexistent/home";
  env.WorkingDir = tw::fuzz::InputDir();
  auto settings =
      tw::maven::ResolveSettingsFile(env, path, {{"maven.repo.local", "/nonexistent/repo"}}, {});
  if (settings.ok()) {
    for (const auto& proxy : settings->Proxies) (void)tw::maven::XmlToMavenRepositoryProxy(proxy);
  } else {
    (void)settings.error().Text();
  }
  return 0;
}
