#include "gradle/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gradle/project_builder.h"
#include "maven/repository_access.h"
#include "support/environment.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace tw::gradle {
namespace {

using maven::JavaResolutionResults;
using maven::MavenDependency;
using maven::MavenRepositoryMirror;
using maven::MavenRepositoryProxy;
using tw::testing::HttpServer;
using ::tw::testing::LogCapture;
using tw::testing::TempDir;

std::string Pom(const std::string& group, const std::string& artifact, const std::string& version,
                const std::string& dependencies = "") {
  std::string deps;
  if (!dependencies.empty()) deps = "<dependencies>" + dependencies + "</dependencies>";
  return "<project><modelVersion>4.0.0</modelVersion><groupId>" + group + "</groupId><artifactId>" +
         artifact + "</artifactId><version>" + version + "</version>" + deps + "</project>\n";
}

std::string Dep(const std::string& group, const std::string& artifact, const std::string& version) {
  return "<dependency><groupId>" + group + "</groupId><artifactId>" + artifact +
         "</artifactId><version>" + version + "</version></dependency>";
}

// What the driver handed the repository access layer, call by call.
struct AccessCall {
  std::vector<maven::JavaRepository> Repositories;
  std::vector<MavenRepositoryMirror> Mirrors;
  std::vector<MavenRepositoryProxy> Proxies;
  std::string Cache;
  std::vector<std::string> Blessed;
};

// Records what the driver asks of the repository access layer and makes the real one.
class RecordingAccess : public maven::CachingRepositoryAccessFactory {
 public:
  explicit RecordingAccess(std::vector<AccessCall>* calls) : calls_(calls) {}
  std::shared_ptr<maven::RepositoryAccess> Make(
      std::shared_ptr<net::Downloader> downloader,
      std::optional<std::vector<maven::JavaRepository>> repositories,
      const std::vector<MavenRepositoryMirror>& mirrors,
      const std::vector<MavenRepositoryProxy>& proxies, const std::string& cache,
      const std::vector<std::string>& blessed) override {
    calls_->push_back(AccessCall{repositories.value_or(std::vector<maven::JavaRepository>{}),
                                 mirrors, proxies, cache, blessed});
    return CachingRepositoryAccessFactory::Make(std::move(downloader), std::move(repositories),
                                                mirrors, proxies, cache, blessed);
  }

 private:
  std::vector<AccessCall>* calls_;
};

// A Gradle build of two modules (app depends on project ':core'), a Maven repository served over
// HTTP, and a .mvn configuration naming a settings file. The settings file names the local cache
// inside the temporary directory, a repository on the server, and a mirror and a proxy that
// lead nowhere: a Gradle module must be resolved without them.
class ResolveGradleDepsTest : public ::testing::Test {
 protected:
  ResolveGradleDepsTest()
      : home_(tw::testing::MachineEnvironment(dir_.Sub("home"))), server_(dir_.MakeDir("repo")) {
    dir_.MakeDir("home");
    home_.Vars["GRADLE_USER_HOME"] = std::nullopt;
    server_.Start();
    Artifact("t", "a", "1.0", Dep("t", "dep", "1.0"));
    Artifact("t", "b", "1.0");
    Artifact("t", "dep", "1.0");
    Artifact("t", "lib", "1.0");

    project_ = dir_.MakeDir("project");
    dir_.WriteFile("project/.mvn/maven.config", "--settings settings.xml\n");
    dir_.WriteFile(
        "project/settings.xml",
        "<settings><localRepository>" + dir_.Sub("cache") +
            "</localRepository>"
            "<mirrors><mirror><id>dead</id><mirrorOf>*</mirrorOf>"
            "<url>http://127.0.0.1:1/</url></mirror></mirrors>"
            "<proxies><proxy><id>dead</id><active>true</active><protocol>http</protocol>"
            "<host>127.0.0.1</host><port>1</port></proxy></proxies>"
            "<profiles><profile><id>p</id><repositories><repository><id>settings-repo</id>"
            "<name>Settings repository</name><url>" +
            server_.url() + "/</url></repository></repositories></profile></profiles></settings>");
    settings_ = dir_.WriteFile("project/settings.gradle", "include ':core', ':app'\n");
    // A tab, not a blank, before the quoted URL: a quoted text with two colons after a blank is
    // taken for a dependency in string notation.
    const std::string repositories =
        "repositories {\n  maven { url\t'" + server_.url() + "/' }\n}\n";
    app_ = dir_.WriteFile("project/app/build.gradle", repositories +
                                                          "dependencies {\n"
                                                          "  implementation project(':core')\n"
                                                          "  implementation 't:a:1.0'\n"
                                                          "  testImplementation 't:b:1.0'\n"
                                                          "}\n");
    core_ = dir_.WriteFile("project/core/build.gradle",
                           repositories + "dependencies {\n  implementation 't:lib:1.0'\n}\n");
  }

