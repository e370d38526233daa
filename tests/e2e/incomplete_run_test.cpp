// Runs `tarnwick inspect` on a tree that loses something (a module that cannot be built, a
// component whose POM is nowhere, a dependency without a version) and on a tree with traps for
// the scan (a named pipe, a link to the root, a ladder of links): the run says what it lost in its
// last line, keeps the failed module as a record of its error, and exits with 3 only when asked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;
using ::tw::testing::ReadFile;
using ::tw::testing::RunOptions;
using ::tw::testing::RunProgram;
using ::tw::testing::RunResult;
using ::tw::testing::TempDir;

std::string LastLine(const std::string& out) {
  std::string text = out;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

class IncompleteRunTest : public ::testing::Test {
 protected:
  IncompleteRunTest() {
    home_ = dir_.MakeDir("home");
    // Every repository is an empty folder: nothing can be downloaded.
    const std::string empty = dir_.MakeDir("empty-repo");
    dir_.WriteFile("home/.m2/settings.xml",
                   "<settings><localRepository>" + dir_.Sub("m2") +
                       "</localRepository><mirrors><mirror><id>e</id><mirrorOf>*</mirrorOf>"
                       "<url>file://" +
                       empty + "/</url></mirror></mirrors></settings>");
    dir_.WriteFile("proj/good/pom.xml",
                   "<project><groupId>t</groupId><artifactId>good</artifactId>"
                   "<version>1</version></project>");
  }

  RunResult Inspect(std::vector<std::string> extra = {}) {
    RunOptions options;
    options.Args = {"inspect", "--dir", dir_.Sub("proj"), "--output-file", dir_.Sub("out.json")};
    options.Args.insert(options.Args.end(), extra.begin(), extra.end());
    options.Home = home_;
    return RunProgram(options);
  }

  void AddLosses() {
    dir_.WriteFile("proj/bad/pom.xml", "<project><groupId>t</groupId><artifactId>bad");
    dir_.WriteFile("proj/miss/pom.xml",
                   "<project><groupId>t</groupId><artifactId>miss</artifactId><version>1</version>"
                   "<dependencies><dependency><groupId>g</groupId><artifactId>absent</artifactId>"
                   "<version>1</version></dependency><dependency><groupId>g</groupId>"
                   "<artifactId>noversion</artifactId></dependency></dependencies></project>");
  }

  TempDir dir_{"tw-e2e-"};
  std::string home_;
};

TEST_F(IncompleteRunTest, TheLastLineCountsWhatTheRunLost) {
  AddLosses();
  const std::string summary =
      "[WARN] Summary: 1 modules left out, 2 components MISSING, 1 dependencies not collected";
  // Without the option the exit code stays 0; with it, 3. The output is the same.
  struct Case {
    std::vector<std::string> Extra;
    int Code;
  } cases[] = {{{}, 0}, {{"--fail-on-incomplete"}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    RunResult r = Inspect(c.Extra);
    EXPECT_EQ(r.ExitCode, c.Code) << r.Out << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(LastLine(r.Out), summary);
    Json out = Json::parse(ReadFile(dir_.Sub("out.json")));
    const Json& modules = out["Modules"];
    ASSERT_EQ(modules.size(), 3u);
    // The module that could not be built is a record naming its file and the error.
    const std::string bad = dir_.Sub("proj/bad/pom.xml");
    EXPECT_EQ(modules[bad],
              Json::parse(R"({"ModuleFile":")" + bad + R"(","ModuleDir":")" + dir_.Sub("proj") +
                          R"(","ModuleName":"bad/pom","Dependencies":null,"Components":{},)"
                          R"("Strategy":"MAVEN","Error":"ResolveMavenDeps: error building )"
                          R"(project for target pom.xml: BuildProject: failed to build project )"
                          R"(for pom file ')" +
                          bad +
                          R"(': ParsePomFile: Pom file couldn't be parsed: XML syntax error on )"
                          R"(line 1: no element found"})"));
    EXPECT_FALSE(modules[dir_.Sub("proj/good/pom.xml")].contains("Error"));
  }
}

TEST_F(IncompleteRunTest, ACompleteRunSaysSoAndExitsWithZero) {
  RunResult r = Inspect({"--fail-on-incomplete"});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_EQ(LastLine(r.Out),
            "[INFO] Summary: 0 modules left out, 0 components MISSING, 0 dependencies not "
            "collected");
}

