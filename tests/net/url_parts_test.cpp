#include "net/url_parts.h"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

TEST(UrlPartsTest, Splits) {
  struct Case {
    std::string url;
    std::string scheme, userinfo, hostport, host, port, rest;
  };
  for (const Case& c : {
           Case{"https://repo1.maven.org/maven2/", "https", "", "repo1.maven.org",
                "repo1.maven.org", "", "/maven2/"},
           Case{"HTTP://u:p@Host:8081?q#f", "http", "u:p", "Host:8081", "Host", "8081", "?q#f"},
           Case{"http://[::1]:8080/x", "http", "", "[::1]:8080", "::1", "8080", "/x"},
           Case{"http://a@b@host/x", "http", "a@b", "host", "host", "", "/x"},
       }) {
    auto parts = SplitUrl(c.url);
    ASSERT_TRUE(parts) << c.url;
    EXPECT_EQ(parts->scheme, c.scheme) << c.url;
    EXPECT_EQ(parts->userinfo, c.userinfo) << c.url;
    EXPECT_EQ(parts->hostport, c.hostport) << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
    EXPECT_EQ(parts->rest, c.rest) << c.url;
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
    std::string text;
    std::optional<std::pair<std::string, std::string>> want;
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
    std::optional<HostPort> got = SplitHostPort(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(std::make_pair(got->Host, got->Port), *c.want) << c.text;
    }
  }
}

}  // namespace
}  // namespace tw::net
