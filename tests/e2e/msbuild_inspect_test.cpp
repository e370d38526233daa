// Runs `tarnwick inspect` on .NET solutions against NuGet v3 feeds served by the test feed
// server and a local feed folder, and checks the modules of the output file field by field.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/nuget_feed.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;
using ::tw::testing::BuildZip;
using ::tw::testing::NugetFeed;
using ::tw::testing::ReadFile;
using ::tw::testing::RunOptions;
using ::tw::testing::RunProgram;
using ::tw::testing::RunResult;
using ::tw::testing::TempDir;
using ::tw::testing::WriteBytes;
using ::tw::testing::ZipEntry;

struct NuspecDep {
  std::string Id;
  std::string Version;
};

// A package archive whose manifest lists dependencies by group (".NETStandard2.0" style group
// names, the empty text for a group without a framework) and one assembly per lib folder.
std::string Package(const std::string& id, const std::string& version,
                    const std::vector<std::string>& lib_tfms,
                    const std::map<std::string, std::vector<NuspecDep>>& groups = {}) {
  std::string nuspec = "<?xml version=\"1.0\"?><package><metadata><id>" + id + "</id><version>" +
                       version + "</version>";
  if (!groups.empty()) {
    nuspec += "<dependencies>";
    for (const auto& [tfm, deps] : groups) {
      nuspec += tfm.empty() ? "<group>" : "<group targetFramework=\"" + tfm + "\">";
      for (const auto& d : deps) {
        nuspec += "<dependency id=\"" + d.Id + "\" version=\"" + d.Version + "\" />";
      }
      nuspec += "</group>";
    }
    nuspec += "</dependencies>";
  }
  nuspec += "</metadata></package>";
  std::vector<ZipEntry> entries = {{id + ".nuspec", nuspec}};
  for (const auto& tfm : lib_tfms) entries.push_back({"lib/" + tfm + "/" + id + ".dll", "MZ"});
  return BuildZip(entries);
}

std::string SdkProject(const std::string& sdk, const std::string& frameworks_xml,
                       const std::string& items) {
  return "<Project Sdk=\"" + sdk + "\"><PropertyGroup>" + frameworks_xml +
         "</PropertyGroup><ItemGroup>" + items + "</ItemGroup></Project>";
}

std::string Ref(const std::string& id, const std::string& version = "") {
  if (version.empty()) return "<PackageReference Include=\"" + id + "\" />";
  return "<PackageReference Include=\"" + id + "\" Version=\"" + version + "\" />";
}

bool HasRequestFor(const NugetFeed& feed, const std::string& id) {
  for (const auto& r : const_cast<NugetFeed&>(feed).server().Requests()) {
    if (r.Path.find(id) != std::string::npos) return true;
  }
  return false;
}

// The component of a module with that name; fails the test when there is none.
const Json& Component(const Json& module, const std::string& name) {
  for (const auto& [id, dep] : module["Components"].items()) {
    if (dep["Name"] == name) return dep;
  }
  ADD_FAILURE() << "no component " << name;
  static const Json kNone = Json::object();
  return kNone;
}

