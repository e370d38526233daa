#include "strategies/purl.h"

#include <gtest/gtest.h>

namespace tw::strategies {
namespace {

TEST(PurlTest, MavenNugetAndModuleForms) {
  struct Case {
    PackageUrl Url;
    std::string Text;
  };
  const Case cases[] = {
      {MavenPackageUrl("org.example", "lib", "1.2", "", ""), "pkg:maven/org.example/lib@1.2"},
      {MavenPackageUrl("org.example", "lib", "1.2", "", "jar"), "pkg:maven/org.example/lib@1.2"},
      // Qualifiers sorted by key; values encoded.
      {MavenPackageUrl("g", "a", "1", "linux-x86_64", "zip"),
       "pkg:maven/g/a@1?classifier=linux-x86_64&type=zip"},
      {MavenPackageUrl("g", "a", "1", "tests", "jar"), "pkg:maven/g/a@1?classifier=tests"},
      {MavenPackageUrl("g", "a", "1", "x y/z", "pom"),
       "pkg:maven/g/a@1?classifier=x%20y%2Fz&type=pom"},
      {MavenPackageUrl("g", "a", "1.0+build", "", ""), "pkg:maven/g/a@1.0%2Bbuild"},
      {MavenPackageUrl("g", "a", "", "", ""), "pkg:maven/g/a"},
      {NugetPackageUrl("Newtonsoft.Json", "13.0.1"), "pkg:nuget/Newtonsoft.Json@13.0.1"},
      {NugetPackageUrl("netstandard.library", "[2.0, 3)"),
       "pkg:nuget/netstandard.library@%5B2.0%2C%203%29"},
      {GenericModuleUrl("app/build", ""), "pkg:generic/app/build"},
      {GenericModuleUrl("my app/App", "1"), "pkg:generic/my%20app/App@1"},
      {GenericModuleUrl("single", ""), "pkg:generic/single"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Url.String(), c.Text);
}

TEST(PurlTest, EncodingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(PurlEncode("aZ09.-_~"), "aZ09.-_~");
  EXPECT_EQ(PurlEncode("a b:c@d?e#f%"), "a%20b%3Ac%40d%3Fe%23f%25");
  EXPECT_EQ(PurlEncode("\xc3\xa9"), "%C3%A9");
}

}  // namespace
}  // namespace tw::strategies