  void Artifact(const std::string& g, const std::string& a, const std::string& v,
                const std::string& dependencies = "") {
    std::string base = "repo/" + g + "/" + a + "/" + v + "/" + a + "-" + v;
    dir_.WriteFile(base + ".pom", Pom(g, a, v, dependencies));
    dir_.WriteFile(base + ".jar", tw::testing::TinyZip());
  }

  Result<JavaResolutionResults> Resolve(ResolutionType type, const std::string& script = "",
                                        const BlessedRepoUrlsMap& blessed = {},
                                        const std::string& cache_location = "") {
    maven::MavenRunParts maven{access_, &pom_cache_};
    const RunContext run{home_, tw::testing::CurlHttp(), blessed, connection_info_, nullptr,
                         &maven};
    return ResolveGradleDeps(
        run, {script.empty() ? app_ : script, project_, type, true, cache_location, nullptr});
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

  static std::vector<std::string> Ids(const std::vector<maven::JavaRepository>& repositories) {
    std::vector<std::string> out;
    for (const auto& r : repositories) out.push_back(r.Id + " " + r.Url);
    return out;
  }

  TempDir dir_;
  tw::testing::FakeEnvironment home_;
  std::vector<AccessCall> calls_;
  RecordingAccess access_{&calls_};
  HttpServer server_;
  maven::PomCache pom_cache_;
  std::shared_ptr<net::DownloaderConnectionInfo> connection_info_ =
      net::NewDownloaderConnectionInfo();
  std::string project_, settings_, app_, core_;
};

// Dynamic versions take the highest matching version of the metadata (not its <release>);
// versions that stay unsettled are reported with the module, the dependency and the text.
TEST_F(ResolveGradleDepsTest, DynamicVersionsAndUnsettledVersions) {
  for (const char* v : {"1.2.9", "1.2.10", "1.3.0", "2.0.0-rc1"}) Artifact("d", "x", v);
  dir_.WriteFile("repo/d/x/maven-metadata.xml",
                 "<metadata><groupId>d</groupId><artifactId>x</artifactId><versioning>"
                 "<release>2.0.0-rc1</release><versions><version>1.2.9</version>"
                 "<version>1.3.0</version><version>1.2.10</version><version>2.0.0-rc1</version>"
                 "</versions></versioning></metadata>");
  const std::string script = dir_.WriteFile(
      "project/dyn/build.gradle",
      "repositories {\n  maven { url\t'" + server_.url() +
          "/' }\n}\n"
          "dependencies {\n  implementation 'd:x:1.2.+'\n  testImplementation 'd:x:[1.0,2.0)'\n"
          "  runtimeOnly \"t:a:$nowhere\"\n  api 'd:x:3.+'\n}\n");
  LogCapture capture;
  auto results = Resolve(ResolutionType::kSkipBinaryDownloads, script);
  std::string log = capture.Finish();
  ASSERT_TRUE(results.ok()) << results.error().Text();
  std::vector<std::string> texts;
  for (const MavenDependency& d : results->Dependencies) {
    if (d.IncludedBy.size() == 1 && d.IncludedBy[0] == results->RootModuleID) {
      texts.push_back(d.String());
    }
  }
  ASSERT_FALSE(texts.empty());
  // On the main classpath 1.2.+ settles to 1.2.10 (3.+ matches nothing); the test classpath
  // adds [1.0,2.0), which settles to 1.3.0, the highest there.
  EXPECT_EQ(texts.front(), "d:x:jar:1.2.10:compile");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "d:x:jar:1.3.0:test"), texts.end());
  EXPECT_NE(log.find("[DEBUG] Dynamic version \"[1.0,2.0)\" of d:x resolved to 1.3.0\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[WARN] Module \"" + script +
                     "\": couldn't evaluate the version \"$nowhere\" of dependency t:a; the "
                     "latest version in the repositories is used\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[WARN] Module \"" + script +
                     "\": no version in the repositories matches \"3.+\" of dependency d:x; the "
                     "latest version in the repositories is used\n"),
            std::string::npos)
      << log;
}

