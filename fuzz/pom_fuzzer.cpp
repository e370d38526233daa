// Reads arbitrary text as a pom.xml (property maps, decoding, the property pass and the profile
// merge), as a POM read for its coordinates only, and as maven-metadata.xml.
#include <cstddef>
#include <cstdint>
#include <string>

#include "maven/pom_parser.h"
#include "maven/pom_parser_internal.h"
#include "maven/properties.h"
#include "support/fake_environment.h"
#include "util/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string path = "/nonexistent/fuzz/module/pom.xml";
  static const tw::testing::FakeEnvironment* env = [] {
    auto* made = new tw::testing::FakeEnvironment;
    made->Vars = {{"HOME", "/nonexistent/home"}};
    made->Home = "/nonexistent/home";
    return made;
  }();
  const tw::maven::ResolverProvider provider =
      tw::maven::NewResolverProvider(*env, {{"user.prop", "from-user"}});
  const tw::maven::DecodedPom decoded = tw::maven::DecodePom(path, content);
  auto pom = tw::maven::ParsePomFile(path, content, decoded, provider);
  if (!pom.ok()) (void)pom.error().Text();
  auto coordinates = tw::maven::ParsePomCoordinates(content);
  if (!coordinates.ok()) (void)coordinates.error().Text();
  auto metadata = tw::maven::ParseMetadataXml(content);
  if (metadata.ok()) {
    (void)tw::maven::GetLatestAvailableVersion(*metadata);
  } else {
    (void)metadata.error().Text();
  }
  return 0;
}
