#include "strategies/spdx_licenses.h"

#include <gtest/gtest.h>

namespace tw::strategies {
namespace {

TEST(SpdxLicensesTest, IdsNamesAndReferenceUrlsAreFoundWithoutCaseAndBlanks) {
  struct Case {
    std::string Text;
    std::string Id;  // "" when none
  };
  const Case cases[] = {
      {"MIT", "MIT"},
      {"  mit ", "MIT"},
      {"MIT License", "MIT"},
      {"https://opensource.org/licenses/MIT", "MIT"},
      {"https://spdx.org/licenses/MIT.html", "MIT"},
      {"Apache-2.0", "Apache-2.0"},
      {"Apache License 2.0", "Apache-2.0"},
      {"https://www.apache.org/licenses/LICENSE-2.0", "Apache-2.0"},
      {"HTTPS://WWW.APACHE.ORG/LICENSES/LICENSE-2.0", "Apache-2.0"},
      // Not exactly a name or a URL of the list.
      {"The Apache Software License, Version 2.0", ""},
      {"http://www.apache.org/licenses/LICENSE-2.0.txt", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const SpdxLicense* found = FindSpdxLicense(c.Text);
    EXPECT_EQ(found == nullptr ? "" : found->Id, c.Id) << c.Text;
  }
  EXPECT_FALSE(SpdxLicenseListVersion().empty());
}

TEST(SpdxLicensesTest, PomLicenceEntries) {
  struct Case {
    std::string Name, Url;
    DeclaredLicense::Kind Form;
    std::string Text, OutUrl;
  };
  const Case cases[] = {
      {"MIT License", "", DeclaredLicense::Kind::kSpdxId, "MIT", ""},
      {"Whatever", "https://opensource.org/licenses/MIT", DeclaredLicense::Kind::kSpdxId, "MIT",
       "https://opensource.org/licenses/MIT"},
      {" Corp Licence ", " https://corp.example/l ", DeclaredLicense::Kind::kNamed, "Corp Licence",
       "https://corp.example/l"},
      {"", "https://corp.example/l", DeclaredLicense::Kind::kNamed, "https://corp.example/l",
       "https://corp.example/l"},
  };
  for (const Case& c : cases) {
    DeclaredLicense l = LicenseFromNameAndUrl(c.Name, c.Url);
    EXPECT_EQ(l.Form, c.Form) << c.Name;
    EXPECT_EQ(l.Text, c.Text) << c.Name;
    EXPECT_EQ(l.Url, c.OutUrl) << c.Name;
  }
}

}  // namespace
}  // namespace tw::strategies