std::vector<std::string> Names(const Json& refs) {
  std::vector<std::string> out;
  for (const auto& r : refs) out.push_back(r["Description"].get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

// One solution of several projects, three feeds (two complete v3 feeds, one that offers only
// registrations), a local feed folder and an already-unpacked package, resolved in one run.
class MSBuildInspectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("tw-e2e-msbuild-");
    feed1_ = new NugetFeed();
    feed2_ = new NugetFeed();
    feed3_ = new NugetFeed();
    feed1_->Start();
    feed2_->Start();
    feed3_->Start();
    const std::map<std::string, std::vector<NuspecDep>> none;
    feed1_->AddPackage("Lib.A", "1.0.0", Package("Lib.A", "1.0.0", {"netstandard2.0"}));
    feed1_->AddPackage("Lib.A", "1.5.0",
                       Package("Lib.A", "1.5.0", {"netstandard2.0"},
                               {{".NETStandard2.0", {{"Common", "1.0.0"}}}}));
    feed1_->AddPackage("Lib.A", "2.0.0", Package("Lib.A", "2.0.0", {"netstandard2.0"}));
    feed1_->AddPackage("Lib.B", "1.0.0",
                       Package("Lib.B", "1.0.0", {"net6.0"}, {{"", {{"Common", "1.1.0"}}}}));
    for (const char* v : {"1.0.0", "1.1.0", "2.0.0"}) {
      feed1_->AddPackage("Common", v, Package("Common", v, {"netstandard2.0"}));
    }
    feed1_->AddPackage("Float.Pkg", "1.3.0", Package("Float.Pkg", "1.3.0", {"net6.0"}));
    feed1_->AddPackage("Multi.Pkg", "1.0.0",
                       Package("Multi.Pkg", "1.0.0", {"net45", "netstandard2.0"},
                               {{".NETFramework4.5", {{"Old.Dep", "1.0.0"}}},
                                {".NETStandard2.0", {{"Common", "1.0.0"}}}}));
    feed1_->AddPackage("Old.Dep", "1.0.0", Package("Old.Dep", "1.0.0", {"net45"}));
    feed1_->AddPackage("Microsoft.AspNetCore.App.Ref", "6.0.5",
                       Package("Microsoft.AspNetCore.App.Ref", "6.0.5", {}));
    feed1_->Publish();
    feed2_->AddPackage("Float.Pkg", "1.4.0", Package("Float.Pkg", "1.4.0", {"net6.0"}));
    feed2_->Publish();
    feed3_->SetResources({{"RegistrationsBaseUrl/3.4.0", feed3_->RegistrationsUrl()}});
    feed3_->AddPackage("Reg.Only", "2.0.0", Package("Reg.Only", "2.0.0", {"net6.0"}));
    feed3_->Publish();

    home_ = dir_->MakeDir("home");
    dir_->WriteFile("home/.nuget/packages/unpacked.pkg/1.0.0/unpacked.pkg.nuspec",
                    "<package><metadata><id>Unpacked.Pkg</id><version>1.0.0</version>"
                    "</metadata></package>");
    dir_->WriteFile("home/.nuget/packages/unpacked.pkg/1.0.0/lib/netstandard2.0/Unpacked.Pkg.dll",
                    "MZ");
    WriteBytes(dir_->Sub("proj/localfeed/old.pkg/1.0.0/old.pkg.1.0.0.nupkg"),
               Package("Old.Pkg", "1.0.0", {"net45"}));
    proj_ = dir_->Sub("proj");
    dir_->WriteFile("proj/NuGet.Config",
                    "<configuration><packageSources><clear />"
                    "<add key=\"one\" value=\"" +
                        feed1_->ServiceIndexUrl() +
                        "\" />"
                        "<add key=\"two\" value=\"" +
                        feed2_->ServiceIndexUrl() +
                        "\" />"
                        "<add key=\"reg\" value=\"" +
                        feed3_->ServiceIndexUrl() +
                        "\" />"
                        "<add key=\"local\" value=\"" +
                        proj_ +
                        "/localfeed\" />"
                        "</packageSources></configuration>");
    dir_->WriteFile("proj/All.sln", "");
    dir_->WriteFile("proj/App/App.csproj",
                    SdkProject("Microsoft.NET.Sdk", "<TargetFramework>net6.0</TargetFramework>",
                               Ref("Lib.A", "1.2") + Ref("Float.Pkg", "1.*") +
                                   Ref("Lib.B", "[1.0.0, 2.0.0)") + Ref("Missing.Pkg", "1.0.0") +
                                   Ref("Unpacked.Pkg", "1.0.0") + Ref("Reg.Only", "2.0.0") +
                                   "<ProjectReference Include=\"..\\Lib\\Lib.csproj\" />"));
    dir_->WriteFile(
        "proj/Lib/Lib.csproj",
        SdkProject("Microsoft.NET.Sdk", "<TargetFrameworks>netstandard2.0;net48</TargetFrameworks>",
                   Ref("Multi.Pkg", "1.0.0")));
    dir_->WriteFile("proj/Cpm/Directory.Packages.props",
                    "<Project><PropertyGroup><ManagePackageVersionsCentrally>true"
                    "</ManagePackageVersionsCentrally></PropertyGroup><ItemGroup>"
                    "<PackageVersion Include=\"Lib.B\" Version=\"1.0.0\" /></ItemGroup></Project>");
    dir_->WriteFile(
        "proj/Cpm/Cpm.csproj",
        SdkProject("Microsoft.NET.Sdk", "<TargetFramework>net6.0</TargetFramework>", Ref("Lib.B")));
    dir_->WriteFile("proj/Old/Old.csproj",
                    "<Project ToolsVersion=\"15.0\"><PropertyGroup><TargetFrameworkVersion>v4.7.2"
                    "</TargetFrameworkVersion></PropertyGroup></Project>");
    dir_->WriteFile(
        "proj/Old/packages.config",
        "<packages><package id=\"Old.Pkg\" version=\"1.0.0\" targetFramework=\"net472\" "
        "/></packages>");
    dir_->WriteFile("proj/Web1/Web1.csproj",
                    SdkProject("Microsoft.NET.Sdk.Web", "<TargetFramework>net6.0</TargetFramework>",
                               Ref("microsoft.aspnetcore.app.ref", "6.0.0")));
    dir_->WriteFile(
        "proj/Web2/Web2.csproj",
        SdkProject("Microsoft.NET.Sdk.Web", "<TargetFramework>net6.0</TargetFramework>", ""));

    RunOptions options;
    options.Home = home_;
    options.Env["DOTNET_ROOT"] = dir_->Sub("no-dotnet");
    options.Env["XDG_DATA_HOME"] = dir_->Sub("xdg");
    options.Env["NUGET_PACKAGES"] = std::nullopt;
    options.Args = {"inspect",        "--dir",  proj_, "--output-file", dir_->Sub("out.json"),
                    "--build-system", "MSBUILD"};
    result_ = new RunResult(RunProgram(options));
    output_ = new Json(Json::parse(ReadFile(dir_->Sub("out.json")), nullptr, false));
  }

  static void TearDownTestSuite() {
    delete output_;
    delete result_;
    delete feed3_;
    delete feed2_;
    delete feed1_;
    delete dir_;
  }

  const Json& Module(const std::string& rel) {
    const Json& modules = (*output_)["Modules"];
    const std::string path = proj_ + "/" + rel;
    EXPECT_TRUE(modules.contains(path)) << result_->Out << result_->Err;
    static const Json kNone = Json::object();
    return modules.contains(path) ? modules[path] : kNone;
  }

  static TempDir* dir_;
  static NugetFeed* feed1_;
  static NugetFeed* feed2_;
  static NugetFeed* feed3_;
  static std::string home_;
  static std::string proj_;
  static RunResult* result_;
  static Json* output_;
};