TEST_F(ResolveGradleDepsTest, ProjectDependencyBringsInTheOtherModulesDependencies) {
  LogCapture capture;
  auto results = Resolve(ResolutionType::kFullResolution);
  std::string log = capture.Finish();
  ASSERT_TRUE(results.ok()) << results.error().Text();

  auto model = GradleProjectBuilder(home_, project_).BuildProject(app_);
  ASSERT_TRUE(model.ok());
  EXPECT_EQ(results->RootModuleID, model->Uuid());
  EXPECT_EQ(results->ConnectionInfo, connection_info_);
  EXPECT_EQ(results->Coordinates.String(), "::jar:");
  EXPECT_TRUE(results->AggregatedModules.empty());
  EXPECT_EQ(Describe(*results),
            (std::vector<std::string>{
                "module-core:module-core:jar::compile | ROOT | /project/core/build.gradle | -",
                "t:a:jar:1.0:compile | ROOT | - | /cache/t/a/1.0/a-1.0.jar",
                "t:b:jar:1.0:test | ROOT | - | /cache/t/b/1.0/b-1.0.jar",
                "t:lib:jar:1.0:runtime | module-core | - | /cache/t/lib/1.0/lib-1.0.jar",
                "t:dep:jar:1.0:compile | a | - | /cache/t/dep/1.0/dep-1.0.jar",
            }));
  EXPECT_NE(log.find("[INFO] Identified 5 dependencies.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[INFO] \n[INFO] Dependency Download Summary:\n[INFO]     PROJECT: 1\n"
                     "[INFO]     LOCAL CACHE: 0\n[INFO]     DOWNLOADED: 4\n[INFO]     MISSING: 0\n"
                     "[INFO]     FILE SYSTEM: 0\n[INFO] \n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[DEBUG] deps: [t:a:jar:1.0 t:b:jar:1.0 module-core:module-core:jar:], "
                     "reps: [{customMavenRepo-0 Gradle Maven Repo 0 " +
                     server_.url() + "/} "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Using provided maven cache"), std::string::npos);

  // The settings' mirror and proxy were dropped; the settings' repository and the local cache
  // come after the module's own repositories.
  ASSERT_FALSE(calls_.empty());
  EXPECT_TRUE(calls_[0].Mirrors.empty());
  EXPECT_TRUE(calls_[0].Proxies.empty());
  EXPECT_EQ(calls_[0].Cache, dir_.Sub("cache"));
  ASSERT_GE(calls_[0].Repositories.size(), 2u);
  auto ids = Ids(calls_[0].Repositories);
  EXPECT_EQ(ids[ids.size() - 2], "settings-repo " + server_.url() + "/");
  EXPECT_EQ(ids.back(), "builtIn-mavenLocal file://" + dir_.Sub("cache") + "/");
}

// gradleApi() gives every module the same built-in record (the Gradle API alone: Gradle's test
// kit is gradleTestKit()'s), and a POM of the cache is shared too: each module's resolution
// starts from records of its own, so every module lists the dependency once, included by the
// module alone (it used to be 2, 4, 6 entries for three modules).
TEST_F(ResolveGradleDepsTest, ModulesSharingBuiltInAndCachedRecordsListThemOnce) {
  const std::string body = "repositories {\n  maven { url\t'" + server_.url() +
                           "/' }\n}\ndependencies {\n  implementation gradleApi()\n"
                           "  implementation 't:a:1.0'\n}\n";
  dir_.WriteFile("project/app/build.gradle", body);
  dir_.WriteFile("project/core/build.gradle", body);
  const std::string tools = dir_.WriteFile("project/tools/build.gradle", body);
  dir_.WriteFile("project/settings.gradle", "include ':core', ':app', ':tools'\n");
  for (const std::string& script : {core_, app_, tools, core_}) {
    SCOPED_TRACE(script);
    auto results = Resolve(ResolutionType::kSkipBinaryDownloads, script);
    ASSERT_TRUE(results.ok()) << results.error().Text();
    std::vector<std::string> lines = Describe(*results);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "org.gradle:gradle-core-api:jar::compile | ROOT | - | -",
                         "t:a:jar:1.0:compile | ROOT | - | -",
                         "t:dep:jar:1.0:compile | a | - | -",
                     }));
  }
}

