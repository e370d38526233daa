#include "nuget/project_dependencies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nuget/package_source.h"
#include "nuget/project_dependencies_internal.h"
#include "support/fake_environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tw::nuget {
namespace {

using msbuild::ProcessedFiles;
using msbuild::PropertyMap;
using ::tw::testing::LogCapture;

const std::string kFixtures = std::string(TW_SOURCE_DIR) + "/tests/fixtures/msbuild";

std::vector<std::string> Lines(const std::string& log, const std::string& level) {
  std::vector<std::string> out;
  std::istringstream in(log);
  const std::string prefix = "[" + level + "] ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string NoFile(const std::string& op, const std::string& path) {
  return op + ": error reading project file '" + path + "': open " + path +
         ": No such file or directory";
}

// "name version", with " -> file" for a project reference and " (no range)" when a version
// text gave no range.
std::vector<std::string> Render(const std::vector<NugetDependency>& deps) {
  std::vector<std::string> out;
  for (const NugetDependency& d : deps) {
    std::string line = d.Name;
    if (d.IsProjectRef) {
      line += " ->";
      for (const auto& f : d.Filenames) line += " " + f;
    } else {
      line += " " + (d.Version.empty() ? std::string("-") : d.Version);
      if (d.VersionRanges.size() != (d.Version.empty() ? 0u : 1u)) line += " (ranges?)";
    }
    out.push_back(line);
  }
  return out;
}

// The property pass as the resolution driver runs it, then the dependency pass over the same
// files with the target framework chosen.
struct Project {
  tw::testing::FakeEnvironment Env;
  PropertyMap Props{{"platform", "AnyCPU"}, {"configuration", "Debug"}};
  std::string Sdk;

