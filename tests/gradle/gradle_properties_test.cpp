#include "gradle/gradle_properties.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/environment.h"
#include "util/logging.h"

namespace tw::gradle {
namespace {

// An environment whose only variable is GRADLE_USER_HOME, when given.
tw::testing::FakeEnvironment GradleUserHome(std::optional<std::string> value) {
  tw::testing::FakeEnvironment env;
  if (value) env.Vars["GRADLE_USER_HOME"] = *value;
  return env;
}

TEST(FindGradlePropertiesTest, Locations) {
  const tw::testing::FakeEnvironment unset = GradleUserHome(std::nullopt);
  EXPECT_EQ(FindGradleProperties(unset, "/work/proj/"),
            std::vector<std::string>{"/work/proj/gradle.properties"});
  EXPECT_EQ(FindGradleProperties(unset, ""), std::vector<std::string>{"gradle.properties"});
  EXPECT_EQ(FindGradleProperties(GradleUserHome("/home/u/.gradle/./x/.."), "/work/proj"),
            (std::vector<std::string>{"/work/proj/gradle.properties",
                                      "/home/u/.gradle/gradle.properties"}));
  EXPECT_EQ(FindGradleProperties(GradleUserHome(""), "/p"),
            (std::vector<std::string>{"/p/gradle.properties", "gradle.properties"}));
}

TEST(ParseJavaPropertiesFilesTest, NothingThereGivesEmptySetAndNoProxy) {
  testing::TempDir dir;
  // The temporary directory is empty, so the one path listed does not exist; that must give an
  // empty set, not an error.
  auto set =
      ParseJavaPropertiesFiles(FindGradleProperties(GradleUserHome(std::nullopt), dir.path()));
  ASSERT_TRUE(set.ok()) << set.error().Text();
  EXPECT_TRUE(set->empty());
  EXPECT_FALSE(PropertiesToProxy(*set, "https").ok());
  EXPECT_FALSE(PropertiesToProxy(*set, "http").ok());
}

TEST(ParseJavaPropertiesFilesTest, UserHomeFileWins) {
  testing::TempDir dir;
  dir.WriteFile("proj/gradle.properties",
                "systemProp.https.proxyHost=project.example\nsystemProp.https.proxyPort=1\n");
  // Sets the host but no port, to tell merging by key from replacing the whole file.
  dir.WriteFile("home/gradle.properties", "systemProp.https.proxyHost=home.example\n");
  auto set = ParseJavaPropertiesFiles(
      FindGradleProperties(GradleUserHome(dir.Sub("home")), dir.Sub("proj")));
  ASSERT_TRUE(set.ok()) << set.error().Text();
  auto proxy = PropertiesToProxy(*set, "https");
  ASSERT_TRUE(proxy.ok());
  EXPECT_EQ(proxy->Host, "home.example");
  // The port is defined in the project file alone and survives although the host comes from the
  // user home file.
  EXPECT_EQ(proxy->Port, 1);
}

TEST(ParseJavaPropertiesFilesTest, Latin1FileIsReadOnSecondAttempt) {
  testing::TempDir dir;
  // The first file is UTF-8, the second Latin-1: the whole list is read again as Latin-1.
  std::string a = dir.WriteFile("a.properties", "city=Z\xC3\xBCrich\n");
  // The byte E9 followed by a line end is not valid UTF-8, so this file makes the first attempt
  // fail.
  std::string b = dir.WriteFile("b.properties", "owner=Ren\xE9\n");
  auto set = ParseJavaPropertiesFiles({a, b});
  ASSERT_TRUE(set.ok()) << set.error().Text();
  // Reading the first file as Latin-1 turns each byte of its two-byte letter into a character: C3
  // becomes C3 83 and BC becomes C2 BC. The single byte E9 of the second file correctly becomes C3
  // A9.
  EXPECT_EQ(*set, (PropertySet{{"city", "Z\xC3\x83\xC2\xBCrich"}, {"owner", "Ren\xC3\xA9"}}));
}

TEST(ParseJavaPropertiesFilesTest, BothAttemptsFailing) {
  testing::TempDir dir;
  std::string a = dir.WriteFile("a.properties", "k=\\u00zz\n");
  auto set = ParseJavaPropertiesFiles({a});
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().Text(), "properties \"" + a + "\" line 1: malformed \\uxxxx escape");
}

TEST(ParseJavaPropertiesFilesTest, ReaderNotesGoToTheDebugLog) {
  testing::TempDir dir;
  ::tw::testing::LogCapture log;
  // A missing file is skipped and parsing succeeds; the note in the log is the one trace it
  // leaves.
  auto set = ParseJavaPropertiesFiles({dir.Sub("none.properties")});
  std::string out = log.Finish();
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(out,
            "[DEBUG] Skipping missing properties file \"" + dir.Sub("none.properties") + "\"\n");
}

struct ProxyCase {
  const char* Name;
  PropertySet Properties;
  std::string Protocol;
  // Id|Active|Protocol|Host|Port|User|Password|HasCredentials|patterns joined by ','; or the
  // error text.
  std::string Want;
};

void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.Name; }

