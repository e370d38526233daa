#include "maven/maven_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maven/maven_version_internal.h"

namespace tw::maven {
namespace {

TEST(MavenVersionTest, Order) {
  // Each version is lower than the next one.
  const std::vector<std::string> ascending = {
      "1-alpha",    "1-a1",    "1-alpha2", "1-beta1", "1-milestone1", "1-rc1", "1-cr2",
      "1-SNAPSHOT", "1",       "1-sp",     "1-sp1",   "1-abc",        "1.0.1", "1.1",
      "1.2",        "1.2-foo", "1.10",     "2.4.9",   "2.4.10",       "2.6.1", "10.0",
  };
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(CompareMavenVersions(ascending[i], ascending[i + 1]), 0)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(CompareMavenVersions(ascending[i + 1], ascending[i]), 0)
        << ascending[i + 1] << " > " << ascending[i];
  }
  // Trailing zeros and release words carry no weight; letters are read in lower case.
  for (const auto& [a, b] :
       std::vector<std::pair<std::string, std::string>>{{"1", "1.0.0"},
                                                        {"1.0", "1-ga"},
                                                        {"1-final", "1.release"},
                                                        {"1-CR1", "1-rc1"},
                                                        {"1.0-RC1", "1.0-rc1"},
                                                        {"01.2", "1.2"}}) {
    EXPECT_EQ(CompareMavenVersions(a, b), 0) << a << " = " << b;
  }
}

TEST(MavenVersionTest, Ranges) {
  const std::vector<std::string> listed = {"1.0",   "2.4.9", "2.4.10",
                                           "2.6.1", "3.0",   "4.0-SNAPSHOT"};
  struct Case {
    std::string Range;
    std::string Highest;  // empty: none inside
  };
  for (const Case& c : std::vector<Case>{
           {"[1.3.3,2.4.10]", "2.4.10"},
           {"[1.0,2.4.10)", "2.4.9"},
           {"(,3.0)", "2.6.1"},
           {"[3.0,)", "4.0-SNAPSHOT"},
           {"[2.4.9]", "2.4.9"},
           {"[0.1,0.9],[2.5,2.7)", "2.6.1"},
           {" [1.0 , 1.1) ", "1.0"},
           {"[5.0,)", ""},
       }) {
    auto range = MavenVersionRange::Parse(c.Range);
    ASSERT_TRUE(range.has_value()) << c.Range;
    EXPECT_EQ(range->SelectHighest(listed).value_or(""), c.Highest) << c.Range;
  }
  for (const char* not_a_range : {"1.0", "", "[1.0", "(1.0)", "[1.0,2.0) x"}) {
    EXPECT_FALSE(MavenVersionRange::Parse(not_a_range).has_value()) << not_a_range;
  }
}

}  // namespace
}  // namespace tw::maven
