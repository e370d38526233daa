#include "maven/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/environment.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace tw::maven {
namespace {

using tw::testing::HttpServer;
using ::tw::testing::LogCapture;
using tw::testing::TempDir;

std::string Pom(const std::string& group, const std::string& artifact, const std::string& version,
                const std::string& body = "") {
  return "<project><modelVersion>4.0.0</modelVersion><groupId>" + group + "</groupId><artifactId>" +
         artifact + "</artifactId><version>" + version + "</version>" + body + "</project>\n";
}

std::string Dep(const std::string& group, const std::string& artifact, const std::string& version,
                const std::string& extra = "") {
  return "<dependency><groupId>" + group + "</groupId><artifactId>" + artifact +
         "</artifactId><version>" + version + "</version>" + extra + "</dependency>";
}

std::string Deps(const std::string& inner) { return "<dependencies>" + inner + "</dependencies>"; }

// A source tree of three modules, a repository served over HTTP and a home of its own. The
// project's .mvn configuration names the settings file, whose mirror sends every repository to
// the server and whose local repository lies in the temporary directory.
class ResolveMavenDepsTest : public ::testing::Test {
 protected:
  ResolveMavenDepsTest()
      : home_(tw::testing::MachineEnvironment(dir_.Sub("home"))), server_(dir_.MakeDir("repo")) {
    dir_.MakeDir("home");
    server_.Start();
    Artifact("t", "lib", "1.0", "", true);
    Artifact("t", "a", "1.0", Deps(Dep("t", "lib", "1.0")), true);
    Artifact("t", "tj", "1.0", "", false);
    dir_.WriteFile("repo/t/tj/1.0/tj-1.0-tests.jar", tw::testing::TinyZip());

    project_ = dir_.MakeDir("project");
    dir_.WriteFile("project/.mvn/maven.config", "--settings settings.xml -Dlib.version=1.0\n");
    dir_.WriteFile("project/settings.xml",
                   "<settings><localRepository>" + dir_.Sub("cache") +
                       "</localRepository><mirrors><mirror><id>fixture</id><mirrorOf>*</mirrorOf>"
                       "<url>" +
                       server_.url() + "/</url></mirror></mirrors></settings>");
    root_pom_ = dir_.WriteFile("project/pom.xml",
                               Pom("t", "root", "1.0",
                                   "<packaging>pom</packaging><modules><module>core</module>"
                                   "<module>app</module></modules>"));
    core_pom_ = dir_.WriteFile(
        "project/core/pom.xml",
        Pom("t", "core", "1.0", Deps(Dep("t", "a", "1.0") + Dep("t", "missing", "1.0"))));
    sys_jar_ = dir_.WriteFile("project/app/lib/sys.jar", "jar");
    app_pom_ = dir_.WriteFile(
        "project/app/pom.xml",
        Pom("t", "app", "1.0",
            Deps(Dep("t", "core", "1.0") +
                 Dep("t", "tj", "1.0",
                     "<type>test-jar</type><classifier>tests</classifier><scope>test</scope>") +
                 Dep("t", "sys", "1.0",
                     "<scope>system</scope><systemPath>${basedir}/lib/sys.jar</systemPath>"))));
  }

  void Artifact(const std::string& g, const std::string& a, const std::string& v,
                const std::string& body, bool jar) {
    std::string base = "repo/" + g + "/" + a + "/" + v + "/" + a + "-" + v;
    dir_.WriteFile(base + ".pom", Pom(g, a, v, body));
    if (jar) dir_.WriteFile(base + ".jar", tw::testing::TinyZip());
  }

  Result<JavaResolutionResults> Resolve(ResolutionType type, std::vector<std::string> modules = {},
                                        BlessedRepoUrlsMap blessed = {}, std::string module = "",
                                        MavenModuleSet* tree = nullptr) {
    if (modules.empty()) modules = {root_pom_, core_pom_, app_pom_};
    if (module.empty()) module = app_pom_;
    MavenRunParts maven{access_, &pom_cache_};
    const RunContext run{home_, tw::testing::CurlHttp(), blessed, connection_info_, nullptr,
                         &maven};
    return ResolveMavenDeps(run, {module, project_, type, modules, true, tree});
  }

