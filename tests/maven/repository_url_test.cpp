#include "maven/repository_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::maven {
namespace {

TEST(RepositoryUrlTest, ParsesRepositoryUrls) {
  struct Case {
    std::string input;
    std::string text;
    std::string scheme;
    std::string host;
    std::string port;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8081/repo/", "http://127.0.0.1:8081/repo/", "http", "127.0.0.1", "8081"},
      {"HTTPS://Repo.Example.org/maven2/", "https://Repo.Example.org/maven2/", "https",
       "Repo.Example.org", ""},
      {"file:///srv/my repo/", "file:///srv/my%20repo/", "file", "", ""},
      {"http://h/a{b}|c^d`e\\f\"g<h>/", "http://h/a%7Bb%7D%7Cc%5Ed%60e%5Cf%22g%3Ch%3E/", "http",
       "h", ""},
      {"http://h/r\xC3\xA9po/", "http://h/r%C3%A9po/", "http", "h", ""},
      {"http://[::1]:9000/r/", "http://[::1]:9000/r/", "http", "::1", "9000"},
      {"repo/", "repo/", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result<ParsedUrl> parsed = ParseUrl(c.input);
    ASSERT_TRUE(parsed.ok()) << parsed.error().Text();
    EXPECT_EQ(parsed->text, c.text);
    EXPECT_EQ(parsed->scheme, c.scheme);
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
  }
}

TEST(RepositoryUrlTest, RefusesMalformedUrls) {
  const std::vector<std::string> inputs = {"http://bad host/repo/", "http://h/%zz/",
                                           "http://[::1/r/", "http://h/a\x01/"};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    EXPECT_FALSE(ParseUrl(input).ok());
  }
  // A password does not reach the message.
  Result<ParsedUrl> secret = ParseUrl("http://me:hunter2@bad host/");
  ASSERT_FALSE(secret.ok());
  EXPECT_EQ(secret.error().Text().find("hunter2"), std::string::npos) << secret.error().Text();
  // The strict form escapes nothing.
  EXPECT_FALSE(ParseUrlStrict("http://h/my repo/").ok());
  EXPECT_TRUE(ParseUrlStrict("http://proxy.local:3128").ok());
}

TEST(RepositoryUrlTest, ResolvesReferencesAgainstTheBase) {
  struct Case {
    std::string base;
    std::string reference;
    std::string text;
    std::string scheme;
  };
  const std::vector<Case> cases = {
      {"http://h:1/repo/", "org/x/a/1/a-1.pom", "http://h:1/repo/org/x/a/1/a-1.pom", "http"},
      {"HTTP://h/repo/./sub/../", "org/a-1.pom", "http://h/repo/org/a-1.pom", "http"},
      {"file:///srv/m2/", "g/a/1/a%20b-1.jar", "file:///srv/m2/g/a/1/a%20b-1.jar", "file"},
      {"http://h/repo/", "/root.pom", "http://h/root.pom", "http"},
      {"repo/", "g/a.pom", "repo/g/a.pom", ""},
      {"ftp://h/repo/", "g/a.pom", "ftp://h/repo/g/a.pom", "ftp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.reference);
    Result<ParsedUrl> base = ParseUrl(c.base);
    ASSERT_TRUE(base.ok()) << base.error().Text();
    Result<ParsedUrl> resolved = ResolveUrlReference(*base, c.reference);
    ASSERT_TRUE(resolved.ok()) << resolved.error().Text();
    EXPECT_EQ(resolved->text, c.text);
    EXPECT_EQ(resolved->scheme, c.scheme);
  }
}

TEST(RepositoryUrlTest, FileUrlsNameLocalPaths) {
  struct Case {
    std::string url;
    std::string path;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"file:///srv/m2/org/a/1/a-1.pom", "/srv/m2/org/a/1/a-1.pom"},
      {"file:///srv/my%20repo/a.pom", "/srv/my repo/a.pom"},
      {"file:/srv/m2/a.pom", "/srv/m2/a.pom"},
      // Escapes must not smuggle in a parent step or a separator.
      {"file:///srv/m2/%2E%2E/etc/passwd", ""},
      {"file:///srv/m2/a%2F..%2F..%2Fb.pom", ""},
      {"file:///srv/m2/a%00b.pom", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Result<ParsedUrl> parsed = ParseUrl(c.url);
    ASSERT_TRUE(parsed.ok()) << parsed.error().Text();
    Result<std::string> path = FileUrlToLocalPath(*parsed);
    if (c.path.empty()) {
      EXPECT_FALSE(path.ok());
    } else {
      ASSERT_TRUE(path.ok()) << path.error().Text();
      EXPECT_EQ(*path, c.path);
    }
  }
}

}  // namespace
}  // namespace tw::maven