TEST_F(ResolveGradleDepsTest, BuildLogicThatDeclaresWithoutEndFailsItsModule) {
  const std::string script =
      dir_.WriteFile("project/loop/build.gradle",
                     "dependencies {\n  (1..10005).each { implementation \"g:a$it:1.0\" }\n}\n");
  auto results = Resolve(ResolutionType::kSkipBinaryDownloads, script);
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error().Text(), "ResolveGradleDeps: the build logic of \"" + script +
                                        "\" declares more than 10000 dependencies");
}

TEST_F(ResolveGradleDepsTest, DirectDependenciesOnlyListsTheProjectDependency) {
  auto results = Resolve(ResolutionType::kDirectDependenciesOnly);
  ASSERT_TRUE(results.ok()) << results.error().Text();
  EXPECT_EQ(Describe(*results),
            (std::vector<std::string>{
                "module-core:module-core:jar: | | /project/core/build.gradle | -",
            }));
  EXPECT_TRUE(results->Dependencies[0].IsModuleRef);
  EXPECT_EQ(results->ConnectionInfo, connection_info_);
  EXPECT_EQ(results->RootModuleID.size(), 36u);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ResolveGradleDepsTest, SkipBinaryDownloadsFetchesNoArtifactFiles) {
  LogCapture capture;
  auto results = Resolve(ResolutionType::kSkipBinaryDownloads);
  std::string log = capture.Finish();
  ASSERT_TRUE(results.ok()) << results.error().Text();
  EXPECT_EQ(Describe(*results),
            (std::vector<std::string>{
                "module-core:module-core:jar::compile | ROOT | /project/core/build.gradle | -",
                "t:a:jar:1.0:compile | ROOT | - | -",
                "t:b:jar:1.0:test | ROOT | - | -",
                "t:lib:jar:1.0:runtime | module-core | - | -",
                "t:dep:jar:1.0:compile | a | - | -",
            }));
  EXPECT_NE(log.find("[INFO] Identified 5 dependencies.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Dependency Download Summary"), std::string::npos) << log;
  for (const auto& request : server_.Requests()) {
    EXPECT_EQ(request.Path.find(".jar"), std::string::npos) << request.Path;
  }
  EXPECT_EQ(server_.CountRequests("/t/lib/1.0/lib-1.0.pom"), 1u);
}

