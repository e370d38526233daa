// Runs `tarnwick inspect` on Maven source trees against a repository served over HTTP from
// tests/fixtures/maven-e2e/repo and checks the modules of the output file field by field.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace {

using Json = nlohmann::json;
using ::tw::testing::HttpServer;
using ::tw::testing::ReadFile;
using ::tw::testing::RunOptions;
using ::tw::testing::RunProgram;
using ::tw::testing::RunResult;
using ::tw::testing::TempDir;

const std::string kRepo = std::string(TW_SOURCE_DIR) + "/tests/fixtures/maven-e2e/repo";

std::string Dep(const std::string& coords, const std::string& extra = "") {
  size_t first = coords.find(':');
  size_t second = coords.find(':', first + 1);
  return "<dependency><groupId>" + coords.substr(0, first) + "</groupId><artifactId>" +
         coords.substr(first + 1, second - first - 1) + "</artifactId><version>" +
         coords.substr(second + 1) + "</version>" + extra + "</dependency>";
}

// The identifier of a dependency in the output: that of its text.
std::string Id(const std::string& dependency_text) { return tw::StringToUniqueID(dependency_text); }

std::string Settings(const std::string& local_repository, const std::string& mirror_url) {
  std::string s = "<settings><localRepository>" + local_repository + "</localRepository>";
  if (!mirror_url.empty()) {
    s += "<mirrors><mirror><id>e2e</id><mirrorOf>*</mirrorOf><url>" + mirror_url +
         "</url></mirror></mirrors>";
  }
  return s + "</settings>";
}

// A three-module tree: an aggregator whose parent is only in the repository, a library module
// and an application that depends on the library module and on the repository's artifacts. The
// project's .mvn configuration names the settings file (mirror to the test server) and overrides
// the property through which the remote parent manages org.rep:mg.
class MavenInspectTest : public ::testing::Test {
 protected:
  MavenInspectTest() : server_(kRepo) {
    server_.Start();
    home_ = dir_.MakeDir("home");
    m2_ = dir_.Sub("m2");
    proj_ = dir_.MakeDir("proj");
    dir_.WriteFile("proj/.mvn/maven.config", "--settings conf/settings.xml\n-Dmg.version=3.0\n");
    dir_.WriteFile("proj/conf/settings.xml", Settings(m2_, server_.url() + "/"));
    root_pom_ = dir_.WriteFile(
        "proj/pom.xml",
        "<project><modelVersion>4.0.0</modelVersion>"
        "<parent><groupId>org.corp</groupId><artifactId>corp-parent</artifactId>"
        "<version>7</version><relativePath/></parent>"
        "<groupId>org.e2e</groupId><artifactId>tree</artifactId><version>1.0</version>"
        "<packaging>pom</packaging><modules><module>lib-module</module><module>app</module>"
        "</modules></project>");
    const std::string parent =
        "<parent><groupId>org.e2e</groupId><artifactId>tree</artifactId><version>1.0</version>"
        "</parent>";
    lib_pom_ = dir_.WriteFile("proj/lib-module/pom.xml", "<project>" + parent +
                                                             "<artifactId>lib-module</artifactId>"
                                                             "<dependencies>" +
                                                             Dep("org.rep:c1:1.0") +
                                                             "</dependencies></project>");
    sys_jar_ = dir_.WriteFile("proj/app/lib/sys.jar", "jar");
    app_pom_ = dir_.WriteFile(
        "proj/app/pom.xml",
        "<project>" + parent + "<artifactId>app</artifactId><dependencies>" +
            Dep("org.e2e:lib-module:${project.version}") + Dep("org.rep:a:1.0") +
            Dep("org.rep:b:1.0") +
            Dep("org.rep:ex:1.0",
                "<exclusions><exclusion><groupId>*</groupId><artifactId>*</artifactId>"
                "</exclusion></exclusions>") +
            Dep("org.rep:opt:1.0", "<scope>test</scope>") + Dep("org.rep:rng:[1.0,2.0)") +
            Dep("org.rep:undef:${not.defined}") +
            Dep("org.rep:sys:1.0",
                "<scope>system</scope><systemPath>${basedir}/lib/sys.jar"
                "</systemPath>") +
            Dep("org.rep:shady:1.0") + "</dependencies></project>");
  }