  Project(const std::vector<std::string>& files, const std::string& project_file) {
    EXPECT_TRUE(msbuild::SetMSBuildProperties(
                    Env, project_file, project_file.substr(0, project_file.rfind('/')), "", Props)
                    .ok());
    for (const std::string& file : files) {
      ProcessedFiles processed;
      auto got = msbuild::ParseProjectFileForProperties(Env, file, processed, Props);
      EXPECT_TRUE(got.ok()) << got.error().Text();
      if (file == project_file && got.ok()) Sdk = *got;
    }
  }
};

TEST(ParseProjectFileForDependenciesTest, SdkStyleTreeWithProjectReferencesBothWays) {
  const std::string root = kFixtures + "/sdk";
  const std::string app = root + "/src/app/app.csproj";
  const std::string lib = root + "/src/lib/lib.csproj";
  const std::string props_file = root + "/src/Directory.Build.props";
  LogCapture first_pass;
  Project project({props_file, app}, app);
  first_pass.Finish();
  ASSERT_EQ(project.Sdk, "Microsoft.NET.Sdk");
  auto [single, list] = GetTargetFrameworkNames(project.Sdk, project.Props);
  EXPECT_EQ(single, "");
  EXPECT_EQ(list, (std::vector<std::string>{"net6.0", "net48"}));
  project.Props.Set("targetframework", "net6.0");

  struct Case {
    bool RefsOnly;
    std::vector<std::string> Want;
    std::vector<std::string> Warnings;
  };
  const std::string op = "ParseProjectFileForDependencies";
  const std::vector<std::string> import_warnings = {
      op + ": ignoring Import " + root +
          "/src/app/props/missing.props: " + NoFile(op, root + "/src/app/props/missing.props"),
      op + ": ignoring Import " + root +
          "/src/app/Sdk.props: " + NoFile(op, root + "/src/app/Sdk.props"),
  };
  std::vector<std::string> all_warnings = import_warnings;
  all_warnings.push_back(op + ": invalid PackageReference in project file: missing Include");
  all_warnings.push_back(op +
                         ": invalid PackageReference in project file: Invalid format for version "
                         "string: \"not-a-version\"");
  std::vector<std::string> refs_only_warnings = import_warnings;
  refs_only_warnings.push_back(op + ": invalid PackageReference in project file: missing Include");
  const Case cases[] = {
      {false,
       {
           "Props.A [1.0,2.0)",
           "Newtonsoft.Json 13.0.1",
           "Serilog 3.1.1",
           lib + " -> R/src/lib/lib.dll",
           "Lib.Only 2.1.0",
           app + " -> R/src/app/app.dll",
           "System.Text.Json 6.0.0",
           "Microsoft.AspNetCore.App -",
       },
       all_warnings},
      {true, {lib + " -> R/src/lib/lib.dll"}, refs_only_warnings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.RefsOnly ? "project references only" : "everything");
    PropertyMap props = project.Props;
    DependencyPassOptions options{root, "R", c.RefsOnly};
    DependencyPassState state;
    std::vector<NugetDependency> deps;
    LogCapture logs;
    for (const std::string& file : {props_file, app}) {
      auto got = ParseProjectFileForDependencies(project.Env, file, options, state, props);
      ASSERT_TRUE(got.ok()) << got.error().Text();
      deps.insert(deps.end(), got->begin(), got->end());
    }
    std::string log = logs.Finish();
    EXPECT_EQ(Render(deps), c.Want);
    EXPECT_EQ(Lines(log, "WARN"), c.Warnings);
    EXPECT_EQ(props.entries(), project.Props.entries());  // file-specific values restored
    const auto debug = Lines(log, "DEBUG");
    EXPECT_TRUE(HasLine(debug, "Begin ProjectReference ..\\lib\\lib.csproj"));
    EXPECT_TRUE(HasLine(debug, "End ProjectReference ..\\lib\\lib.csproj"));
    if (c.RefsOnly) {
      EXPECT_FALSE(HasLine(debug, "projectFilename = " + lib));
      EXPECT_EQ(state.Processed.count(lib), 0u);
    } else {
      // lib refers back to app, which this pass has read already.
      EXPECT_TRUE(HasLine(debug, "Begin ProjectReference ../app/app.csproj"));
      EXPECT_TRUE(HasLine(debug, op + ": already processed project file '" + app + "'"));
      EXPECT_TRUE(HasLine(
          debug,
          op + ": treating reference condition as false: evaluateCondition: evaluation failed for "
               "\"'$(X)' = 'y'\": 1:8: invalid input text \"= 'y'\""));
    }
  }
}

TEST(ParseProjectFileForDependenciesTest, CentralPackageManagement) {
  const std::string root = kFixtures + "/cpm";
  const std::string packages = root + "/Directory.Packages.props";
  const std::string app = root + "/app/app.csproj";
  Project project({packages, app}, app);
  ASSERT_EQ(project.Props.Get("managepackageversionscentrally"), "true");
  project.Props.Set("targetframework", "net8.0");

  const std::string op = "ParseProjectFileForDependencies";
  const std::string version_ignored =
      op + ": Ignoring PackageReference Version because ManagePackageVersionsCentrally is true";
  const std::string override_ignored =
      op +
      ": Ignoring PackageReference VersionOverride because ManagePackageVersionsCentrally is not "
      "true";
  const std::string missing_include = op + ": invalid PackageVersion: missing Include";
  struct Case {
    std::string Name;
    std::map<std::string, std::string> Settings;
    std::vector<std::string> Want;
    std::vector<std::string> Warnings;
  } cases[] = {
      {"central management with overrides",
       {},
       {"Newtonsoft.Json -", "Serilog -", "Late.Version 2.5.0", "Child.Override 4.0.0",
        "Child.Version -", "Framework.Only -"},
       {missing_include, version_ignored, version_ignored}},
      {"overrides disabled",
       {{"EnablePackageVersionOverride", "False"}},
       {"Newtonsoft.Json -", "Serilog -", "Late.Version -", "Child.Override -", "Child.Version -",
        "Framework.Only -"},
       {missing_include, version_ignored, version_ignored}},
      {"central management off",
       {{"ManagePackageVersionsCentrally", "false"}},
       {"Newtonsoft.Json -", "Serilog 2.0.0", "Late.Version -", "Child.Override -",
        "Child.Version 5.0.0", "Framework.Only -"},
       {missing_include, override_ignored, override_ignored}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PropertyMap props = project.Props;
    for (const auto& [k, v] : c.Settings) props.Set(k, v);
    DependencyPassOptions options{root, "", false};
    DependencyPassState state;
    std::vector<NugetDependency> deps;
    LogCapture logs;
    for (const std::string& file : {packages, app}) {
      auto got = ParseProjectFileForDependencies(project.Env, file, options, state, props);
      ASSERT_TRUE(got.ok()) << got.error().Text();
      deps.insert(deps.end(), got->begin(), got->end());
    }
    std::string log = logs.Finish();
    EXPECT_EQ(Render(deps), c.Want);
    EXPECT_EQ(Lines(log, "WARN"), c.Warnings);
    // The first non-empty version of a package wins, whatever the letter case of its id; a
    // PackageVersion whose condition fails gives nothing.
    EXPECT_EQ(state.DefaultVersions,
              (DefaultPackageVersions{
                  {"newtonsoft.json", "13.0.3"}, {"serilog", "3.1.1"}, {"late.version", "2.0.0"}}));
  }
}

TEST(ParseProjectFileForDependenciesTest, PackagesConfigBesideAnOldStyleProject) {
  const std::string dir = kFixtures + "/old/Legacy";
  const std::string project_file = dir + "/Legacy.csproj";
  LogCapture first_pass;
  Project project({project_file}, project_file);
  std::string first = first_pass.Finish();
  EXPECT_EQ(project.Sdk, "");
  auto [single, list] = GetTargetFrameworkNames(project.Sdk, project.Props);
  EXPECT_EQ(single, "net472");
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(project.Props.Get("outputpath"), "bin\\Debug\\");
  project.Props.Set("targetframework", "net472");

  DependencyPassOptions options{kFixtures + "/old", "", false};
  DependencyPassState state;
  LogCapture logs;
  auto got =
      ParseProjectFileForDependencies(project.Env, project_file, options, state, project.Props);
  std::string log = logs.Finish();
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(Render(*got), (std::vector<std::string>{"Newtonsoft.Json [12.0.3]", "log4net [2.0.15]",
                                                    "Child.Elements [3.0.0]"}));
  EXPECT_EQ((*got)[0].VersionRanges[0]->String(), "[12.0.3, 12.0.3]");
  const std::string p =
      "parsePackagesConfigFileForDependencies: invalid package in packages.config "
      "file: ";
  const std::string op = "ParseProjectFileForDependencies";
  EXPECT_EQ(Lines(log, "WARN"), (std::vector<std::string>{
                                    op + ": ignoring Import /Microsoft.CSharp.targets: " +
                                        NoFile(op, "/Microsoft.CSharp.targets"),
                                    p + "missing version",
                                    p + "missing id",
                                    p + "Invalid format for version string: \"x.y\"",
                                }));
  EXPECT_TRUE(HasLine(Lines(log, "DEBUG"), "packagesConfigFilename = " + dir + "/packages.config"));
}

TEST(ParseProjectFileForDependenciesTest, WhenPackagesConfigIsRead) {
  const std::string config =
      "<packages><package id=\"From.Config\" version=\"1.0.0\" /></packages>";
  struct Case {
    std::string Name;
    std::string Project;
    std::string Framework;
    std::string PackagesConfig;  // empty: no file
    bool RefsOnly;
    std::vector<std::string> Want;
    std::string Error;
  } cases[] = {
      {".NET Framework without package references",
       "<Project><PropertyGroup><X>1</X></PropertyGroup></Project>",
       "net48",
       config,
       false,
       {"From.Config [1.0.0]"},
       ""},
      {"RestoreProjectStyle PackageReference",
       "<Project><PropertyGroup><RestoreProjectStyle>PackageReference</RestoreProjectStyle>"
       "</PropertyGroup></Project>",
       "net48",
       config,
       false,
       {},
       ""},
      {"another RestoreProjectStyle",
       "<Project><PropertyGroup><RestoreProjectStyle>PackagesConfig</RestoreProjectStyle>"
       "</PropertyGroup></Project>",
       "net48",
       config,
       false,
       {"From.Config [1.0.0]"},
       ""},
      {"a PackageReference whose condition fails still decides",
       "<Project><ItemGroup Condition=\"false\"><PackageReference Include=\"A\" Version=\"1.0.0\" "
       "/>"
       "</ItemGroup></Project>",
       "net48",
       config,
       false,
       {},
       ""},
      {"a FrameworkReference does not",
       "<Project><ItemGroup><FrameworkReference Include=\"F\" /></ItemGroup></Project>",
       "net48",
       config,
       false,
       {"F -", "From.Config [1.0.0]"},
       ""},
      {"not .NET Framework", "<Project />", "netstandard2.0", config, false, {}, ""},
      {"no target framework", "<Project />", "", config, false, {}, ""},
      {"project references only", "<Project />", "net48", config, true, {}, ""},
      {"no packages.config", "<Project />", "net48", "", false, {}, ""},
      {"broken packages.config",
       "<Project />",
       "net48",
       "<packages><package id=\"x\"></packages>",
       false,
       {},
       "ParseProjectFileForDependencies: parsePackagesConfigFileForDependencies: error parsing "
       "packages.config file '@/packages.config': XML syntax error on line 1: mismatched tag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::TempDir dir;
    const std::string file = dir.WriteFile("p.csproj", c.Project);
    if (!c.PackagesConfig.empty()) dir.WriteFile("packages.config", c.PackagesConfig);
    tw::testing::FakeEnvironment env;
    PropertyMap props{{"targetframework", c.Framework}};
    DependencyPassOptions options{dir.path(), "", c.RefsOnly};
    DependencyPassState state;
    LogCapture logs;
    auto got = ParseProjectFileForDependencies(env, file, options, state, props);
    logs.Finish();
    if (!c.Error.empty()) {
      ASSERT_FALSE(got.ok());
      std::string want = c.Error;
      want.replace(want.find('@'), 1, dir.path());
      EXPECT_EQ(got.error().Text(), want);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(Render(*got), c.Want);
  }
}

TEST(ParseProjectFileForDependenciesTest, ReferenceRules) {
  struct Case {
    std::string Name;
    std::map<std::string, std::string> Files;  // "p.csproj" is read
    std::vector<std::string> Want;             // "@" stands for the tree's directory
    std::vector<std::string> Warnings;
    std::string Error;
  } cases[] = {
      {"a version attribute wins over a Version element; the first non-empty text counts",
       {{"p.csproj",
         "<Project><ItemGroup>"
         "<PackageReference Include=\"A\" Version=\"1.0.0\"><Version>2.0.0</Version>"
         "</PackageReference>"
         "<PackageReference Include=\"B\"><Version>$(Empty)</Version></PackageReference>"
         "<PackageReference Include=\"C\"><Version><!-- c -->3.0.0<!-- d -->4.0.0</Version>"
         "</PackageReference>"
         "<PackageReference Include=\"$(Prefix).D\" Version=\"$(DVersion)\" />"
         "</ItemGroup></Project>"}},
       {"A 1.0.0", "B -", "C 3.0.0", "Pre.D 5.0.0"},
       {},
       ""},
      {"conditions of groups and references",
       {{"p.csproj",
         "<Project><ItemGroup Condition=\"'$(TargetFramework)' == 'net48'\">"
         "<PackageReference Include=\"Only48\" Version=\"1.0.0\" /></ItemGroup>"
         "<ItemGroup Condition=\"'$(TargetFramework)' == 'net6.0'\">"
         "<PackageReference Include=\"Only6\" Version=\"1.0.0\" /></ItemGroup>"
         "<ItemGroup><PackageReference Include=\"Cond\" Version=\"1.0.0\" "
         "Condition=\"'$(Configuration)|$(Platform)' == 'release|anycpu'\" />"
         "<PackageReference Include=\"NotCond\" Version=\"1.0.0\" Condition=\"'$(X)' == 'y'\" />"
         "</ItemGroup></Project>"}},
       {"Only6 1.0.0", "Cond 1.0.0"},
       {},
       ""},
      {"missing Include and the Update form",
       {{"p.csproj",
         "<Project><ItemGroup><PackageReference Update=\"A\" Version=\"1.0.0\" />"
         "<FrameworkReference /><ProjectReference Include=\"\" /></ItemGroup></Project>"}},
       {},
       {"ParseProjectFileForDependencies: invalid PackageReference in project file: missing "
        "Include",
        "ParseProjectFileForDependencies: invalid FrameworkReference in project file: missing "
        "Include",
        "ParseProjectFileForDependencies: invalid ProjectReference in project file: missing "
        "Include"},
       ""},
      {"a missing referenced project is skipped with a warning, its record kept",
       {{"p.csproj",
         "<Project><ItemGroup><ProjectReference Include=\"sub\\gone.csproj\" />"
         "<PackageReference Include=\"After\" Version=\"1.0.0\" /></ItemGroup></Project>"}},
       {"@/sub/gone.csproj -> R/sub/gone.dll", "After 1.0.0"},
       {"ParseProjectFileForDependencies: ignoring ProjectReference @/sub/gone.csproj: " +
        NoFile("ParseProjectFileForDependencies", "@/sub/gone.csproj")},
       ""},
      {"what an import yields before its syntax error is kept",
       {{"p.csproj",
         "<Project><Import Project=\"$(MSBuildThisFileDirectory)broken.props\" />"
         "<ItemGroup><PackageReference Include=\"After\" Version=\"1.0.0\" /></ItemGroup>"
         "</Project>"},
        {"broken.props",
         "<Project><ItemGroup><PackageReference Include=\"Before\" Version=\"1.0.0\" />"
         "<Oops></ItemGroup></Project>"}},
       {"Before 1.0.0", "After 1.0.0"},
       {"ParseProjectFileForDependencies: ignoring Import @/broken.props: "
        "ParseProjectFileForDependencies: error parsing project file '@/broken.props': XML syntax "
        "error on line 1: mismatched tag"},
       ""},
      {"a project reference outside the root's reach fails the call",
       {{"p.csproj",
         "<Project><ItemGroup><PackageReference Include=\"First\" Version=\"1.0.0\" />"
         "<ProjectReference Include=\"lib/lib.csproj\" /></ItemGroup></Project>"}},
       {},
       {},
       "ParseProjectFileForDependencies: error creating new project ref dependency: "
       "newNugetProjectRefDependency: error getting project reference assembly filename: "
       "projectRefAssemblyFor: error getting relative project dir path: Rel: can't make "
       "@/lib relative to relative/root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::TempDir dir;
    auto resolve = [&](std::string text) {
      for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, dir.path());
        at += dir.path().size();
      }
      return text;
    };
    for (const auto& [path, content] : c.Files) dir.WriteFile(path, content);
    tw::testing::FakeEnvironment env;
    PropertyMap props{{"targetframework", "net6.0"},
                      {"configuration", "Release"},
                      {"platform", "AnyCPU"},
                      {"prefix", "Pre"},
                      {"dversion", "5.0.0"}};
    const bool fails = !c.Error.empty();
    DependencyPassOptions options{fails ? "relative/root" : dir.path(), "R", false};
    DependencyPassState state;
    LogCapture logs;
    auto got = ParseProjectFileForDependencies(env, dir.Sub("p.csproj"), options, state, props);
    std::string log = logs.Finish();
    if (fails) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(), resolve(c.Error));
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Text();
    std::vector<std::string> want, warnings;
    for (const auto& w : c.Want) want.push_back(resolve(w));
    for (const auto& w : c.Warnings) warnings.push_back(resolve(w));
    EXPECT_EQ(Render(*got), want);
    EXPECT_EQ(Lines(log, "WARN"), warnings);
  }
}

TEST(ParseProjectFileForDependenciesTest, SyntaxErrorOfTheProjectFileIsReturned) {
  tw::testing::FakeEnvironment env;
  const std::string file = kFixtures + "/broken/broken.csproj";
  PropertyMap props{{"targetframework", "net6.0"}};
  DependencyPassOptions options{kFixtures, "", false};
  DependencyPassState state;
  auto got = ParseProjectFileForDependencies(env, file, options, state, props);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "ParseProjectFileForDependencies: error parsing project file '" +
                                    file + "': XML syntax error on line 11: mismatched tag");
  EXPECT_EQ(props.entries(), (PropertyMap{{"targetframework", "net6.0"}}.entries()));

  auto missing =
      ParseProjectFileForDependencies(env, kFixtures + "/none.csproj", options, state, props);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(),
            NoFile("ParseProjectFileForDependencies", kFixtures + "/none.csproj"));
}

