#include "util/secrets.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

TEST(MaskUrlSecretsTest, EveryFormOfUserInformation) {
  struct Case {
    std::string Text;
    std::string Want;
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
  for (const Case& c : cases) EXPECT_EQ(MaskUrlSecrets(c.Text), c.Want) << c.Text;
}

TEST(MaskUrlSecretsTest, CredentialQueryParameters) {
  struct Case {
    std::string Text;
    std::string Want;
  } cases[] = {
      {"https://gitlab.corp/api/v4/packages/maven/a.pom?private_token=glpat-123",
       "https://gitlab.corp/api/v4/packages/maven/a.pom?private_token=xxxxx"},
      {"https://h/x?token=abc&page=2", "https://h/x?token=xxxxx&page=2"},
      {"https://h/x?page=2&access_token=abc#top", "https://h/x?page=2&access_token=xxxxx#top"},
      {"https://acct.blob.core/c/a.jar?sv=2021&sig=AbC%2Fd&se=2030",
       "https://acct.blob.core/c/a.jar?sv=2021&sig=xxxxx&se=2030"},
      {"https://b.s3.amazonaws.com/a.jar?X-Amz-Credential=AKIA%2F1&X-Amz-Signature=ff&v=1",
       "https://b.s3.amazonaws.com/a.jar?X-Amz-Credential=xxxxx&X-Amz-Signature=xxxxx&v=1"},
      {"https://h/x?signature=s;key=k;PASSWORD=p;apiKey=a;client_secret=c",
       "https://h/x?signature=xxxxx;key=xxxxx;PASSWORD=xxxxx;apiKey=xxxxx;client_secret=xxxxx"},
      // In free text: the URL ends at the blank, punctuation after the value stays.
      {"GET https://h/x?token=abc: 404 Not Found", "GET https://h/x?token=xxxxx: 404 Not Found"},
      {"\"https://h/x?sig=a b\" failed", "\"https://h/x?sig=xxxxx\" failed"},
      // User information and parameters together, in two URLs.
      {"from https://u:p@one/?key=1 to https://two/?auth=2",
       "from https://u:xxxxx@one/?key=xxxxx to https://two/?auth=xxxxx"},
      // Nothing to mask: other parameters, empty values, a "?" only in the fragment.
      {"https://h/x?page=2&q=token", "https://h/x?page=2&q=token"},
      {"https://h/x?token=&page=1", "https://h/x?token=&page=1"},
      {"https://h/x#a?token=1", "https://h/x#a?token=1"},
      {"https://h/x?token=xxxxx", "https://h/x?token=xxxxx"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskUrlSecrets(c.Text), c.Want) << c.Text;
}

TEST(SecretPropertyTest, NamesThatSaySecret) {
  struct Case {
    std::string Name;
    bool Secret;
  } cases[] = {
      {"some.password", true}, {"DB_PASSWD", true},       {"client.Secret", true},
      {"github.token", true},  {"aws.credentials", true}, {"project.version", false},
      {"pass", false},         {"tokenizer.level", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSecretPropertyName(c.Name), c.Secret) << c.Name;
    EXPECT_EQ(ShownPropertyValue(c.Name, "v"), c.Secret ? "***" : "v") << c.Name;
  }
}

}  // namespace
}  // namespace tw