  // "text | includers | module file | artifact file", includers and files by short names.
  std::vector<std::string> Describe(const JavaResolutionResults& results) {
    std::map<std::string, std::string> names{{results.RootModuleID, "ROOT"}};
    for (const MavenDependency& d : results.Dependencies) names[d.Id] = d.Coordinates.ArtifactId;
    std::vector<std::string> out;
    for (const MavenDependency& d : results.Dependencies) {
      std::string line = d.String() + " |";
      for (const std::string& includer : d.IncludedBy) {
        line += " " + (names.count(includer) ? names[includer] : includer);
      }
      line += " | " + (d.IsModuleRef ? d.ModuleFilename.substr(dir_.path().size()) : "-");
      line += " | " + (d.ArtifactPath.empty() ? "-" : d.ArtifactPath.substr(dir_.path().size()));
      out.push_back(line);
    }
    return out;
  }

  TempDir dir_;
  tw::testing::FakeEnvironment home_;
  HttpServer server_;
  CachingRepositoryAccessFactory access_;
  PomCache pom_cache_;
  std::shared_ptr<net::DownloaderConnectionInfo> connection_info_ =
      net::NewDownloaderConnectionInfo();
  std::string project_, root_pom_, core_pom_, app_pom_, sys_jar_;
};

TEST_F(ResolveMavenDepsTest, FullResolutionThenFromTheCache) {
  LogCapture capture;
  auto results = Resolve(ResolutionType::kFullResolution);
  std::string log = capture.Finish();
  ASSERT_TRUE(results.ok()) << results.error().Text();
  EXPECT_EQ(results->Coordinates.String(), "t:app:jar:1.0");
  EXPECT_EQ(results->RootModuleID.size(), 36u);
  EXPECT_EQ(results->ConnectionInfo, connection_info_);
  EXPECT_EQ(Describe(*results),
            (std::vector<std::string>{
                "t:core:jar:1.0:compile | ROOT | /project/core/pom.xml | -",
                "t:tj:test-jar:tests:1.0:test | ROOT | - | /cache/t/tj/1.0/tj-1.0-tests.jar",
                "t:sys:jar:1.0:system | ROOT | - | /project/app/lib/sys.jar",
                "t:a:jar:1.0:compile | core | - | /cache/t/a/1.0/a-1.0.jar",
                "t:missing:jar:1.0:compile | core | - | -",
                "t:lib:jar:1.0:compile | a | - | /cache/t/lib/1.0/lib-1.0.jar",
            }));
  EXPECT_NE(log.find("[INFO] Identified 6 dependencies.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[INFO] Missing MavenDependency \"t:missing:jar:1.0:compile\".\n"),
            std::string::npos);
  EXPECT_NE(log.find("[INFO] \n[INFO] Dependency Download Summary:\n[INFO]     PROJECT: 1\n"
                     "[INFO]     LOCAL CACHE: 1\n[INFO]     DOWNLOADED: 3\n[INFO]     MISSING: 1\n"
                     "[INFO]     FILE SYSTEM: 0\n[INFO] \n"),
            std::string::npos)
      << log;

  // A second module resolution of the run finds everything in the local cache.
  server_.ClearRequests();
  LogCapture again;
  auto cached = Resolve(ResolutionType::kFullResolution);
  log = again.Finish();
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(Describe(*cached), Describe(*results));
  EXPECT_NE(log.find("LOCAL CACHE: 4\n"), std::string::npos) << log;
  for (const auto& request : server_.Requests()) {
    EXPECT_NE(request.Path.find("missing"), std::string::npos) << request.Path;
  }
}

TEST_F(ResolveMavenDepsTest, SkipBinaryDownloadsListsTheSameDependencies) {
  auto results = Resolve(ResolutionType::kSkipBinaryDownloads);
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(Describe(*results), (std::vector<std::string>{
                                    "t:core:jar:1.0:compile | ROOT | /project/core/pom.xml | -",
                                    "t:tj:test-jar:tests:1.0:test | ROOT | - | -",
                                    "t:sys:jar:1.0:system | ROOT | - | /project/app/lib/sys.jar",
                                    "t:a:jar:1.0:compile | core | - | -",
                                    "t:missing:jar:1.0:compile | core | - | -",
                                    "t:lib:jar:1.0:compile | a | - | -",
                                }));
  EXPECT_TRUE(results->AggregatedModules.empty());
  EXPECT_EQ(server_.CountRequests("/t/lib/1.0/lib-1.0.jar"), 0u);
}

TEST_F(ResolveMavenDepsTest, DirectDependenciesOnly) {
  auto results = Resolve(ResolutionType::kDirectDependenciesOnly);
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(Describe(*results), (std::vector<std::string>{
                                    "t:core:jar:1.0:compile | | /project/core/pom.xml | -",
                                    "t:tj:test-jar:tests:1.0:test | | - | -",
                                    "t:sys:jar:1.0:system | | - | -",
                                }));
  EXPECT_TRUE(server_.Requests().empty());
}

// app depends on t:core:1.0. Of two module files of that artifact and version the later one
// stands for it; a file of another version of the artifact (a test project, say) does not.
TEST_F(ResolveMavenDepsTest, TheLaterModuleWithTheSameCoordinatesWins) {
  std::string broken = dir_.WriteFile("project/broken/pom.xml", "<project><oops></project>");
  for (const auto& [version, winner] :
       std::vector<std::pair<std::string, std::string>>{{"1.0", "twin"}, {"2.0", "core"}}) {
    std::string twin =
        dir_.WriteFile("project/twin" + version + "/pom.xml", Pom("t", "core", version));
    auto results =
        Resolve(ResolutionType::kSkipBinaryDownloads, {core_pom_, broken, twin, app_pom_});
    ASSERT_TRUE(results.ok());
    ASSERT_FALSE(results->Dependencies.empty());
    EXPECT_EQ(results->Dependencies[0].ModuleFilename, winner == "twin" ? twin : core_pom_)
        << version;
  }
}

TEST_F(ResolveMavenDepsTest, TheTreeIsBuiltOncePerRun) {
  auto alone = Resolve(ResolutionType::kSkipBinaryDownloads);
  ASSERT_TRUE(alone.ok());
  std::string broken = dir_.WriteFile("project/broken/pom.xml", "<project><oops></project>");
  const std::vector<std::string> modules{root_pom_, core_pom_, broken, app_pom_};
  MavenModuleSet tree;
  for (const std::string& module : modules) {
    auto results = Resolve(ResolutionType::kSkipBinaryDownloads, modules, {}, module, &tree);
    if (module == broken) {
      ASSERT_FALSE(results.ok());
      EXPECT_EQ(results.error().Text().rfind(
                    "ResolveMavenDeps: error building project for target pom.xml: BuildProject: "
                    "failed to build project for pom file '" +
                        broken + "'",
                    0),
                0u)
          << results.error().Text();
      continue;
    }
    ASSERT_TRUE(results.ok()) << results.error().Text();
    if (module == app_pom_) {
      EXPECT_EQ(Describe(*results), Describe(*alone));
    }
  }
  // Four module files, each built (or found broken) once for the four resolutions.
  EXPECT_EQ(tree.Builds, 4);
  EXPECT_EQ(tree.InOrder.size(), 3u);
}

TEST_F(ResolveMavenDepsTest, AModuleSharingCoordinatesStandsForThemInItsOwnResolution) {
  // core and twin are both t:core:1.0; app2 depends on t:core and core on app2.
  std::string twin = dir_.WriteFile("project/twin/pom.xml", Pom("t", "core", "1.0"));
  std::string core = dir_.WriteFile("project/core2/pom.xml",
                                    Pom("t", "core", "1.0", Deps(Dep("t", "app2", "1.0"))));
  std::string app2 = dir_.WriteFile("project/app2/pom.xml",
                                    Pom("t", "app2", "1.0", Deps(Dep("t", "core", "1.0"))));
  const std::vector<std::string> modules{core, app2, twin};
  auto module_of = [](const JavaResolutionResults& results, const std::string& artifact) {
    for (const MavenDependency& d : results.Dependencies) {
      if (d.Coordinates.ArtifactId == artifact) return d.ModuleFilename;
    }
    return std::string("none");
  };
  MavenModuleSet tree;
  auto of_twin = Resolve(ResolutionType::kSkipBinaryDownloads, modules, {}, twin, &tree);
  auto of_app2 = Resolve(ResolutionType::kSkipBinaryDownloads, modules, {}, app2, &tree);
  auto of_core = Resolve(ResolutionType::kSkipBinaryDownloads, modules, {}, core, &tree);
  ASSERT_TRUE(of_twin.ok() && of_app2.ok() && of_core.ok());
  EXPECT_EQ(module_of(*of_app2, "core"), twin);
  EXPECT_EQ(module_of(*of_core, "app2"), app2);
  EXPECT_EQ(module_of(*of_core, "core"), core);
  EXPECT_EQ(tree.Builds, 3);
  // The shared models stay as the set made them.
  EXPECT_EQ(tree.Models.at(app2)->Dependencies[0]->ProjectDependencyFilePath, twin);
}

TEST_F(ResolveMavenDepsTest, UnreadableRootFails) {
  MavenRunParts maven{access_, &pom_cache_};
  const RunContext run{home_, tw::testing::CurlHttp(), {}, connection_info_, nullptr, &maven};
  auto results = ResolveMavenDeps(
      run, {dir_.Sub("project/nope.xml"), project_, ResolutionType::kFullResolution, {}, true});
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error().Text().rfind(
                "ResolveMavenDeps: error building project for target pom.xml: BuildProject: "
                "failed to build project for pom file '" +
                    dir_.Sub("project/nope.xml") + "'",
                0),
            0u)
      << results.error().Text();
}