// A module that declares no repository is resolved against the central repository, then the
// settings' repositories, then the local cache. The blessed URL of Gradle stands in for every
// remote repository, so nothing leaves the machine.
TEST_F(ResolveGradleDepsTest, NoRepositoryDeclarationsUseCentralSettingsAndLocalCache) {
  std::string lone =
      dir_.WriteFile("project/lone/lone.gradle", "dependencies { implementation 't:lib:1.0' }\n");
  std::string cache = dir_.Sub("given-cache");
  LogCapture capture;
  auto results = Resolve(ResolutionType::kFullResolution, lone,
                         {{BuildSystem::kGradle, {server_.url() + "/"}},
                          {BuildSystem::kMaven, {"http://127.0.0.1:1/"}}},
                         cache);
  std::string log = capture.Finish();
  ASSERT_TRUE(results.ok()) << results.error().Text();
  EXPECT_EQ(Describe(*results),
            (std::vector<std::string>{
                "t:lib:jar:1.0:compile | ROOT | - | /given-cache/t/lib/1.0/lib-1.0.jar",
            }));
  EXPECT_NE(log.find("[INFO] Using provided maven cache \"" + cache + "\"\n"), std::string::npos)
      << log;
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(Ids(calls_[0].Repositories), (std::vector<std::string>{
                                             "central " + DefaultGradleRepository().Url,
                                             "settings-repo " + server_.url() + "/",
                                             "builtIn-mavenLocal file://" + cache + "/",
                                         }));
  EXPECT_EQ(calls_[0].Cache, cache);
  EXPECT_EQ(calls_[0].Blessed, (std::vector<std::string>{server_.url() + "/"}));
  EXPECT_EQ(server_.CountRequests("/t/lib/1.0/lib-1.0.jar"), 1u);
}

TEST_F(ResolveGradleDepsTest, UnreadableScriptStillResolves) {
  auto results = Resolve(ResolutionType::kFullResolution, dir_.Sub("project/none/build.gradle"),
                         {{BuildSystem::kGradle, {server_.url() + "/"}}}, "");
  ASSERT_TRUE(results.ok()) << results.error().Text();
  EXPECT_TRUE(results->Dependencies.empty());
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(calls_[0].Repositories.front().Id, "central");
}

// The https proxy of gradle.properties wins over the http one, and the file under
// GRADLE_USER_HOME wins over the project's. The proxy used is a second server that serves the
// same repository: every file then comes through it, none from the repository server itself.
TEST_F(ResolveGradleDepsTest, GradlePropertiesProxyUserHomeOverridesProject) {
  HttpServer proxy(dir_.Sub("repo"));
  proxy.Start();
  dir_.WriteFile("project/gradle.properties",
                 "systemProp.https.proxyHost=127.0.0.1\nsystemProp.https.proxyPort=1\n"
                 "systemProp.http.proxyHost=127.0.0.1\nsystemProp.http.proxyPort=2\n");
  dir_.WriteFile("gradle-home/gradle.properties",
                 "systemProp.https.proxyPort=" + std::to_string(proxy.port()) + "\n");
  home_.Vars["GRADLE_USER_HOME"] = dir_.Sub("gradle-home");

  auto results = Resolve(ResolutionType::kFullResolution);
  proxy.Stop();
  ASSERT_TRUE(results.ok()) << results.error().Text();
  ASSERT_FALSE(calls_.empty());
  ASSERT_EQ(calls_[0].Proxies.size(), 1u);
  const MavenRepositoryProxy& used = calls_[0].Proxies[0];
  EXPECT_EQ(used.Id, "gradle.properties-https");
  // Reached in plain HTTP, as the JVM reaches an https.proxyHost proxy.
  EXPECT_EQ(used.Protocol, "http");
  EXPECT_EQ(used.Host, "127.0.0.1");
  EXPECT_EQ(used.Port, proxy.port());
  EXPECT_TRUE(used.Active);
  EXPECT_TRUE(calls_[0].Mirrors.empty());

  for (const MavenDependency& d : results->Dependencies) {
    if (!d.IsModuleRef) {
      EXPECT_FALSE(d.ArtifactPath.empty()) << d.String();
    }
  }
  EXPECT_TRUE(server_.Requests().empty());
  auto requests = proxy.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].Target.rfind(server_.url() + "/t/", 0), 0u) << requests[0].Target;
}