TempDir* MSBuildInspectTest::dir_ = nullptr;
NugetFeed* MSBuildInspectTest::feed1_ = nullptr;
NugetFeed* MSBuildInspectTest::feed2_ = nullptr;
NugetFeed* MSBuildInspectTest::feed3_ = nullptr;
std::string MSBuildInspectTest::home_;
std::string MSBuildInspectTest::proj_;
RunResult* MSBuildInspectTest::result_ = nullptr;
Json* MSBuildInspectTest::output_ = nullptr;

TEST_F(MSBuildInspectTest, EveryProjectIsAModule) {
  ASSERT_EQ(result_->ExitCode, 0) << result_->Out << result_->Err;
  ASSERT_FALSE(output_->is_discarded());
  std::vector<std::string> modules;
  for (const auto& [path, module] : (*output_)["Modules"].items()) modules.push_back(path);
  EXPECT_EQ(modules,
            (std::vector<std::string>{proj_ + "/App/App.csproj", proj_ + "/Cpm/Cpm.csproj",
                                      proj_ + "/Lib/Lib.csproj", proj_ + "/Old/Old.csproj",
                                      proj_ + "/Web1/Web1.csproj", proj_ + "/Web2/Web2.csproj"}));
  const Json& app = Module("App/App.csproj");
  EXPECT_EQ(app["ModuleName"], "App/App");
  EXPECT_EQ(app["ModuleDir"], proj_ + "/App");
  EXPECT_EQ(app["ModuleVersion"], "Unknown");
  EXPECT_EQ(app["Strategy"], "MSBUILD");
}

