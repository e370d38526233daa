#include "nuget/msbuild_resolution.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nuget/nuget_test_util.h"
#include "support/fake_environment.h"
#include "support/temp_dir.h"

namespace tw::nuget {
namespace {

namespace fs = std::filesystem;
using tw::testing::TempDir;
using Texts = std::vector<std::string>;

// The configuration files of the tree's root only; no folders delivered with the program.
class TreeFolders : public NugetFolders {
 public:
  explicit TreeFolders(std::string root) : root_(std::move(root)) {}
  Result<std::string> NupkgsDir() override { return Error("no executable"); }
  std::string FallbackPackagesDir() override { return ""; }
  std::vector<std::string> TargetingPacksDirs() override { return {}; }
  std::vector<std::string> ReferenceAssembliesDirs() override { return {}; }
  std::vector<std::string> NugetConfigPaths(const std::string&) override {
    return {root_ + "/NuGet.Config"};
  }

 private:
  std::string root_;
};

// The example .NET solution (its NuGet.Config names the feed folder beside it) in a temporary
// folder; packages are unpacked below the same folder.
class ResolveMSBuildDepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_);
    fs::copy(std::string(TW_SOURCE_DIR) + "/examples/dotnet-solution", root_,
             fs::copy_options::recursive);
    env_.Home = dir_.Sub("home");
    env_.WorkingDir = root_;
  }

  Result<MSBuildResolutionResults> Resolve(const std::string& project, bool direct_only) {
    MSBuildResolveRequest request;
    request.ModuleFile = root_ + "/" + project;
    request.ProjectDir = root_;
    request.ModuleDir = fs::path(request.ModuleFile).parent_path().string();
    request.SolutionFile = root_ + "/Example.sln";
    request.DirectDependenciesOnly = direct_only;
    NugetRunParts nuget{folders_, testing::MakeDownloader(), ""};
    nuget.Cache = &cache_;
    const RunContext run{env_, tw::testing::CurlHttp(), {}, nullptr, nullptr, nullptr, &nuget};
    return ResolveMSBuildDeps(run, request);
  }

  // "name version present <- includers", includers by name, ROOT for the project itself.
  static Texts Describe(const MSBuildResolutionResults& results) {
    std::map<std::string, std::string> names{{results.RootModuleID, "ROOT"}};
    for (const MSBuildDependency& d : results.Dependencies) names[d.Id] = d.Name;
    Texts out;
    for (const MSBuildDependency& d : results.Dependencies) {
      std::string name = d.IsModuleRef ? fs::path(d.Name).filename().string() : d.Name;
      std::string line = name + " " + d.Version + (d.Present ? " present" : " missing") + " <-";
      for (const std::string& includer : d.IncludedBy) {
        const std::string& by = names.count(includer) ? names[includer] : includer;
        line += " " + (by == "ROOT" ? by : fs::path(by).filename().string());
      }
      out.push_back(line);
    }
    return out;
  }

  TempDir dir_{"tw-msbuild-"};
  const std::string root_ = dir_.Sub("tree/dotnet-solution");
  tw::testing::FakeEnvironment env_;
  TreeFolders folders_{root_};
  NugetResolutionCache cache_;
};

TEST_F(ResolveMSBuildDepsTest, ResolvesEachProjectOfTheSolution) {
  struct Case {
    std::string Project;
    std::string Framework;
    Texts Dependencies;
  };
  const std::vector<Case> cases{
      {"App/App.csproj",
       "net6.0",
       {"microsoft.netcore.app.ref 6.0.0 present <- ROOT", "Example.Logging 1.2.0 present <- ROOT",
        "Example.Json 2.1.0 present <- ROOT", "Core.csproj  missing <- ROOT",
        "Example.Text 1.0.0 present <- ROOT Example.Logging Example.Json"}},
      {"Core/Core.csproj",
       "netstandard2.0",
       {"netstandard.library 2.0.3 present <- ROOT", "Example.Text 1.0.0 present <- ROOT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Project);
    auto results = Resolve(c.Project, false);
    ASSERT_TRUE(results.ok()) << results.error().Text();
    EXPECT_EQ(results->TargetFramework, c.Framework);
    EXPECT_EQ(Describe(*results), c.Dependencies);
  }
}

TEST_F(ResolveMSBuildDepsTest, DirectDependenciesOnlyAreTheProjectReferences) {
  auto results = Resolve("App/App.csproj", true);
  ASSERT_TRUE(results.ok()) << results.error().Text();
  EXPECT_EQ(Describe(*results), (Texts{"Core.csproj  missing <- ROOT"}));
}

TEST_F(ResolveMSBuildDepsTest, TheIdentifierOfAProjectDependsOnItsPathAndProperties) {
  auto first = Resolve("App/App.csproj", true);
  auto again = Resolve("App/App.csproj", true);
  auto core = Resolve("Core/Core.csproj", true);
  ASSERT_TRUE(first.ok() && again.ok() && core.ok());
  EXPECT_EQ(first->RootModuleID, again->RootModuleID);
  EXPECT_NE(first->RootModuleID, core->RootModuleID);
}

TEST_F(ResolveMSBuildDepsTest, AnUnreadableProjectFailsWithTheDriversName) {
  auto results = Resolve("Absent/Absent.csproj", false);
  ASSERT_FALSE(results.ok());
  const std::string file = root_ + "/Absent/Absent.csproj";
  EXPECT_EQ(results.error().Text(),
            "ResolveMSBuildDeps: ParseProjectFileForProperties: error reading project file '" +
                file + "': open " + file + ": No such file or directory");
}

}  // namespace
}  // namespace tw::nuget
