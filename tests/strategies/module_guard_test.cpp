#include "strategies/module_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "strategies/maven_conversion.h"
#include "strategies/msbuild_strategy.h"
#include "support/environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tw::strategies {
namespace {

TEST(GuardModuleTest, AnAllocationFailureFailsOnlyThatModuleAndNamesIt) {
  int calls = 0;
  Result<maven::JavaResolutionResults> failed =
      GuardModule("/src/app/pom.xml", [&]() -> Result<maven::JavaResolutionResults> {
        ++calls;
        throw std::bad_alloc();
      });
  EXPECT_EQ(calls, 1);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().Text(),
            "out of memory while resolving \"/src/app/pom.xml\" (std::bad_alloc)");

  // The module is a record of its error, with the usual WARN line; the next one is added.
  ModuleTable modules;
  ::tw::testing::LogCapture capture;
  AddJavaModule(modules, "/src/app/pom.xml", "/src", "MAVEN", failed, nullptr);
  maven::JavaResolutionResults fine;
  fine.RootModuleID = "ROOT";
  AddJavaModule(modules, "/src/lib/pom.xml", "/src", "MAVEN",
                GuardModule("/src/lib/pom.xml", [&] { return Result(fine); }), nullptr);
  const std::string log = capture.Finish();
  EXPECT_NE(log.find("[WARN] Module file \"/src/app/pom.xml\" could not be resolved, the output "
                     "names its error: out of memory while resolving \"/src/app/pom.xml\" "
                     "(std::bad_alloc)\n"),
            std::string::npos)
      << log;
  ASSERT_EQ(modules.count("/src/app/pom.xml"), 1u);
  EXPECT_EQ(modules.at("/src/app/pom.xml").Error,
            "out of memory while resolving \"/src/app/pom.xml\" (std::bad_alloc)");
  EXPECT_EQ(modules.count("/src/lib/pom.xml"), 1u);
}

TEST(MSBuildStrategyBuild, AProjectThatFailsIsARecordOfItsErrorWithAWarning) {
  tw::testing::TempDir dir;
  const std::string broken = dir.WriteFile("a/A.csproj", "<Project><PropertyGroup>");
  const std::string present =
      dir.WriteFile("b/B.csproj",
                    "<Project Sdk=\"Microsoft.NET.Sdk\"><PropertyGroup><TargetFramework>net8.0"
                    "</TargetFramework></PropertyGroup></Project>");
  nuget::SystemNugetFolders::Options folder_options;
  if (auto exe = tw::testing::SystemEnv().ExecutablePath(); exe.ok()) {
    folder_options.ExecutablePath = *exe;
  }
  nuget::SystemNugetFolders folders(tw::testing::SystemEnv(), folder_options);
  nuget::NugetResolutionCache cache;
  const auto connection_info = net::NewDownloaderConnectionInfo();
  nuget::NugetRunParts nuget{
      folders,
      net::NewDownloader(tw::testing::CurlHttp(), connection_info, net::kMaxConnectionFailures),
      ""};
  nuget.Cache = &cache;
  const RunContext run{tw::testing::SystemEnv(),
                       tw::testing::CurlHttp(),
                       {},
                       connection_info,
                       nullptr,
                       nullptr,
                       &nuget};
  ::tw::testing::LogCapture capture;
  auto modules = MSBuildStrategy().BuildModules(
      {dir.path(), {broken, present}, ResolutionType::kDirectDependenciesOnly, run});
  const std::string log = capture.Finish();
  ASSERT_TRUE(modules.ok());
  const std::string error =
      "ResolveMSBuildDeps: ParseProjectFileForProperties: error parsing project file '" + broken +
      "': XML syntax error on line 1: no element found";
  ASSERT_EQ(modules->count(broken), 1u);
  EXPECT_EQ(modules->at(broken).Error, error);
  EXPECT_EQ(modules->at(broken).Strategy, "MSBUILD");
  EXPECT_EQ(modules->count(present), 1u);
  EXPECT_EQ(modules->at(present).Error, "");
  EXPECT_NE(log.find("[WARN] Module file \"" + broken +
                     "\" could not be resolved, the output names its error: " + error + "\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace tw::strategies