struct VersionCase {
  std::string Name;
  std::string Version;
  std::string Present;
};

TEST_F(MSBuildInspectTest, ChoosesVersionsAsTheRangesSay) {
  const Json& app = Module("App/App.csproj");
  const std::vector<VersionCase> cases = {
      {"Lib.A", "1.5.0", "PRESENT"},      // lowest version at or above 1.2
      {"Float.Pkg", "1.4.0", "PRESENT"},  // highest 1.* across two feeds
      {"Lib.B", "1.0.0", "PRESENT"},
      {"Missing.Pkg", "1.0.0", "MISSING"},  // no source has it; resolution goes on
      {"Unpacked.Pkg", "1.0.0", "PRESENT"},
      {"Reg.Only", "2.0.0", "PRESENT"},  // a feed with registrations only
      {"Common", "1.1.0", "PRESENT"},    // lowest that all three parents accept
      {"microsoft.netcore.app.ref", "[6.0, 7)", "MISSING"},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Json& dep = Component(app, c.Name);
    EXPECT_EQ(dep["Version"], c.Version);
    EXPECT_EQ(dep["Present"], c.Present);
    EXPECT_EQ(dep["DependencyType"], "NUGET");
    EXPECT_EQ(dep["DependencySource"], "EXTERNAL");
  }
  EXPECT_EQ(Component(app, "Unpacked.Pkg")["Artifacts"],
            Json::array({home_ + "/.nuget/packages/unpacked.pkg/1.0.0/lib/netstandard2.0/"
                                 "Unpacked.Pkg.dll"}));
  EXPECT_EQ(Component(app, "Missing.Pkg")["Artifacts"], nullptr);
  // An exact version found unpacked is optimal: no feed is asked for it.
  EXPECT_FALSE(HasRequestFor(*feed1_, "unpacked.pkg"));
  EXPECT_FALSE(HasRequestFor(*feed2_, "unpacked.pkg"));
  EXPECT_EQ(Component(app, "Float.Pkg")["Artifacts"],
            Json::array({home_ + "/.nuget/packages/float.pkg/1.4.0/lib/net6.0/Float.Pkg.dll"}));
}

TEST_F(MSBuildInspectTest, IncludersAreKeptAtEveryLevel) {
  const Json& app = Module("App/App.csproj");
  // Reached three times at the second level: every parent is kept, each once.
  const Json& common = Component(app, "Common");
  EXPECT_EQ(common["InclusionType"], "TRANSITIVE");
  EXPECT_EQ(Names(common["IncludedBy"]), (std::vector<std::string>{"Lib.A", "Lib.B", "Multi.Pkg"}));
  EXPECT_EQ(Component(app, "Lib.A")["InclusionType"], "DIRECT");
  EXPECT_EQ(Component(app, "Lib.A")["IncludedBy"], Json::array());
  std::vector<std::string> direct = Names(app["Dependencies"]);
  EXPECT_EQ(direct, (std::vector<std::string>{proj_ + "/Lib/Lib.csproj", "Float.Pkg", "Lib.A",
                                              "Lib.B", "Missing.Pkg", "Multi.Pkg", "Reg.Only",
                                              "Unpacked.Pkg", "microsoft.netcore.app.ref"}));
}

TEST_F(MSBuildInspectTest, EveryFeedIsSetUpOncePerRun) {
  // Six projects name the same three feeds: each service index is read once.
  for (NugetFeed* feed : {feed1_, feed2_, feed3_}) {
    EXPECT_EQ(feed->server().CountRequests("/v3/index.json"), 1u) << feed->ServiceIndexUrl();
  }
}

TEST_F(MSBuildInspectTest, ProjectReferenceIsAModuleComponent) {
  const Json& lib_ref = Component(Module("App/App.csproj"), proj_ + "/Lib/Lib.csproj");
  EXPECT_EQ(lib_ref["DependencySource"], "MODULE");
  EXPECT_EQ(lib_ref["ModuleFile"], proj_ + "/Lib/Lib.csproj");
  EXPECT_EQ(lib_ref["InclusionType"], "DIRECT");
  // No reference assembly has been built.
  EXPECT_EQ(lib_ref["Present"], "MISSING");
}