  Json Inspect(const std::string& dir, std::vector<std::string> extra = {}) {
    RunOptions options;
    options.Home = home_;
    options.Args = {"inspect", "--dir", dir, "--output-file", dir_.Sub("out.json")};
    options.Args.insert(options.Args.end(), extra.begin(), extra.end());
    RunResult run = RunProgram(options);
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    std::string text = ReadFile(dir_.Sub("out.json"));
    Json parsed = Json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    return parsed;
  }

  // The component with this identifier, or null (after a failure) when there is none.
  static Json ComponentById(const Json& module, const std::string& id) {
    if (!module.is_object() || !module.contains("Components") ||
        !module.at("Components").contains(id)) {
      ADD_FAILURE() << "no component " << id;
      return Json();
    }
    return module.at("Components").at(id);
  }
  static Json Component(const Json& module, const std::string& text) {
    return ComponentById(module, Id(text));
  }

  // The names of a component's includers.
  static std::vector<std::string> Includers(Json component) {
    std::vector<std::string> names;
    for (Json ref : component["IncludedBy"]) {
      names.push_back(ref["Description"]);
      EXPECT_EQ(ref["Id"], Id(ref["Description"]));
    }
    return names;
  }

  std::string Cached(const std::string& g_path, const std::string& a, const std::string& v) {
    return m2_ + "/" + g_path + "/" + a + "/" + v + "/" + a + "-" + v + ".jar";
  }

  TempDir dir_;
  HttpServer server_;
  std::string home_, m2_, proj_, root_pom_, lib_pom_, app_pom_, sys_jar_;
};