TEST_F(ResolveGradleDepsTest, HttpProxyWhenNoHttpsOneAndNoneWhenPropertiesAreBroken) {
  struct Case {
    std::string Properties;
    std::vector<std::string> Proxies;  // "id host:port"
    std::string Log;
  };
  const std::vector<Case> cases{
      {"systemProp.http.proxyHost=h\nsystemProp.http.proxyPort=3128\n",
       {"gradle.properties-http h:3128"},
       ""},
      {"systemProp.https.proxyHost=h\nsystemProp.http.proxyHost=g\n",
       {"gradle.properties-https h:8080"},
       ""},
      {"systemProp.https.proxyHost=h\nbroken=\\uZZZZ\n",
       {},
       "[DEBUG] Failed to parse Gradle Java property files: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Properties);
    dir_.WriteFile("project/gradle.properties", c.Properties);
    calls_.clear();
    LogCapture capture;
    // Only the proxies handed on are looked at, so nothing needs to be fetched.
    auto results =
        Resolve(ResolutionType::kSkipBinaryDownloads, dir_.WriteFile("project/x.gradle", ""));
    std::string log = capture.Finish();
    ASSERT_TRUE(results.ok()) << results.error().Text();
    ASSERT_FALSE(calls_.empty());
    std::vector<std::string> proxies;
    for (const auto& p : calls_[0].Proxies) {
      proxies.push_back(p.Id + " " + p.Host + ":" + std::to_string(p.Port));
    }
    EXPECT_EQ(proxies, c.Proxies);
    if (!c.Log.empty()) {
      EXPECT_NE(log.find(c.Log), std::string::npos) << log;
    }
  }
}

// HTTP clients that never reach the network: they record every URL asked for and fail.
class OfflineHttp : public net::HttpClientFactory {
 public:
  std::unique_ptr<net::HttpClient> NewClient(const net::HttpClientConf&) override {
    return std::make_unique<Client>(&Asked);
  }
  std::vector<std::string> Asked;

 private:
  class Client : public net::HttpClient {
   public:
    explicit Client(std::vector<std::string>* asked) : asked_(asked) {}
    Result<net::HttpAnswer> Get(const std::string& url, const net::HttpBodySink&) override {
      asked_->push_back(url);
      return Error("offline");
    }

   private:
    std::vector<std::string>* asked_;
  };
};

// The example build shipped with the sources resolves from its own file repository alone: the
// Maven settings named by its .mvn configuration add that repository, and nothing is asked of
// a remote one.
TEST(GradleExampleTest, ResolvesOfflineFromTheShippedRepository) {
  namespace fs = std::filesystem;
  TempDir dir;
  dir.MakeDir("examples");
  fs::copy(fs::path(TW_SOURCE_DIR) / "examples/gradle-multi", dir.Sub("examples/gradle-multi"),
           fs::copy_options::recursive);
  const std::string project = dir.Sub("examples/gradle-multi");
  const std::string repository = project + "/repository/net/heathmoor/";
  tw::testing::FakeEnvironment home = tw::testing::MachineEnvironment(dir.MakeDir("home"));
  home.Vars["GRADLE_USER_HOME"] = std::nullopt;
  OfflineHttp offline;
  maven::CachingRepositoryAccessFactory access;
  maven::PomCache pom_cache;
  auto connection_info = net::NewDownloaderConnectionInfo();

  struct Case {
    std::string Script;
    // "text < includers", includers by artifact, ROOT for the module itself.
    std::vector<std::string> Dependencies;
  };
  const std::vector<Case> cases{
      {"build.gradle", {}},
      {"core/build.gradle",
       {
           "net.heathmoor:heath-text:jar:2.1.0:compile < ROOT heath-io",
           "net.heathmoor:heath-io:jar:1.2.0:compile < ROOT",
           "net.heathmoor:heath-check:jar:3.0.0:test < ROOT",
           "net.heathmoor:heath-log:jar:1.4.0:compile < heath-text heath-io",
           "net.heathmoor:heath-assert:jar:1.0.0:test < heath-check",
       }},
      {"app/build.gradle",
       {
           "module-core:module-core:jar::compile < ROOT",
           "net.heathmoor:heath-cli:jar:0.9.0:compile < ROOT",
           "net.heathmoor:heath-text:jar:2.1.0:compile < module-core heath-io",
           "net.heathmoor:heath-io:jar:1.2.0:runtime < module-core",
           "net.heathmoor:heath-args:jar:1.5.0:compile < heath-cli",
           "net.heathmoor:heath-log:jar:1.4.0:compile < heath-text heath-io",
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Script);
    maven::MavenRunParts maven{access, &pom_cache};
    const RunContext run{home, offline, {}, connection_info, nullptr, &maven};
    auto results = ResolveGradleDeps(run, {project + "/" + c.Script, project,
                                           ResolutionType::kFullResolution, true, "", nullptr});
    ASSERT_TRUE(results.ok()) << results.error().Text();
    std::map<std::string, std::string> names{{results->RootModuleID, "ROOT"}};
    for (const MavenDependency& d : results->Dependencies) names[d.Id] = d.Coordinates.ArtifactId;
    std::vector<std::string> described;
    for (const MavenDependency& d : results->Dependencies) {
      std::string line = d.String() + " <";
      for (const std::string& includer : d.IncludedBy) line += " " + names[includer];
      described.push_back(line);
      if (d.IsModuleRef) {
        EXPECT_EQ(d.ModuleFilename, project + "/core/build.gradle");
      } else {
        // Read in place from the shipped repository.
        EXPECT_EQ(d.ArtifactPath.rfind(repository, 0), 0u) << d.String() << " " << d.ArtifactPath;
      }
    }
    EXPECT_EQ(described, c.Dependencies);
  }
  EXPECT_EQ(offline.Asked, std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir.Sub("build")));
}

}  // namespace
}  // namespace tw::gradle