TEST(ParsePackagesConfigFileForDependenciesTest, ReadErrors) {
  testing::TempDir dir;
  const std::string missing = dir.Sub("packages.config");
  auto absent = ParsePackagesConfigFileForDependencies(missing);
  ASSERT_FALSE(absent.ok());
  EXPECT_TRUE(IsNotFound(absent.error()));
  EXPECT_EQ(absent.error().Text(),
            "parsePackagesConfigFileForDependencies: error reading packages.config file '" +
                missing + "': open " + missing + ": no such file or directory");

  // A packages.config that cannot be read fails the dependency pass of its project.
  dir.MakeDir("packages.config");
  const std::string project = dir.WriteFile("p.csproj", "<Project />");
  tw::testing::FakeEnvironment env;
  PropertyMap props{{"targetframework", "net48"}};
  DependencyPassState state;
  auto got = ParseProjectFileForDependencies(env, project, {dir.path(), "", false}, state, props);
  ASSERT_FALSE(got.ok());
  EXPECT_FALSE(IsNotFound(got.error()));
  EXPECT_EQ(
      got.error().Text(),
      "ParseProjectFileForDependencies: parsePackagesConfigFileForDependencies: error reading "
      "packages.config file '" +
          missing + "': read " + missing + ": Is a directory");
}

