#include "strategies/strategies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "strategies/gradle_strategy.h"
#include "strategies/maven_strategy.h"
#include "strategies/msbuild_strategy.h"
#include "strategies/strategies_internal.h"
#include "support/environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tw::strategies {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using tw::testing::LevelLines;
using tw::testing::LogCapture;
using tw::testing::TempDir;

StrategyTable Only(std::initializer_list<const char*> names) {
  StrategyTable table;
  for (const char* name : names) table[name] = AvailableStrategies().at(name);
  return table;
}

TEST(AvailableStrategiesTest, HoldsTheThreeStrategies) {
  const StrategyTable& table = AvailableStrategies();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_NE(dynamic_cast<const MavenStrategy*>(table.at("MAVEN")), nullptr);
  EXPECT_NE(dynamic_cast<const GradleStrategy*>(table.at("GRADLE")), nullptr);
  EXPECT_NE(dynamic_cast<const MSBuildStrategy*>(table.at("MSBUILD")), nullptr);
}

// The tree of the identification tests, relative to the target directory.
void WriteTree(const TempDir& dir) {
  dir.WriteFile("settings.gradle", "include 'app'");
  dir.WriteFile("app/build.gradle", "");
  dir.WriteFile("app/deps.gradle", "");
  dir.WriteFile("lib/pom.xml", "<project/>");
  dir.WriteFile("All.sln", "");
  dir.WriteFile("Web/Web.csproj", "<Project/>");
  dir.WriteFile("Web/obj/.hidden.csproj", "");
  dir.WriteFile("node_modules/x/pom.xml", "");
}

TEST(IdentifyProjectFilesTest, FilesPerStrategyAndTheirCounts) {
  auto scenario = [](const std::string& root) {
    return IdentifyProjectFiles(root, AvailableStrategies(), {});
  };
  TempDir dir;
  WriteTree(dir);
  const std::string d = dir.path();
  LogCapture capture;
  auto files = scenario(d);
  const std::vector<std::string> lines = LevelLines(capture.Finish());
  ASSERT_TRUE(files.ok()) << files.error().Text();
  EXPECT_THAT((*files)["GRADLE"],
              UnorderedElementsAre(d + "/settings.gradle", d + "/app/build.gradle",
                                   d + "/app/deps.gradle"));
  EXPECT_THAT((*files)["MAVEN"], ElementsAre(d + "/lib/pom.xml"));
  EXPECT_THAT((*files)["MSBUILD"], UnorderedElementsAre(d + "/All.sln", d + "/Web/Web.csproj",
                                                        d + "/Web/obj/.hidden.csproj"));

  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "[INFO] Identifying module files in target directory \"" + d + "\"");
  EXPECT_EQ(lines[1], "[INFO] Skipping directory " + d + "/node_modules");
  EXPECT_EQ(lines[2], "[INFO] Identified Module Files:");
  // settings.gradle is in the Gradle list but is not counted; solutions are counted.
  EXPECT_THAT(
      std::vector<std::string>(lines.begin() + 3, lines.begin() + 6),
      UnorderedElementsAre("[INFO]     GRADLE: 2", "[INFO]     MAVEN: 1", "[INFO]     MSBUILD: 3"));
  EXPECT_EQ(lines[6], "[DEBUG] Identified in target directory map[GRADLE:[" + d +
                          "/app/build.gradle " + d + "/app/deps.gradle " + d +
                          "/settings.gradle] MAVEN:[" + d + "/lib/pom.xml] MSBUILD:[" + d +
                          "/All.sln " + d + "/Web/Web.csproj " + d + "/Web/obj/.hidden.csproj]]");
}