namespace tw::gradle {
namespace {

// The lock state is named in an INFO line; what the lockfile locks that nothing declares is a
// component all the same.
TEST_F(ResolveGradleDepsTest, LockStateIsNamed) {
  const std::string lockfile = dir_.WriteFile(
      "project/app/gradle.lockfile",
      "# This is a Gradle generated file for dependency locking.\n"
      "t:a:1.0=compileClasspath,runtimeClasspath\nt:dep:1.0=compileClasspath,runtimeClasspath\n"
      "t:lib:1.0=runtimeClasspath\nt:extra:1.0=runtimeClasspath\n"
      "t:b:1.0=testCompileClasspath,testRuntimeClasspath\nempty=annotationProcessor\n");
  Artifact("t", "extra", "1.0");
  LogCapture capture;
  auto app = Resolve(ResolutionType::kSkipBinaryDownloads);
  auto core = Resolve(ResolutionType::kSkipBinaryDownloads, core_);
  std::string log = capture.Finish();
  ASSERT_TRUE(app.ok()) << app.error().Text();
  ASSERT_TRUE(core.ok()) << core.error().Text();
  EXPECT_NE(log.find("[INFO] Module \"" + app_ + "\" is locked by \"" + lockfile +
                     "\" (5 locked modules)\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[INFO] Module \"" + core_ + "\" has no dependency lock state\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Describe(*app), (std::vector<std::string>{
                                "module-core:module-core:jar::compile | ROOT | "
                                "/project/core/build.gradle | -",
                                "t:a:jar:1.0:compile | ROOT | - | -",
                                "t:extra:jar:1.0:runtime | ROOT | - | -",
                                "t:b:jar:1.0:test | ROOT | - | -",
                                "t:lib:jar:1.0:runtime | module-core | - | -",
                                "t:dep:jar:1.0:compile | a | - | -",
                            }));
}

}  // namespace
}  // namespace tw::gradle