TEST_F(ResolveMavenDepsTest, UnreachableRepositoryLeavesEverythingMissing) {
  server_.Stop();
  auto results = Resolve(ResolutionType::kFullResolution);
  ASSERT_TRUE(results.ok());
  std::vector<std::string> described = Describe(*results);
  // Without POMs nothing below the first level of external dependencies is known.
  ASSERT_EQ(described.size(), 5u);
  EXPECT_EQ(described[3], "t:a:jar:1.0:compile | core | - | -");
  EXPECT_EQ(described[1], "t:tj:test-jar:tests:1.0:test | ROOT | - | -");
  // The server was given up after three failures.
  EXPECT_EQ(connection_info_->ConnectionFailures.begin()->second.size(), 3u);
}

TEST_F(ResolveMavenDepsTest, BlessedRepositoriesReplaceTheMirror) {
  HttpServer blessed(dir_.Sub("repo"));
  blessed.Start();
  server_.Stop();
  auto results =
      Resolve(ResolutionType::kFullResolution, {},
              {{BuildSystem::kMaven, {blessed.url() + "/"}}, {BuildSystem::kGradle, {"x"}}});
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(Describe(*results).back(),
            "t:lib:jar:1.0:compile | a | - | /cache/t/lib/1.0/lib-1.0.jar");
  EXPECT_GT(blessed.CountRequests("/t/lib/1.0/lib-1.0.jar"), 0u);
  blessed.Stop();
}