std::string ProxyText(const maven::MavenRepositoryProxy& p) {
  std::string patterns;
  for (size_t i = 0; i < p.NonProxyHostsPatterns.size(); ++i) {
    if (i > 0) patterns += ",";
    // Brackets make empty patterns visible: "|a|" gives [],[a],[], where bare commas would be easy
    // to misread.
    patterns += "[" + p.NonProxyHostsPatterns[i] + "]";
  }
  return p.Id + "|" + (p.Active ? "active" : "inactive") + "|" + p.Protocol + "|" + p.Host + "|" +
         std::to_string(p.Port) + "|" + p.Username + "|" + p.Password + "|" +
         (p.HasCredentials ? "creds" : "nocreds") + "|" + patterns;
}

class PropertiesToProxyTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(PropertiesToProxyTest, Builds) {
  auto got = PropertiesToProxy(GetParam().Properties, GetParam().Protocol);
  EXPECT_EQ(got.ok() ? ProxyText(*got) : got.error().Text(), GetParam().Want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PropertiesToProxyTest,
    ::testing::Values(
        ProxyCase{"NoPortGives8080",
                  {{"systemProp.https.proxyHost", "p.example"}},
                  "https",
                  "gradle.properties-https|active|https|p.example|8080|||nocreds|"},
        ProxyCase{"BadPortGives8080",
                  {{"systemProp.https.proxyHost", "p"}, {"systemProp.https.proxyPort", "abc"}},
                  "https",
                  "gradle.properties-https|active|https|p|8080|||nocreds|"},
        ProxyCase{"PortWithTrailingText",
                  {{"systemProp.https.proxyHost", "p"}, {"systemProp.https.proxyPort", "3128 "}},
                  "https",
                  "gradle.properties-https|active|https|p|8080|||nocreds|"},
        ProxyCase{"Port",
                  {{"systemProp.https.proxyHost", "p"}, {"systemProp.https.proxyPort", "3128"}},
                  "https",
                  "gradle.properties-https|active|https|p|3128|||nocreds|"},
        ProxyCase{"EmptyHost",
                  {{"systemProp.https.proxyHost", ""}},
                  "https",
                  "gradle.properties-https|active|https||8080|||nocreds|"},
        ProxyCase{"UserWithoutPassword",
                  {{"systemProp.https.proxyHost", "p"}, {"systemProp.https.proxyUser", "bob"}},
                  "https",
                  "gradle.properties-https|active|https|p|8080|||nocreds|"},
        ProxyCase{"Credentials",
                  {{"systemProp.https.proxyHost", "p"},
                   {"systemProp.https.proxyUser", "bob"},
                   {"systemProp.https.proxyPassword", "s3cret"}},
                  "https",
                  "gradle.properties-https|active|https|p|8080|bob|s3cret|creds|"},
        ProxyCase{"NonProxyHosts",
                  {{"systemProp.https.proxyHost", "p"},
                   {"systemProp.https.nonProxyHosts", "localhost|*.internal"}},
                  "https",
                  "gradle.properties-https|active|https|p|8080|||nocreds|[localhost],[*.internal]"},
        ProxyCase{"NonProxyHostsKeepsEmptyPieces",
                  {{"systemProp.https.proxyHost", "p"}, {"systemProp.https.nonProxyHosts", "|a|"}},
                  "https",
                  "gradle.properties-https|active|https|p|8080|||nocreds|[],[a],[]"},
        ProxyCase{"HttpOnlyAskedForHttps",
                  {{"systemProp.http.proxyHost", "h"}},
                  "https",
                  "No proxy defined for protocol https"},
        ProxyCase{"HttpOnlyAskedForHttp",
                  {{"systemProp.http.proxyHost", "h"}, {"systemProp.https.proxyPort", "1"}},
                  "http",
                  "gradle.properties-http|active|http|h|8080|||nocreds|"},
        ProxyCase{"KeysAreCaseSensitive",
                  {{"systemprop.https.proxyhost", "p"}},
                  "https",
                  "No proxy defined for protocol https"}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tw::gradle
