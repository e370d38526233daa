#include "strategies/enabling.h"

#include <gtest/gtest.h>

namespace tw::strategies {
namespace {

TEST(EnableStrategyTest, Names) {
  struct Case {
    std::vector<std::string> Names;
    EnabledSet Want;
  } cases[] = {
      {{"MAVEN"}, {{"MAVEN", true}}},
      {{"GRADLE", "MSBUILD"}, {{"GRADLE", true}, {"MSBUILD", true}}},
      {{"DEFAULT"}, {{"GRADLE", true}, {"MAVEN", true}, {"MSBUILD", true}}},
      {{"DEFAULT", "MAVEN"}, {{"GRADLE", true}, {"MAVEN", true}, {"MSBUILD", true}}},
      {{"MAVEN", "MAVEN"}, {{"MAVEN", true}}},
  };
  for (const Case& c : cases) {
    std::optional<EnabledSet> set;
    for (const std::string& name : c.Names) {
      auto next = EnableStrategy(name, set);
      ASSERT_TRUE(next.ok()) << name;
      set = *next;
    }
    EXPECT_EQ(set, c.Want) << c.Names.size();
  }
}

TEST(EnableStrategyTest, KeepsWhatWasEnabled) {
  auto set = EnableStrategy("GRADLE", EnabledSet{{"MAVEN", true}});
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(*set, (EnabledSet{{"GRADLE", true}, {"MAVEN", true}}));
}

TEST(EnableStrategyTest, UnknownNamesAreRefusedExactly) {
  for (const char* name : {"maven", "ANT", "", "DEFAULT "}) {
    auto set = EnableStrategy(name, std::nullopt);
    ASSERT_FALSE(set.ok()) << name;
    EXPECT_EQ(set.error().Text(),
              std::string("EnableStrategy: received strategy \"") + name + "\" is not supported");
  }
}

TEST(EnableStrategyTest, EveryEnablingNameIsKnownAndEveryStrategyHasOne) {
  const auto& table = EnablingFunctions();
  EXPECT_EQ(table.size(), 4u);
  for (const auto& [name, strategy] : AvailableStrategies()) {
    EXPECT_EQ(table.count(name), 1u) << name;
    (void)strategy;
  }
}

}  // namespace
}  // namespace tw::strategies