TEST(MavenResultModel, TextForms) {
  struct Case {
    MavenCoordinates Coordinates;
    std::string Scope;
    std::string Text;
  };
  for (const Case& c : std::vector<Case>{
           {{"g", "a", "1", "", ""}, "", "g:a:jar:1"},
           {{"g", "a", "1", "", ""}, "test", "g:a:jar:1:test"},
           {{"g", "a", "1", "test-jar", "tests"}, "test", "g:a:test-jar:tests:1:test"},
           {{"g", "a", "1", "zip", ""}, "compile", "g:a:zip:1:compile"},
       }) {
    MavenDependency d;
    d.Coordinates = c.Coordinates;
    d.Scope = c.Scope;
    EXPECT_EQ(d.String(), c.Text);
  }
}

TEST(MavenResultModel, JavaDependencyToMavenDependency) {
  EXPECT_FALSE(JavaDependencyToMavenDependency(nullptr, "root").has_value());
  JavaDependency d;
  d.IncludedBy = {"DIRECT", "other", "DIRECT"};
  d.Scope = "runtime";
  d.Type = "PROJECT";
  d.ProjectDependencyFilePath = "/src/m/pom.xml";
  d.ResolvedPath = "/cache/x.jar";
  d.ShadedBy = "s";
  auto converted = JavaDependencyToMavenDependency(&d, "root");
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(converted->Coordinates.String(), "::jar:");
  EXPECT_EQ(converted->IncludedBy, (std::vector<std::string>{"root", "other", "root"}));
  EXPECT_EQ(converted->Id, d.Uuid());
  EXPECT_TRUE(converted->IsModuleRef);
  EXPECT_EQ(converted->ModuleFilename, "/src/m/pom.xml");
  EXPECT_EQ(converted->ArtifactPath, "/cache/x.jar");
  EXPECT_EQ(converted->ShadedBy, "s");
  EXPECT_EQ(converted->Scope, "runtime");
}