TEST_F(IncompleteRunTest, PipesAndLinksOutOfTheTreeAreSkipped) {
  // A pipe named like a build file and one a parent names, a link to the root and a ladder of
  // links (2^20 paths): none is opened or walked, and the run ends complete.
  const std::string pipe = dir_.Sub("proj/pipe/pom.xml");
  dir_.MakeDir("proj/pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir_.Sub("proj/parent.xml").c_str(), 0600), 0);
  dir_.WriteFile("proj/child/pom.xml",
                 "<project><parent><groupId>t</groupId><artifactId>good</artifactId>"
                 "<version>1</version><relativePath>../parent.xml</relativePath></parent>"
                 "<artifactId>child</artifactId></project>");
  ASSERT_EQ(::symlink("/", dir_.Sub("proj/root").c_str()), 0);
  for (int i = 0; i < 20; ++i) {
    dir_.MakeDir("proj/l" + std::to_string(i));
    const std::string next = "../l" + std::to_string(i + 1);
    for (const char* name : {"/a", "/b"}) {
      ASSERT_EQ(::symlink(next.c_str(), dir_.Sub("proj/l" + std::to_string(i) + name).c_str()), 0);
    }
  }
  dir_.WriteFile("proj/l20/pom.xml",
                 "<project><groupId>t</groupId><artifactId>top</artifactId>"
                 "<version>1</version></project>");
  RunResult r = Inspect();
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_NE(r.Out.find("[WARN] Skipping entry " + pipe + ": not a regular file (a named pipe)\n"),
            std::string::npos)
      << r.Out;
  EXPECT_NE(
      r.Out.find("[WARN] Skipping symbolic link " + dir_.Sub("proj/root") +
                 ": its target / lies outside the inspected directory " + dir_.Sub("proj") + "\n"),
      std::string::npos)
      << r.Out;
  Json out = Json::parse(ReadFile(dir_.Sub("out.json")));
  // good, child and the ladder's top, once.
  EXPECT_EQ(out["Modules"].size(), 3u) << out.dump();
  EXPECT_FALSE(out["Modules"].contains(pipe));
}

TEST_F(IncompleteRunTest, AGraphWithoutEndFailsItsModuleAndTheRunGoesOn) {
  // A repository whose POMs each name two new ones: past 10,000 components the Maven and the
  // Gradle module fail with the bound in their records; the good module is resolved.
  const std::string repo = dir_.MakeDir("endless");
  constexpr int kPoms = 10500;
  for (int i = 0; i < kPoms; ++i) {
    std::string deps;
    for (int child : {2 * i + 1, 2 * i + 2}) {
      deps += "<dependency><groupId>t</groupId><artifactId>n" + std::to_string(child) +
              "</artifactId><version>1.0</version></dependency>";
    }
    const std::string name = "n" + std::to_string(i);
    dir_.WriteFile("endless/t/" + name + "/1.0/" + name + "-1.0.pom",
                   "<project><groupId>t</groupId><artifactId>" + name +
                       "</artifactId><version>1.0</version><dependencies>" + deps +
                       "</dependencies></project>");
  }
  dir_.WriteFile("home/.m2/settings.xml",
                 "<settings><localRepository>" + dir_.Sub("m2") +
                     "</localRepository><mirrors><mirror><id>e</id><mirrorOf>*</mirrorOf>"
                     "<url>file://" +
                     repo + "/</url></mirror></mirrors></settings>");
  const std::string maven = dir_.WriteFile(
      "proj/maven/pom.xml",
      "<project><groupId>t</groupId><artifactId>m</artifactId><version>1</version><dependencies>"
      "<dependency><groupId>t</groupId><artifactId>n0</artifactId><version>1.0</version>"
      "</dependency></dependencies></project>");
  const std::string gradle =
      dir_.WriteFile("proj/gradle/build.gradle",
                     "plugins { id 'java' }\nrepositories { maven { url 'file://" + repo +
                         "/' } }\ndependencies { implementation 't:n0:1.0' }\n");
  RunResult r = Inspect({"--skip-binary-downloads", "--fail-on-incomplete"});
  EXPECT_EQ(r.ExitCode, 3) << r.Out << r.Err;
  EXPECT_EQ(LastLine(r.Out),
            "[WARN] Summary: 2 modules left out, 0 components MISSING, 0 dependencies not "
            "collected");
  Json out = Json::parse(ReadFile(dir_.Sub("out.json")));
  EXPECT_EQ(out["Modules"][maven]["Error"],
            "ResolveMavenDeps: failed to collect dependencies for project \"" + maven +
                "\": CollectDependencies: the dependency graph has more than 10000 nodes");
  EXPECT_EQ(out["Modules"][gradle]["Error"],
            "ResolveGradleDeps: failed to collect dependencies for \"" + gradle +
                "\": the dependency graph has more than 10000 nodes");
  EXPECT_FALSE(out["Modules"][dir_.Sub("proj/good/pom.xml")].contains("Error"));
}

}  // namespace
