#include "util/secrets.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

TEST(MaskUrlUserInfoTest, EveryFormOfUserInformation) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"https://deploy:hunter2@repo.corp/m2/a.pom", "https://deploy:xxxxx@repo.corp/m2/a.pom"},
      {"https://TOKEN@repo.corp/m2", "https://xxxxx@repo.corp/m2"},
      {"https://user:@repo.corp", "https://user:xxxxx@repo.corp"},
      {"https://u:p@ss@repo.corp/", "https://u:xxxxx@repo.corp/"},
      // Unescaped "/", "?" and "#" in the password make the URL unparsable.
      {"https://user:pa/ss@repo.corp/m2", "https://user:xxxxx@repo.corp/m2"},
      {"https://user:pa?ss@repo.corp/m2", "https://user:xxxxx@repo.corp/m2"},
      {"https://user:pa/s@s@repo.corp/m2/a@b", "https://user:xxxxx@repo.corp/m2/a@b"},
      {"parse \"http://u:p w/x@h/r\": invalid", "parse \"http://u:xxxxx@h/r\": invalid"},
      // Two URLs in one line, each masked.
      {"from http://a:b@one/ to https://tok@two/x",
       "from http://a:xxxxx@one/ to https://xxxxx@two/x"},
      // Nothing to mask.
      {"https://repo.corp/a@b", "https://repo.corp/a@b"},
      {"https://repo.corp:8080/a@b", "https://repo.corp:8080/a@b"},
      {"mailto:someone@example.com and ://x@y", "mailto:someone@example.com and ://x@y"},
      {"no url at all", "no url at all"},
      // Masking twice changes nothing more.
      {"https://deploy:xxxxx@repo.corp https://xxxxx@repo.corp",
       "https://deploy:xxxxx@repo.corp https://xxxxx@repo.corp"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskUrlUserInfo(c.text), c.want) << c.text;
}

TEST(SecretPropertyTest, NamesThatSaySecret) {
  struct Case {
    std::string name;
    bool secret;
  } cases[] = {
      {"some.password", true}, {"DB_PASSWD", true},       {"client.Secret", true},
      {"github.token", true},  {"aws.credentials", true}, {"project.version", false},
      {"pass", false},         {"tokenizer.level", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSecretPropertyName(c.name), c.secret) << c.name;
    EXPECT_EQ(ShownPropertyValue(c.name, "v"), c.secret ? "***" : "v") << c.name;
  }
}

}  // namespace
}  // namespace tw