TEST(MavenSettingsForResolution, ReadFromTheProjectConfiguration) {
  TempDir dir;
  tw::testing::FakeEnvironment home = tw::testing::MachineEnvironment(dir.Sub("home"));
  dir.WriteFile("project/.mvn/maven.config", "--settings s.xml -Dk=v");
  dir.WriteFile("project/s.xml",
                "<settings><localRepository>/cache</localRepository>"
                "<proxies><proxy><id>p</id><host>proxy.example</host></proxy></proxies>"
                "<mirrors><mirror><id>m</id><mirrorOf>*</mirrorOf><url>\n  http://m.example/ \n"
                "</url></mirror></mirrors><profiles><profile><repositories><repository>"
                "<id> r </id><url> http://r.example/ </url></repository></repositories>"
                "</profile></profiles></settings>");
  SettingsInfo settings = LoadMavenSettings(home, dir.Sub("project"));
  EXPECT_EQ(settings.LocalMavenCache, "/cache");
  EXPECT_EQ(settings.JvmProperties, (std::map<std::string, std::string>{{"k", "v"}}));
  ASSERT_EQ(settings.Mirrors.size(), 1u);
  EXPECT_EQ(settings.Mirrors[0].Url, "http://m.example/");
  EXPECT_EQ(settings.Mirrors[0].MirrorOf, "*");
  ASSERT_EQ(settings.Repositories.size(), 1u);
  EXPECT_EQ(settings.Repositories[0].Id, "r");
  EXPECT_EQ(settings.Repositories[0].Url, "http://r.example/");
  ASSERT_EQ(settings.Proxies.size(), 1u);
  EXPECT_TRUE(settings.Proxies[0].Active);
  EXPECT_EQ(settings.Proxies[0].Port, 8080);
}

// What real Maven resolves, case by case. Each case of tests/fixtures/maven-fidelity holds a
// repository (repo/), a project (project/) and maven-dependency-list.txt: the list that
// `mvn -B -q dependency:list` (Maven 3.8.7) printed for that project with that repository as a
// file:// repository, recorded by run-maven.sh in the same directory. Here the repository is
// served over HTTP and the module is resolved without binaries; the artifacts and scopes must be
// Maven's, one for one.
class MavenFidelityTest : public ::testing::TestWithParam<std::string> {
 protected:
  MavenFidelityTest() : home_(tw::testing::MachineEnvironment(dir_.Sub("home"))) {}

  static std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  TempDir dir_;
  tw::testing::FakeEnvironment home_;
  PomCache pom_cache_;
};