TEST_F(MSBuildInspectTest, MultiTargetingTakesTheFirstKnownFramework) {
  const Json& lib = Module("Lib/Lib.csproj");
  // netstandard2.0 is chosen: its manifest group brings Common, not the net45 group's Old.Dep.
  EXPECT_EQ(Component(lib, "Common")["Version"], "1.0.0");
  EXPECT_EQ(Component(lib, "netstandard.library")["Version"], "[2.0, 3)");
  for (const auto& [id, dep] : lib["Components"].items()) EXPECT_NE(dep["Name"], "Old.Dep");
  EXPECT_EQ(Component(lib, "Multi.Pkg")["Artifacts"],
            Json::array({home_ + "/.nuget/packages/multi.pkg/1.0.0/lib/netstandard2.0/"
                                 "Multi.Pkg.dll"}));
}

TEST_F(MSBuildInspectTest, CentralVersionsAndPackagesConfig) {
  const Json& cpm = Module("Cpm/Cpm.csproj");
  EXPECT_EQ(Component(cpm, "Lib.B")["Version"], "1.0.0");
  EXPECT_EQ(Component(cpm, "Lib.B")["Present"], "PRESENT");
  const Json& old = Module("Old/Old.csproj");
  const Json& pkg = Component(old, "Old.Pkg");
  EXPECT_EQ(pkg["Version"], "1.0.0");
  EXPECT_EQ(pkg["Present"], "PRESENT");
  EXPECT_EQ(pkg["InclusionType"], "DIRECT");
  EXPECT_EQ(pkg["Artifacts"],
            Json::array({home_ + "/.nuget/packages/old.pkg/1.0.0/lib/net45/Old.Pkg.dll"}));
  EXPECT_EQ(Component(old, "microsoft.netframework.referenceassemblies.net472")["Present"],
            "MISSING");
}

TEST_F(MSBuildInspectTest, WebProjectsEachHaveTheirOwnFrameworkPackage) {
  const Json& web1 = Module("Web1/Web1.csproj");
  const Json& web2 = Module("Web2/Web2.csproj");
  const Json& ref1 = Component(web1, "microsoft.aspnetcore.app.ref");
  const Json& ref2 = Component(web2, "microsoft.aspnetcore.app.ref");
  EXPECT_EQ(ref1["Version"], "6.0.5");
  EXPECT_EQ(ref2["Version"], "6.0.5");
  // The first project references the package itself; the second only gets it from its SDK.
  EXPECT_EQ(ref1["InclusionType"], "DIRECT");
  EXPECT_EQ(ref2["InclusionType"], "TRANSITIVE");
  EXPECT_EQ(ref2["IncludedBy"], Json::array());
  EXPECT_EQ(Names(web2["Dependencies"]), std::vector<std::string>{"microsoft.netcore.app.ref"});
  EXPECT_EQ(result_->Out.find("couldn't be identified"), std::string::npos) << result_->Out;
}

// The repositories given with --conf replace the feeds that configuration names.
TEST(MSBuildBlessedFeedsTest, ConfFeedsReplaceConfiguredFeeds) {
  TempDir dir("tw-e2e-blessed-");
  NugetFeed configured, blessed;
  configured.Start();
  blessed.Start();
  configured.AddPackage("Pkg", "1.0.0", Package("Pkg", "1.0.0", {"net6.0"}));
  configured.Publish();
  blessed.AddPackage("Pkg", "2.0.0", Package("Pkg", "2.0.0", {"net6.0"}));
  blessed.Publish();
  dir.WriteFile("proj/NuGet.Config",
                "<configuration><packageSources><clear />"
                "<add key=\"c\" value=\"" +
                    configured.ServiceIndexUrl() + "\" /></packageSources></configuration>");
  dir.WriteFile("proj/P/P.csproj",
                SdkProject("Microsoft.NET.Sdk", "<TargetFramework>net6.0</TargetFramework>",
                           Ref("Pkg", "1.0.0")));
  RunOptions options;
  options.Env["DOTNET_ROOT"] = dir.Sub("no-dotnet");
  options.Env["XDG_DATA_HOME"] = dir.Sub("xdg");
  options.Args = {"inspect",
                  "--dir",
                  dir.Sub("proj"),
                  "--output-file",
                  dir.Sub("out.json"),
                  "--conf",
                  "nuget.repo:" + blessed.ServiceIndexUrl()};
  RunResult result = RunProgram(options);
  ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
  Json output = Json::parse(ReadFile(dir.Sub("out.json")));
  const Json& module = output["Modules"][dir.Sub("proj/P/P.csproj")];
  EXPECT_EQ(Component(module, "Pkg")["Version"], "2.0.0");
  EXPECT_EQ(Component(module, "Pkg")["Present"], "PRESENT");
  EXPECT_TRUE(configured.server().Requests().empty());
}

