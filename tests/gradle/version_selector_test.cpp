#include "gradle/version_selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::gradle {
namespace {

TEST(CompareGradleVersionsTest, OrdersAsGradleDoes) {
  // Each version is lower than the next one.
  const std::vector<std::string> ascending = {
      "1.0-dev",   "1.0-alpha", "1.0-beta2",   "1.0-beta10", "1.0-rc1", "1.0-SNAPSHOT",
      "1.0.FINAL", "1.0-GA",    "1.0.RELEASE", "1.0-sp1",    "1.0",     "1.0.1",
      "1.2",       "1.10",      "2.0a",        "2.0",        "10.0"};
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(CompareGradleVersions(ascending[i], ascending[i + 1]), 0)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(CompareGradleVersions(ascending[i + 1], ascending[i]), 0);
  }
  EXPECT_EQ(CompareGradleVersions("1.a.1", "1-a+1"), 0);
  EXPECT_EQ(CompareGradleVersions("1a1", "1.a.1"), 0);
  EXPECT_EQ(CompareGradleVersions("01.2", "1.2"), 0);
}

struct SelectCase {
  const char* Text;
  std::vector<std::string> Versions;
  std::string Want;  // empty: nothing selected
};

class SelectorTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectorTest, SelectsTheHighestMatch) {
  std::optional<VersionSelector> selector = VersionSelector::Parse(GetParam().Text);
  ASSERT_TRUE(selector.has_value()) << GetParam().Text;
  EXPECT_EQ(selector->SelectHighest(GetParam().Versions).value_or(""), GetParam().Want);
}

const std::vector<std::string> kVersions = {"1.1.0",     "1.2.0", "1.2.9", "1.2.10",
                                            "1.3.0-rc1", "1.3.0", "2.0.0", "2.1.0-SNAPSHOT"};

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectorTest,
    ::testing::Values(
        SelectCase{"1.2.+", kVersions, "1.2.10"}, SelectCase{"1.+", kVersions, "1.3.0"},
        SelectCase{"+", kVersions, "2.1.0-SNAPSHOT"},
        SelectCase{"latest.integration", kVersions, "2.1.0-SNAPSHOT"},
        SelectCase{"latest.release", kVersions, "2.0.0"},
        SelectCase{"[1.0,2.0)", kVersions, "1.3.0"}, SelectCase{"[1.0,2.0[", kVersions, "1.3.0"},
        SelectCase{"[1.0,2.0.0]", kVersions, "2.0.0"},
        SelectCase{"]1.1.0,1.2.0]", kVersions, "1.2.0"}, SelectCase{"(,1.2.0)", kVersions, "1.1.0"},
        SelectCase{"[1.3.0,)", kVersions, "2.1.0-SNAPSHOT"},
        SelectCase{"[1.2.9]", kVersions, "1.2.9"}, SelectCase{"3.+", kVersions, ""}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(SelectorTest, FixedVersionsAreNotDynamic) {
  for (const char* text : {"1.0", "1.0-SNAPSHOT", "", "latest", "${v}", "[1.0"}) {
    EXPECT_FALSE(VersionSelector::IsDynamic(text)) << text;
  }
}

}  // namespace
}  // namespace tw::gradle
