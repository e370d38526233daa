#include "maven/repository_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::maven {
namespace {

TEST(RepositoryUrlTest, ParsesRepositoryUrls) {
  struct Case {
    std::string Input;
    std::string Text;
    std::string Scheme;
    std::string Host;
    std::string Port;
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
    SCOPED_TRACE(c.Input);
    Result<ParsedUrl> parsed = ParseUrl(c.Input);
    ASSERT_TRUE(parsed.ok()) << parsed.error().Text();
    EXPECT_EQ(parsed->Text, c.Text);
    EXPECT_EQ(parsed->Scheme, c.Scheme);
    EXPECT_EQ(parsed->Host, c.Host);
    EXPECT_EQ(parsed->Port, c.Port);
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
    std::string Base;
    std::string Reference;
    std::string Text;
    std::string Scheme;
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
    SCOPED_TRACE(c.Base + " + " + c.Reference);
    Result<ParsedUrl> base = ParseUrl(c.Base);
    ASSERT_TRUE(base.ok()) << base.error().Text();
    Result<ParsedUrl> resolved = ResolveUrlReference(*base, c.Reference);
    ASSERT_TRUE(resolved.ok()) << resolved.error().Text();
    EXPECT_EQ(resolved->Text, c.Text);
    EXPECT_EQ(resolved->Scheme, c.Scheme);
  }
}

TEST(RepositoryUrlTest, FileUrlsNameLocalPaths) {
  struct Case {
    std::string Url;
    std::string Path;  // empty: refused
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
    SCOPED_TRACE(c.Url);
    Result<ParsedUrl> parsed = ParseUrl(c.Url);
    ASSERT_TRUE(parsed.ok()) << parsed.error().Text();
    Result<std::string> path = FileUrlToLocalPath(*parsed);
    if (c.Path.empty()) {
      EXPECT_FALSE(path.ok());
    } else {
      ASSERT_TRUE(path.ok()) << path.error().Text();
      EXPECT_EQ(*path, c.Path);
    }
  }
}

}  // namespace
}  // namespace tw::maven
