#include "net/url_parts.h"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

TEST(UrlPartsTest, Splits) {
  struct Case {
    std::string Url;
    std::string Scheme, Userinfo, Hostport, Host, Port, Rest;
  };
  for (const Case& c : {
           Case{"https://repo1.maven.org/maven2/", "https", "", "repo1.maven.org",
                "repo1.maven.org", "", "/maven2/"},
           Case{"HTTP://u:p@Host:8081?q#f", "http", "u:p", "Host:8081", "Host", "8081", "?q#f"},
           Case{"http://[::1]:8080/x", "http", "", "[::1]:8080", "::1", "8080", "/x"},
           Case{"http://a@b@host/x", "http", "a@b", "host", "host", "", "/x"},
       }) {
    auto parts = SplitUrl(c.Url);
    ASSERT_TRUE(parts) << c.Url;
    EXPECT_EQ(parts->Scheme, c.Scheme) << c.Url;
    EXPECT_EQ(parts->Userinfo, c.Userinfo) << c.Url;
    EXPECT_EQ(parts->Hostport, c.Hostport) << c.Url;
    EXPECT_EQ(parts->Host, c.Host) << c.Url;
    EXPECT_EQ(parts->Port, c.Port) << c.Url;
    EXPECT_EQ(parts->Rest, c.Rest) << c.Url;
  }
  EXPECT_FALSE(SplitUrl("repo.example.com:8080"));
  EXPECT_FALSE(SplitUrl("/local/path"));
}

TEST(UrlPartsTest, SafeForms) {
  EXPECT_EQ(RedactUrl("https://deploy:hunter2@repo.corp/m2/a.pom"),
            "https://deploy:xxxxx@repo.corp/m2/a.pom");
  // A user name alone is most often a token.
  EXPECT_EQ(RedactUrl("https://token@repo.corp/m2"), "https://xxxxx@repo.corp/m2");
  EXPECT_EQ(RedactUrl("https://repo.corp/a@b"), "https://repo.corp/a@b");
  EXPECT_EQ(UrlWithoutUserInfo("http://u:p@proxy:3128"), "http://proxy:3128");
  EXPECT_EQ(UrlWithoutUserInfo("http://proxy:3128"), "http://proxy:3128");
  EXPECT_EQ(PercentDecode("a%40b%3Ac%zz%4"), "a@b:c%zz%4");
}

TEST(SplitHostPortTest, HostAndPortOrNothing) {
  struct Case {
    std::string Text;
    std::optional<std::pair<std::string, std::string>> Want;
  };
  const std::vector<Case> cases{
      {"example.org:8080", std::pair<std::string, std::string>{"example.org", "8080"}},
      {"[::1]:80", std::pair<std::string, std::string>{"::1", "80"}},
      {":80", std::pair<std::string, std::string>{"", "80"}},
      {"example.org", std::nullopt},
      {"a:b:c", std::nullopt},
      {"[::1]", std::nullopt},
      {"[::1", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<HostPort> got = SplitHostPort(c.Text);
    ASSERT_EQ(got.has_value(), c.Want.has_value()) << c.Text;
    if (got) {
      EXPECT_EQ(std::make_pair(got->Host, got->Port), *c.Want) << c.Text;
    }
  }
}

}  // namespace
}  // namespace tw::net