TEST(GetTargetFrameworkNamesTest, Table) {
  struct Case {
    std::string Sdk;
    std::map<std::string, std::string> Props;
    std::string Single;
    std::vector<std::string> List;
  } cases[] = {
      {"Microsoft.NET.Sdk", {{"TargetFrameworks", "net6.0;net48"}}, "", {"net6.0", "net48"}},
      {"Microsoft.NET.Sdk", {{"TargetFramework", "net8.0"}}, "net8.0", {}},
      {"Microsoft.NET.Sdk", {{"TargetFrameworks", ""}}, "", {""}},
      {"Microsoft.NET.Sdk", {{"TargetFrameworks", "a;;b;"}}, "", {"a", "", "b", ""}},
      {"", {{"TargetFrameworkVersion", "v4.7.2"}}, "net472", {}},
      {"", {{"TargetFrameworkVersion", "v6.0"}}, "net6.0", {}},
      {"", {{"TargetFrameworkVersion", "4.8"}}, "4.8", {}},
      {"Microsoft.NET.Sdk", {{"TargetFrameworkVersion", "v4.7.2"}}, "", {}},
      {"", {{"TargetFramework", "net48"}, {"TargetFrameworkVersion", "v4.7.2"}}, "net48", {}},
      {"", {}, "", {}},
  };
  for (const Case& c : cases) {
    PropertyMap props;
    for (const auto& [k, v] : c.Props) props.Set(k, v);
    auto [single, list] = GetTargetFrameworkNames(c.Sdk, props);
    EXPECT_EQ(single, c.Single);
    EXPECT_EQ(list, c.List);
  }
}

}  // namespace
}  // namespace tw::nuget