TEST_P(MavenFidelityTest, ResolvesWhatMavenResolves) {
  namespace fs = std::filesystem;
  const std::string source =
      std::string(TW_SOURCE_DIR) + "/tests/fixtures/maven-fidelity/" + GetParam();
  fs::copy(source, dir_.path(), fs::copy_options::recursive);
  dir_.MakeDir("home");
  HttpServer server(dir_.Sub("repo"));
  server.Start();
  const std::string project = dir_.Sub("project");
  std::string config;
  {
    std::ifstream in(project + "/.mvn/maven.config");
    std::getline(in, config);
  }
  dir_.WriteFile("project/.mvn/maven.config", config + " --settings settings.xml\n");
  dir_.WriteFile("project/settings.xml",
                 "<settings><localRepository>" + dir_.Sub("cache") +
                     "</localRepository><mirrors><mirror><id>fixture</id><mirrorOf>*</mirrorOf>"
                     "<url>" +
                     server.url() + "/</url></mirror></mirrors></settings>");
  const std::string pom = project + "/pom.xml";
  CachingRepositoryAccessFactory access;
  MavenRunParts maven{access, &pom_cache_};
  const RunContext run{
      home_, tw::testing::CurlHttp(), {}, net::NewDownloaderConnectionInfo(), nullptr, &maven};
  Result<JavaResolutionResults> results =
      ResolveMavenDeps(run, {pom, project, ResolutionType::kSkipBinaryDownloads, {pom}, false});
  server.Stop();
  ASSERT_TRUE(results.ok()) << results.error().Text();
  std::vector<std::string> ours;
  for (const MavenDependency& d : results->Dependencies) ours.push_back(d.String());
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, ReadLines(dir_.Sub("maven-dependency-list.txt")));
}

INSTANTIATE_TEST_SUITE_P(Cases, MavenFidelityTest,
                         ::testing::Values("scopes", "management-scope", "bom-imports",
                                           "relocations", "profiles", "classifiers",
                                           "widened-scopes", "relocation-management",
                                           "managed-exclusions"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// Trees of tests/fixtures/maven-cases, each scanned whole as the Maven strategy scans it, with
// the list real Maven (3.8.7, `mvn dependency:list`) printed for every module that has one
// (mvn-dependency-list.txt beside its pom.xml). A tree that needs a repository carries it as a
// file repository its POMs name; the home's settings send Central to an empty local server, so
// that nothing leaves the machine. Each module's dependencies must be Maven's, one for one.
class MavenCasesTest : public ::testing::TestWithParam<std::string> {
 protected:
  MavenCasesTest() : home_(tw::testing::MachineEnvironment(dir_.Sub("home"))) {}

  // The artifacts of a dependency:list output ("none" when there are none), sorted.
  static std::vector<std::string> MavenList(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("   ", 0) != 0) continue;
      line = line.substr(line.find_first_not_of(' '));
      if (line != "none") lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  TempDir dir_;
  tw::testing::FakeEnvironment home_;
  PomCache pom_cache_;
};

TEST_P(MavenCasesTest, EveryModuleResolvesWhatMavenResolves) {
  namespace fs = std::filesystem;
  const std::string tree = dir_.Sub("tree");
  fs::copy(std::string(TW_SOURCE_DIR) + "/tests/fixtures/maven-cases/" + GetParam(), tree,
           fs::copy_options::recursive);
  HttpServer central(dir_.MakeDir("empty"));
  central.Start();
  dir_.WriteFile("home/.m2/settings.xml",
                 "<settings><mirrors><mirror><id>here</id><mirrorOf>central</mirrorOf><url>" +
                     central.url() + "/</url></mirror></mirrors></settings>");
  std::vector<std::string> poms;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (entry.path().filename() == "pom.xml") poms.push_back(entry.path().string());
  }
  std::sort(poms.begin(), poms.end());
  CachingRepositoryAccessFactory access;
  MavenRunParts maven{access, &pom_cache_};
  const RunContext run{
      home_, tw::testing::CurlHttp(), {}, net::NewDownloaderConnectionInfo(), nullptr, &maven};
  MavenModuleSet modules;
  int compared = 0;
  for (const std::string& pom : poms) {
    const std::string listing = PathDir(pom) + "/mvn-dependency-list.txt";
    if (!fs::exists(listing)) continue;
    ++compared;
    Result<JavaResolutionResults> results = ResolveMavenDeps(
        run, {pom, tree, ResolutionType::kSkipBinaryDownloads, poms, true, &modules});
    ASSERT_TRUE(results.ok()) << results.error().Text();
    std::vector<std::string> ours;
    for (const MavenDependency& d : results->Dependencies) ours.push_back(d.String());
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, MavenList(listing)) << pom.substr(tree.size());
  }
  central.Stop();
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Trees, MavenCasesTest,
                         ::testing::Values("revision-project-version",
                                           "revision-project-version-direct",
                                           "module-of-another-version", "revision-bom-import",
                                           "revision-from-maven-config"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace tw::maven
