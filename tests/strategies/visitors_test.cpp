#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "strategies/gradle_strategy.h"
#include "strategies/gradle_strategy_internal.h"
#include "strategies/maven_strategy.h"
#include "strategies/msbuild_strategy.h"
#include "strategies/msbuild_strategy_internal.h"

namespace tw::strategies {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(FileVisitorTest, SelectionByName) {
  struct Case {
    std::string Path;
    bool Maven;
    bool Gradle;
    bool Msbuild;
  } cases[] = {
      {"/s/pom.xml", true, false, false},
      {"/s/POM.XML", true, false, false},
      {"/s/a-pom.xml", false, false, false},
      {"/s/pom.xml.bak", false, false, false},
      {"/s/pom.xml/x", false, false, false},
      {"/s/build.gradle", false, true, false},
      {"/s/settings.gradle", false, true, false},
      {"/s/Build.GRADLE", false, true, false},
      {"/s/deps/dependencies.gradle", false, true, false},
      {"/s/.gradle", false, true, false},
      {"/s/build.gradle.kts", false, true, false},
      {"/s/app/Settings.Gradle.KTS", false, true, false},
      {"/s/build.kts", false, false, false},
      {"/s/gradle", false, false, false},
      {"/s/App.sln", false, false, true},
      {"/s/app.SLN", false, false, true},
      {"/s/Web/Web.csproj", false, false, true},
      {"/s/App.CSPROJ", false, false, true},
      {"/s/Lib.vbproj", false, false, false},
      {"/s/Lib.fsproj", false, false, false},
      {"/s/Lib.csproj.user", false, false, false},
      {"/s", false, false, false},
  };
  MavenFileVisitor maven;
  GradleFileVisitor gradle;
  MSBuildFileVisitor msbuild;
  for (const Case& c : cases) {
    scan::SelectedFiles base{{"/other", true}};
    auto expect = [&](const scan::FileVisitor& v, bool want, const char* which) {
      scan::SelectedFiles got = v.Visit(c.Path, base);
      scan::SelectedFiles expected = base;
      if (want) expected[c.Path] = true;
      EXPECT_EQ(got, expected) << which << " " << c.Path;
    };
    expect(maven, c.Maven, "maven");
    expect(gradle, c.Gradle, "gradle");
    expect(msbuild, c.Msbuild, "msbuild");
  }
}

TEST(StrategyTest, VisitorsOfTheStrategies) {
  scan::SelectedFiles none;
  EXPECT_EQ(MavenStrategy().GetFileVisitor()->Visit("/a/pom.xml", none).size(), 1u);
  EXPECT_EQ(GradleStrategy().GetFileVisitor()->Visit("/a/build.gradle", none).size(), 1u);
  EXPECT_EQ(MSBuildStrategy().GetFileVisitor()->Visit("/a/a.sln", none).size(), 1u);
}

TEST(GradleStrategyTest, NamePatterns) {
  ASSERT_TRUE(SettingsGradleFilePattern().ok());
  ASSERT_TRUE(WellKnownGradleFilePattern().ok());
  EXPECT_EQ(SettingsGradleFilePattern().pattern(), R"(^(?i)settings\.gradle(\.kts)?$)");
  EXPECT_EQ(WellKnownGradleFilePattern().pattern(), R"(^(?i)(settings|build)\.gradle(\.kts)?$)");
  struct Case {
    const char* Name;
    bool Settings;
    bool WellKnown;
  } cases[] = {
      {"settings.gradle", true, true},    {"SETTINGS.Gradle", true, true},
      {"build.gradle", false, true},      {"Build.GRADLE", false, true},
      {"xsettings.gradle", false, false}, {"settings.gradle.kts", true, true},
      {"build.gradle.kts", false, true},  {"settings.gradle.kts.bak", false, false},
      {"settingsXgradle", false, false},  {"deps.gradle", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(re2::RE2::PartialMatch(c.Name, SettingsGradleFilePattern()), c.Settings) << c.Name;
    EXPECT_EQ(re2::RE2::PartialMatch(c.Name, WellKnownGradleFilePattern()), c.WellKnown) << c.Name;
  }
}

TEST(GradleStrategyTest, SecondaryFilesKeepListOrderAndLookAtTheBaseNameOnly) {
  EXPECT_THAT(
      GetSecondaryGradleModuleFiles({"/s/sub/Build.GRADLE", "/s/deps.gradle", "/s/settings.gradle",
                                     "/build.gradle/x.gradle", "/s/build.gradle"}),
      ElementsAre("/s/sub/Build.GRADLE", "/s/settings.gradle", "/s/build.gradle"));
  EXPECT_THAT(GetSecondaryGradleModuleFiles({}), IsEmpty());
}

TEST(MSBuildStrategyTest, SolutionMap) {
  // Sorted input: of two solutions in one directory the later one wins; only ".sln" counts.
  SolutionMap map = GetSolutionMap(
      {"/s/a/a.csproj", "/s/a/x.sln", "/s/b.SLN", "/s/b/y.sln", "/s/b/z.sln", "/s/c.sln"});
  EXPECT_EQ(map, (SolutionMap{{"/s/a", "/s/a/x.sln"}, {"/s/b", "/s/b/z.sln"}, {"/s", "/s/c.sln"}}));
  EXPECT_THAT(GetSolutionMap({"/s/App.SLN", "/s/App.csproj"}), IsEmpty());
}

TEST(MSBuildStrategyTest, SolutionFileOfAProject) {
  const SolutionMap map = {{"/s", "/s/all.sln"}, {"/s/a", "/s/a/a.sln"}};
  struct Case {
    const char* Project;
    SolutionMap Solutions;
    const char* Want;
  } cases[] = {
      {"/s/a/x.csproj", map, "/s/a/a.sln"},
      {"/s/b/y.csproj", map, "/s/all.sln"},
      {"/s/b/deep/er/z.csproj", map, "/s/all.sln"},
      {"/s/top.csproj", map, "/s/all.sln"},
      {"/elsewhere/p.csproj", map, ""},
      {"/s/a/x.csproj", {}, ""},
      // The search goes above the inspected directory, up to the root itself.
      {"/x/y/p.csproj", {{"/", "/root.sln"}}, "/root.sln"},
      {"/p.csproj", {{"/", "/root.sln"}}, "/root.sln"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetSolutionFile(c.Project, c.Solutions), c.Want) << c.Project;
  }
}

}  // namespace
}  // namespace tw::strategies