TEST(IdentifyProjectFilesTest, CountsOfPartialSelections) {
  struct Case {
    const char* Name;
    std::vector<const char*> Strategies;
    std::vector<std::string> Files;
    std::vector<std::string> WantCounts;
  };
  const Case cases[] = {
      {"only msbuild enabled: no gradle line",
       {"MSBUILD"},
       {"settings.gradle", "a/A.csproj"},
       {"[INFO]     MSBUILD: 1"}},
      {"only settings.gradle", {"GRADLE"}, {"SETTINGS.gradle"}, {"[INFO]     GRADLE: 0"}},
      {"nothing found",
       {"GRADLE", "MAVEN"},
       {"README.md"},
       {"[INFO]     GRADLE: 0", "[INFO]     MAVEN: 0"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& f : c.Files) dir.WriteFile(f, "");
    StrategyTable table;
    for (const char* name : c.Strategies) table[name] = AvailableStrategies().at(name);
    LogCapture capture(logging::Mode::kNormal);
    EXPECT_TRUE(IdentifyProjectFiles(dir.path(), table, {}).ok()) << c.Name;
    std::vector<std::string> counts;
    for (const std::string& line : LevelLines(capture.Finish())) {
      if (line.rfind("[INFO]     ", 0) == 0) counts.push_back(line);
    }
    EXPECT_THAT(counts, ::testing::UnorderedElementsAreArray(c.WantCounts)) << c.Name;
  }
  // The settings file is still handed to the Gradle builder.
  TempDir dir;
  dir.WriteFile("settings.gradle", "");
  auto files = IdentifyProjectFiles(dir.path(), Only({"GRADLE"}), {});
  ASSERT_TRUE(files.ok());
  EXPECT_THAT((*files)["GRADLE"], ElementsAre(dir.Sub("settings.gradle")));
}

TEST(IdentifyProjectFilesTest, ExclusionsReachTheScan) {
  TempDir dir;
  dir.WriteFile("pom.xml", "");
  dir.WriteFile("src/test/pom.xml", "");
  Exclusions exclusions{std::make_shared<const re2::RE2>("test")};
  auto files = IdentifyProjectFiles(dir.path(), Only({"MAVEN"}), exclusions);
  ASSERT_TRUE(files.ok());
  EXPECT_THAT((*files)["MAVEN"], ElementsAre(dir.Sub("pom.xml")));
}

TEST(IdentifyProjectFilesTest, Failures) {
  TempDir dir;
  auto none = IdentifyProjectFiles(dir.path(), {}, {});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().Text(),
            "IdentifyProjectFiles: failed to initialize file scanner: NewScanner: No file "
            "identification visitors received");

  auto missing = IdentifyProjectFiles(dir.Sub("gone"), Only({"MAVEN"}), {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(),
            "IdentifyProjectFiles: failed to identify project files: error identifying project "
            "files: stat " +
                dir.Sub("gone") + ": no such file or directory");
}

// A strategy's builder as the test gives it.
using Builder = std::function<Result<ModuleTable>(const BuildRequest&)>;

// A strategy whose builder is given by the test.
class FakeStrategy : public Strategy {
 public:
  explicit FakeStrategy(Builder builder) : builder_(std::move(builder)) {}
  std::unique_ptr<scan::FileVisitor> GetFileVisitor() const override {
    return std::make_unique<MavenFileVisitor>();
  }
  Result<ModuleTable> BuildModules(const BuildRequest& request) const override {
    return builder_(request);
  }

 private:
  Builder builder_;
};

ModuleInfo Module(const std::string& file, const std::string& strategy) {
  ModuleInfo m;
  m.ModuleFile = file;
  m.ModuleDir = "/s";
  m.Strategy = strategy;
  return m;
}

// Returns the given modules and records the calls it gets.
struct Recorder {
  std::vector<std::string> Calls;
  Builder Returning(const std::string& name, ModuleTable modules) {
    return [this, name, modules](const BuildRequest& request) -> Result<ModuleTable> {
      const bool skip = request.Type == ResolutionType::kSkipBinaryDownloads;
      std::string call = name + " " + request.TargetDir + " " + (skip ? "skip" : "full") + " [";
      for (const auto& f : request.Files) call += f + ";";
      Calls.push_back(call + "]");
      return modules;
    };
  }
  Builder Failing(const std::string& name) {
    return [this, name](const BuildRequest&) -> Result<ModuleTable> {
      Calls.push_back(name);
      return Error::Wrap(Error("inner"), "boom");
    };
  }
};

// The shared parts of a run for builders that resolve nothing.
struct TestRun {
  RunContext Run{
      tw::testing::SystemEnv(), tw::testing::CurlHttp(), {}, net::NewDownloaderConnectionInfo()};
};

TEST(BuildProjectFilesTest, MergesModelsOfOneFileIntoOtherViews) {
  Recorder rec;
  FakeStrategy gradle(rec.Returning("GRADLE", {{"/s/pom.xml", Module("/s/pom.xml", "GRADLE")}}));
  FakeStrategy maven(rec.Returning("MAVEN", {{"/s/pom.xml", Module("/s/pom.xml", "MAVEN")},
                                             {"/s/a/pom.xml", Module("/s/a/pom.xml", "MAVEN")}}));
  FakeStrategy msbuild(rec.Returning("MSBUILD", {{"/s/pom.xml", Module("/s/pom.xml", "MSBUILD")}}));
  // Inserted in another order than the names sort in; the run order is by name.
  StrategyTable table;
  table["MSBUILD"] = &msbuild;
  table["MAVEN"] = &maven;
  table["GRADLE"] = &gradle;
  TestRun test_run;
  StrategyFiles files{{"MAVEN", {"/s/pom.xml", "/s/a/pom.xml"}}, {"GRADLE", {"/s/b.gradle"}}};

  ModuleTable modules =
      BuildProjectFiles("/s", files, table, ResolutionType::kSkipBinaryDownloads, test_run.Run);

  EXPECT_THAT(rec.Calls,
              ElementsAre("GRADLE /s skip [/s/b.gradle;]",
                          "MAVEN /s skip [/s/pom.xml;/s/a/pom.xml;]", "MSBUILD /s skip []"));
  ASSERT_EQ(modules.size(), 2u);
  const ModuleInfo& top = modules.at("/s/pom.xml");
  EXPECT_EQ(top.Strategy, "GRADLE");
  ASSERT_EQ(top.OtherViews.size(), 2u);
  EXPECT_EQ(top.OtherViews.at("MAVEN").Strategy, "MAVEN");
  EXPECT_EQ(top.OtherViews.at("MSBUILD").Strategy, "MSBUILD");
  EXPECT_THAT(modules.at("/s/a/pom.xml").OtherViews, IsEmpty());
  EXPECT_EQ(modules.at("/s/a/pom.xml").Strategy, "MAVEN");
}

TEST(BuildProjectFilesTest, FailingStrategyIsLoggedAndTheOthersRun) {
  auto scenario = [](Recorder& rec) {
    FakeStrategy gradle(rec.Failing("GRADLE"));
    FakeStrategy maven(rec.Returning("MAVEN", {{"/s/pom.xml", Module("/s/pom.xml", "MAVEN")}}));
    StrategyTable table{{"GRADLE", &gradle}, {"MAVEN", &maven}};
    TestRun test_run;
    return BuildProjectFiles("/s", {}, table, ResolutionType::kFullResolution, test_run.Run);
  };
  Recorder rec;
  LogCapture capture;
  ModuleTable modules = scenario(rec);
  const std::vector<std::string> lines = LevelLines(capture.Finish());
  EXPECT_THAT(rec.Calls, ElementsAre("GRADLE", "MAVEN /s full []"));
  ASSERT_EQ(modules.size(), 1u);
  EXPECT_EQ(modules.at("/s/pom.xml").Strategy, "MAVEN");

  EXPECT_THAT(lines, ElementsAre("[ERROR] Failed to generate models for strategy "
                                 "\"GRADLE\": boom: inner"));
}

TEST(BuildProjectFilesTest, RealStrategiesWithoutFiles) {
  TestRun test_run;
  ModuleTable modules = BuildProjectFiles("/s", {}, AvailableStrategies(),
                                          ResolutionType::kFullResolution, test_run.Run);
  EXPECT_THAT(modules, IsEmpty());
}

}  // namespace
}  // namespace tw::strategies