TEST_F(MavenInspectTest, ResolvesTheWholeTree) {
  Json out = Inspect(proj_);
  EXPECT_EQ(out["Dir"], proj_);
  ASSERT_EQ(out["Modules"].size(), 3u) << out.dump();

  Json root = out["Modules"][root_pom_];
  EXPECT_EQ(root["ModuleName"], "proj/pom");
  EXPECT_EQ(root["ModuleDir"], proj_);
  EXPECT_EQ(root["Strategy"], "MAVEN");
  EXPECT_TRUE(root["Dependencies"].is_null());
  EXPECT_TRUE(root["Components"].empty());

  Json lib = out["Modules"][lib_pom_];
  ASSERT_EQ(lib["Dependencies"].size(), 1u);
  EXPECT_EQ(lib["Dependencies"][0]["Description"], "org.rep:c1:jar:1.0:compile");

  Json app = out["Modules"][app_pom_];
  EXPECT_EQ(app["ModuleName"], "app/pom");
  EXPECT_EQ(app["ModuleVersion"], "Unknown");
  std::vector<std::string> direct;
  for (Json ref : app["Dependencies"]) direct.push_back(ref["Description"]);
  EXPECT_EQ(direct, (std::vector<std::string>{
                        "org.e2e:lib-module:jar:1.0:compile", "org.rep:a:jar:1.0:compile",
                        "org.rep:b:jar:1.0:compile", "org.rep:ex:jar:1.0:compile",
                        "org.rep:opt:jar:1.0:test", "org.rep:rng:jar:1.5:compile",
                        "org.rep:sys:jar:1.0:system", "org.rep:shady:jar:1.0:compile",
                        "org.rep:undef:jar:${not.defined}:compile"}));
  std::set<std::string> names;
  for (const auto& [id, component] : app["Components"].items()) {
    names.insert(component["Name"].get<std::string>());
    EXPECT_EQ(component["DependencyType"], "MAVEN");
  }
  // Not reported: exchild (wildcard exclusion), o1, t1, p1 (optional, test, provided below
  // the first level), common 2.0 and mg 1.0 (lost their conflicts).
  EXPECT_EQ(names, (std::set<std::string>{
                       "org.e2e:lib-module:jar:1.0:compile", "org.rep:a:jar:1.0:compile",
                       "org.rep:b:jar:1.0:compile", "org.rep:ex:jar:1.0:compile",
                       "org.rep:opt:jar:1.0:test", "org.rep:rng:jar:1.5:compile",
                       "org.rep:sys:jar:1.0:system", "org.rep:shady:jar:1.0:compile",
                       "org.rep:undef:jar:${not.defined}:compile", "org.rep:c1:jar:1.0:compile",
                       "org.rep:common:jar:1.0:compile", "org.rep:mg:jar:3.0:compile",
                       "org.rep:bb:jar:1.0:compile", "org.rep:inner:jar:1.0:compile"}));

  // The sibling module.
  Json module = Component(app, "org.e2e:lib-module:jar:1.0:compile");
  EXPECT_EQ(module["DependencySource"], "MODULE");
  EXPECT_EQ(module["ModuleFile"], lib_pom_);
  EXPECT_EQ(module["Present"], "PRESENT");
  EXPECT_TRUE(module["Artifacts"].is_null());
  EXPECT_EQ(module["InclusionType"], "DIRECT");
  EXPECT_EQ(module["MavenCoordinates"],
            Json::parse(R"({"GroupId":"org.e2e","ArtifactId":"lib-module","Version":"1.0",
                            "ArtifactType":"jar"})"));

  // A downloaded artifact.
  Json a = Component(app, "org.rep:a:jar:1.0:compile");
  EXPECT_EQ(a["DependencySource"], "EXTERNAL");
  EXPECT_EQ(a["Present"], "PRESENT");
  EXPECT_EQ(a["Artifacts"], Json::array({Cached("org/rep", "a", "1.0")}));
  EXPECT_EQ(a["Scope"], "compile");
  EXPECT_TRUE(Includers(a).empty());

  // The diamond: the nearer common 1.0 wins, and the loser's includer is merged into it.
  EXPECT_EQ(Includers(Component(app, "org.rep:common:jar:1.0:compile")),
            (std::vector<std::string>{"org.rep:a:jar:1.0:compile", "org.rep:bb:jar:1.0:compile"}));
  EXPECT_EQ(Component(app, "org.rep:common:jar:1.0:compile")["InclusionType"], "TRANSITIVE");
  // Managed by the remote parent through the property the .mvn configuration overrides.
  Json mg = Component(app, "org.rep:mg:jar:3.0:compile");
  EXPECT_EQ(mg["Version"], "3.0");
  EXPECT_EQ(mg["Artifacts"], Json::array({Cached("org/rep", "mg", "3.0")}));
  EXPECT_EQ(
      Includers(Component(app, "org.rep:c1:jar:1.0:compile")),
      (std::vector<std::string>{"org.e2e:lib-module:jar:1.0:compile", "org.rep:opt:jar:1.0:test",
                                "org.rep:shady:jar:1.0:compile"}));
  EXPECT_EQ(Component(app, "org.rep:opt:jar:1.0:test")["Scope"], "test");
  EXPECT_EQ(Component(app, "org.rep:rng:jar:1.5:compile")["Version"], "1.5");

  Json undef = Component(app, "org.rep:undef:jar:${not.defined}:compile");
  EXPECT_EQ(undef["Present"], "MISSING");
  EXPECT_TRUE(undef["Artifacts"].is_null());
  EXPECT_EQ(undef["Version"], "${not.defined}");

  Json sys = Component(app, "org.rep:sys:jar:1.0:system");
  EXPECT_EQ(sys["Artifacts"], Json::array({sys_jar_}));
  EXPECT_EQ(sys["Present"], "PRESENT");

  // The artifact only the shading jar's complete POM names.
  Json inner = ComponentById(
      app, Id("org.rep:inner:jar:1.0:compile-shadedBy:" + Id("org.rep:shady:jar:1.0:compile")));
  EXPECT_EQ(inner["Name"], "org.rep:inner:jar:1.0:compile");
  EXPECT_EQ(inner["ShadedBy"], Json({{"Id", Id("org.rep:shady:jar:1.0:compile")},
                                     {"Description", "org.rep:shady:jar:1.0:compile"}}));
  EXPECT_EQ(inner["InclusionType"], "TRANSITIVE");
  EXPECT_TRUE(inner["IncludedBy"].empty());
  EXPECT_EQ(inner["Present"], "PRESENT");
}