// Projects with feeds of their own share the packages folder: what one project installs there
// is a source for the projects resolved after it, as it would be in a run of each alone.
TEST(MSBuildSharedPackagesFolderTest, LaterProjectsSeeWhatEarlierOnesInstalled) {
  TempDir dir("tw-e2e-shared-folder-");
  WriteBytes(dir.Sub("feed-a/dup/1.5.0/dup.1.5.0.nupkg"), Package("Dup", "1.5.0", {"net6.0"}));
  WriteBytes(dir.Sub("feed-b/dup/1.2.0/dup.1.2.0.nupkg"), Package("Dup", "1.2.0", {"net6.0"}));
  WriteBytes(dir.Sub("feed-b/gone/1.0.0/gone.1.0.0.nupkg"), Package("Gone", "1.0.0", {"net6.0"}));
  // A and C name feed-a, B names feed-b; resolved in that order. Bare.Pkg has no version and
  // no source offers it: every project that references it is told so.
  for (const auto& [name, feed] : std::vector<std::pair<std::string, std::string>>{
           {"A", "feed-a"}, {"B", "feed-b"}, {"C", "feed-a"}}) {
    dir.WriteFile("proj/" + name + "/NuGet.Config",
                  "<configuration><packageSources><clear /><add key=\"f\" value=\"" +
                      dir.Sub(feed) + "\" /></packageSources></configuration>");
    dir.WriteFile("proj/" + name + "/" + name + ".csproj",
                  SdkProject("Microsoft.NET.Sdk", "<TargetFramework>net6.0</TargetFramework>",
                             Ref("Dup", "[1.0,2.0)") + Ref("Gone", "1.0") + Ref("Bare.Pkg")));
  }
  RunOptions options;
  options.Home = dir.MakeDir("home");
  options.Env["DOTNET_ROOT"] = dir.Sub("no-dotnet");
  options.Env["XDG_DATA_HOME"] = dir.Sub("xdg");
  options.Env["NUGET_PACKAGES"] = std::nullopt;
  options.Args = {"inspect",           "--dir",          dir.Sub("proj"), "--output-file",
                  dir.Sub("out.json"), "--build-system", "MSBUILD"};
  RunResult result = RunProgram(options);
  ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
  Json output = Json::parse(ReadFile(dir.Sub("out.json")));
  const Json& a = output["Modules"][dir.Sub("proj/A/A.csproj")];
  const Json& c = output["Modules"][dir.Sub("proj/C/C.csproj")];
  EXPECT_EQ(Component(a, "Dup")["Version"], "1.5.0");
  EXPECT_EQ(Component(a, "Gone")["Present"], "MISSING");
  // B installed Dup 1.2.0 and Gone 1.0.0 into the packages folder, which C asks first.
  EXPECT_EQ(Component(c, "Dup")["Version"], "1.2.0");
  EXPECT_EQ(Component(c, "Gone")["Version"], "1.0.0");
  EXPECT_EQ(Component(c, "Gone")["Present"], "PRESENT");
  size_t warnings = 0;
  const std::string line = "No version specified for dependency Bare.Pkg";
  for (size_t at = result.Out.find(line); at != std::string::npos;
       at = result.Out.find(line, at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 3u) << result.Out;
}

}  // namespace