TEST_F(MavenInspectTest, SkipBinaryDownloadsKeepsOnlyFilesFoundWhileCollecting) {
  Json out = Inspect(proj_, {"--skip-binary-downloads"});
  Json app = out["Modules"][app_pom_];
  EXPECT_EQ(app["Components"].size(), 14u);
  Json a = Component(app, "org.rep:a:jar:1.0:compile");
  EXPECT_TRUE(a["Artifacts"].is_null());
  EXPECT_EQ(a["Present"], "MISSING");
  EXPECT_EQ(Component(app, "org.rep:sys:jar:1.0:system")["Artifacts"], Json::array({sys_jar_}));
  // The shading jar was fetched to read its complete POM.
  EXPECT_EQ(Component(app, "org.rep:shady:jar:1.0:compile")["Artifacts"],
            Json::array({Cached("org/rep", "shady", "1.0")}));
  EXPECT_EQ(Component(app, "org.e2e:lib-module:jar:1.0:compile")["Present"], "PRESENT");
  EXPECT_EQ(server_.CountRequests("/org/rep/a/1.0/a-1.0.jar"), 0u);
}

// A lone module without .mvn configuration: the settings come from the home directory.
class MavenLoneModuleTest : public MavenInspectTest {
 protected:
  MavenLoneModuleTest() {
    solo_ = dir_.MakeDir("solo");
    solo_pom_ = dir_.WriteFile("solo/pom.xml",
                               "<project><groupId>org.e2e</groupId><artifactId>solo</artifactId>"
                               "<version>1</version><dependencies>" +
                                   Dep("org.rep:a:1.0") + "</dependencies></project>");
  }
  std::string solo_, solo_pom_;
};

TEST_F(MavenLoneModuleTest, BlessedRepositoryReplacesTheRemoteOnes) {
  Json out = Inspect(solo_, {"--conf", "maven.repo:" + server_.url() + "/"});
  Json solo = out["Modules"][solo_pom_];
  Json a = Component(solo, "org.rep:a:jar:1.0:compile");
  std::string cache = home_ + "/.m2/repository";
  EXPECT_EQ(a["Artifacts"], Json::array({cache + "/org/rep/a/1.0/a-1.0.jar"}));
  // Without the remote parent's management mg stays at the version a names.
  EXPECT_EQ(Includers(Component(solo, "org.rep:mg:jar:1.0:compile")),
            (std::vector<std::string>{"org.rep:a:jar:1.0:compile"}));
  EXPECT_EQ(solo["Components"].size(), 3u);
}

TEST_F(MavenLoneModuleTest, RepositoryDownStillWritesTheModule) {
  dir_.WriteFile("home/.m2/settings.xml", Settings(m2_, server_.url() + "/"));
  server_.Stop();
  Json out = Inspect(solo_);
  Json solo = out["Modules"][solo_pom_];
  ASSERT_EQ(solo["Components"].size(), 1u);
  Json a = Component(solo, "org.rep:a:jar:1.0:compile");
  EXPECT_EQ(a["Present"], "MISSING");
  EXPECT_TRUE(a["Artifacts"].is_null());
  EXPECT_EQ(a["InclusionType"], "DIRECT");
}

}  // namespace
