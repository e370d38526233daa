// Runs `tarnwick inspect` on Gradle builds: a two-module build against a repository served over
// HTTP from tests/fixtures/gradle-e2e/repo, and the example build shipped in examples/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

const std::string kRepo = std::string(TW_SOURCE_DIR) + "/tests/fixtures/gradle-e2e/repo";
// Where a request that should never be made would go: nothing listens there.
const std::string kDeadProxy = "http://127.0.0.1:1";

// The program resolves Gradle modules only once the resolver record hands ResolveGradleDeps to
// the Gradle driver and the Gradle strategy's builder calls resolveGradleModules. Until both are
// in place every test here is skipped; set this to true when they are.
constexpr bool kGradleBuilderWired = true;
constexpr const char* kNotWired =
    "the Gradle strategy's builder is not wired into the program yet (kGradleBuilderWired)";

// The identifier of a dependency in the output: that of its text.
std::string Id(const std::string& dependency_text) { return tw::StringToUniqueID(dependency_text); }

Json ComponentOf(const Json& module, const std::string& text) {
  const std::string id = Id(text);
  if (!module.is_object() || !module.contains("Components") ||
      !module.at("Components").contains(id)) {
    ADD_FAILURE() << "no component " << text << " in " << module.dump();
    return Json();
  }
  return module.at("Components").at(id);
}

std::vector<std::string> Descriptions(const Json& refs) {
  std::vector<std::string> out;
  for (const Json& ref : refs) {
    out.push_back(ref["Description"]);
    EXPECT_EQ(ref["Id"], Id(ref["Description"]));
  }
  return out;
}

std::set<std::string> Names(const Json& module) {
  std::set<std::string> names;
  for (const auto& [id, component] : module["Components"].items()) {
    names.insert(component["Name"].get<std::string>());
    EXPECT_EQ(component["DependencyType"], "MAVEN");
  }
  return names;
}

// A Gradle build of two modules: app depends on project ':core' and on org.gx:a, core on
// org.gx:lib; a and lib both bring in org.gx:t, in different versions. The .mvn configuration
// names a settings file whose local repository lies in the temporary directory.
class GradleInspectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kGradleBuilderWired) GTEST_SKIP() << kNotWired;
  }

  GradleInspectTest() : server_(kRepo) {
    server_.Start();
    home_ = dir_.MakeDir("home");
    gradle_home_ = dir_.MakeDir("gradle-home");
    m2_ = dir_.Sub("m2");
    proj_ = dir_.MakeDir("proj");
    dir_.WriteFile("proj/.mvn/maven.config", "--settings settings.xml\n");
    dir_.WriteFile("proj/settings.xml",
                   "<settings><localRepository>" + m2_ + "</localRepository></settings>");
    settings_ = dir_.WriteFile("proj/settings.gradle", "include ':core', ':app'\n");
    // A tab before the quoted URL: after a blank, a quoted text with two colons (the port's
    // among them) would also be read as a dependency.
    const std::string repositories =
        "repositories {\n    maven { url\t'" + server_.url() + "/' }\n}\n";
    app_ = dir_.WriteFile("proj/app/build.gradle", repositories +
                                                       "dependencies {\n"
                                                       "    implementation 'org.gx:a:1.0'\n"
                                                       "    implementation project(':core')\n"
                                                       "}\n");
    core_ = dir_.WriteFile("proj/core/build.gradle",
                           repositories + "dependencies {\n    api 'org.gx:lib:1.0'\n}\n");
  }

  Json Inspect(const std::string& dir, std::vector<std::string> extra = {},
               std::map<std::string, std::optional<std::string>> env = {}) {
    RunOptions options;
    options.Home = home_;
    options.Args = {"inspect", "--dir", dir, "--output-file", dir_.Sub("out.json")};
    options.Args.insert(options.Args.end(), extra.begin(), extra.end());
    options.Env = {{"GRADLE_USER_HOME", gradle_home_}};
    for (const auto& [name, value] : env) options.Env[name] = value;
    RunResult run = RunProgram(options);
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    std::string text = ReadFile(dir_.Sub("out.json"));
    Json parsed = Json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    return parsed;
  }

  std::string Cached(const std::string& a, const std::string& v) {
    return m2_ + "/org/gx/" + a + "/" + v + "/" + a + "-" + v + ".jar";
  }

  TempDir dir_;
  HttpServer server_;
  std::string home_, gradle_home_, m2_, proj_, settings_, app_, core_;
};

TEST_F(GradleInspectTest, ResolvesEachModuleThroughTheOthers) {
  Json out = Inspect(proj_);
  EXPECT_EQ(out["Dir"], proj_);
  // settings.gradle is no module of its own.
  ASSERT_EQ(out["Modules"].size(), 2u) << out.dump();
  EXPECT_FALSE(out["Modules"].contains(settings_));

  Json app = out["Modules"][app_];
  EXPECT_EQ(app["ModuleName"], "app/build");
  EXPECT_EQ(app["ModuleDir"], proj_);
  EXPECT_EQ(app["ModuleVersion"], "Unknown");
  EXPECT_EQ(app["Strategy"], "GRADLE");
  EXPECT_EQ(Descriptions(app["Dependencies"]),
            (std::vector<std::string>{"org.gx:a:jar:1.0:compile",
                                      "module-core:module-core:jar::compile"}));
  EXPECT_EQ(Names(app), (std::set<std::string>{
                            "org.gx:a:jar:1.0:compile", "module-core:module-core:jar::compile",
                            "org.gx:lib:jar:1.0:compile", "org.gx:t:jar:2.0:compile"}));

  Json core_ref = ComponentOf(app, "module-core:module-core:jar::compile");
  EXPECT_EQ(core_ref["DependencySource"], "MODULE");
  EXPECT_EQ(core_ref["ModuleFile"], core_);
  EXPECT_EQ(core_ref["Present"], "PRESENT");
  EXPECT_EQ(core_ref["InclusionType"], "DIRECT");
  EXPECT_TRUE(core_ref["Artifacts"].is_null());

  Json a = ComponentOf(app, "org.gx:a:jar:1.0:compile");
  EXPECT_EQ(a["DependencySource"], "EXTERNAL");
  EXPECT_EQ(a["Artifacts"], Json::array({Cached("a", "1.0")}));
  EXPECT_EQ(a["Present"], "PRESENT");

  // Brought in through the core module's api configuration: on app's compile classpath.
  Json lib = ComponentOf(app, "org.gx:lib:jar:1.0:compile");
  EXPECT_EQ(lib["InclusionType"], "TRANSITIVE");
  EXPECT_EQ(Descriptions(lib["IncludedBy"]),
            (std::vector<std::string>{"module-core:module-core:jar::compile"}));
  EXPECT_EQ(lib["Artifacts"], Json::array({Cached("lib", "1.0")}));
  // The highest version asked for, lib's t 2.0, wins over a's nearer t 1.0; both are includers.
  EXPECT_EQ(Descriptions(ComponentOf(app, "org.gx:t:jar:2.0:compile")["IncludedBy"]),
            (std::vector<std::string>{"org.gx:a:jar:1.0:compile", "org.gx:lib:jar:1.0:compile"}));

  Json core = out["Modules"][core_];
  EXPECT_EQ(core["ModuleName"], "core/build");
  EXPECT_EQ(Names(core),
            (std::set<std::string>{"org.gx:lib:jar:1.0:compile", "org.gx:t:jar:2.0:compile"}));
}

TEST_F(GradleInspectTest, SkipBinaryDownloadsFetchesNoJars) {
  Json out = Inspect(proj_, {"--skip-binary-downloads"});
  Json app = out["Modules"][app_];
  EXPECT_EQ(app["Components"].size(), 4u);
  Json a = ComponentOf(app, "org.gx:a:jar:1.0:compile");
  EXPECT_TRUE(a["Artifacts"].is_null());
  EXPECT_EQ(a["Present"], "MISSING");
  for (const auto& request : server_.Requests()) {
    EXPECT_EQ(request.Path.find(".jar"), std::string::npos) << request.Path;
  }
}

// The https proxy of the gradle.properties under GRADLE_USER_HOME overrides the project's; the
// proxy is reached in plain HTTP. It is a second server with the same files, so every file
// comes through it and none from the repository server itself.
TEST_F(GradleInspectTest, GradlePropertiesProxyUnderGradleUserHomeWins) {
  HttpServer proxy(kRepo);
  proxy.Start();
  dir_.WriteFile("proj/gradle.properties",
                 "systemProp.https.proxyHost=127.0.0.1\nsystemProp.https.proxyPort=1\n");
  dir_.WriteFile("gradle-home/gradle.properties",
                 "systemProp.https.proxyPort=" + std::to_string(proxy.port()) + "\n");
  Json out = Inspect(proj_);
  proxy.Stop();
  Json app = out["Modules"][app_];
  EXPECT_EQ(ComponentOf(app, "org.gx:a:jar:1.0:compile")["Artifacts"],
            Json::array({Cached("a", "1.0")}));
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_GT(proxy.CountRequests("/org/gx/a/1.0/a-1.0.jar"), 0u);
}

// A build written today: Kotlin and Groovy scripts side by side, a version catalog with a
// reference and a bundle, a version from gradle.properties that is dynamic, an Android library
// published as aar, build plugins, and quoted texts with colons that are no coordinates.
TEST_F(GradleInspectTest, KotlinDslCatalogDynamicVersionsAndAar) {
  const std::string repo = server_.url() + "/";
  dir_.WriteFile("kt/settings.gradle.kts",
                 "pluginManagement {\n  repositories { maven(\"" + kDeadProxy +
                     "/\") }\n}\n"
                     "rootProject.name = \"kt\"\ninclude(\":app\", \":core\")\n");
  dir_.WriteFile("kt/gradle/libs.versions.toml",
                 "[versions]\ngx = \"1.0\"\n[libraries]\ngx-a = { module = \"org.gx:a\", "
                 "version.ref = \"gx\" }\ngx_lib = \"org.gx:lib:1.0\"\n"
                 "droid = { group = \"org.gx\", name = \"droid\", version = \"1.0\" }\n"
                 "[bundles]\nboth = [\"gx-a\", \"gx_lib\"]\n");
  // The user's Gradle home overrides the project's value.
  dir_.WriteFile("kt/gradle.properties", "tVersion=9.9\n");
  dir_.WriteFile("gradle-home/gradle.properties", "tVersion=1.+\n");
  const std::string app = dir_.WriteFile(
      "kt/app/build.gradle.kts",
      "buildscript {\n  dependencies { classpath(\"org.gx:plugin:9.9\") }\n}\n"
      "plugins { id(\"com.android.application\") version \"8.2.0\" }\n"
      "repositories {\n  maven { url = uri(\"" +
          repo +
          "\") }\n}\n"
          "val stamp = java.text.SimpleDateFormat(\"HH:mm:ss.SSSZ\")\n"
          "dependencies {\n  implementation(libs.gx.a)\n  implementation(project(\":core\"))\n"
          "  implementation(libs.droid)\n  "
          "runtimeOnly(\"org.gx:t:${property(\"tVersion\")}\")\n}\n");
  const std::string core = dir_.WriteFile(
      "kt/core/build.gradle",
      "repositories {\n  maven { url '" + repo +
          "' }\n}\n"
          "def pattern = ~/^(\\w+):(\\w+):(\\d+)$/\n"
          "println \"at 'HH:mm:ss.SSSZ'\"\ndependencies {\n  api libs.bundles.both\n}\n");
  Json out = Inspect(dir_.Sub("kt"));
  ASSERT_EQ(out["Modules"].size(), 2u) << out.dump();

  Json app_module = out["Modules"][app];
  EXPECT_EQ(
      Descriptions(app_module["Dependencies"]),
      (std::vector<std::string>{"org.gx:a:jar:1.0:compile", "module-core:module-core:jar::compile",
                                "org.gx:droid:aar:1.0:compile", "org.gx:t:jar:2.0:compile"}));
  // runtimeOnly t:1.+ meets lib's t 2.0 (through core's api): the highest, 2.0, wins, and is on
  // the compile classpath through lib.
  EXPECT_EQ(
      Names(app_module),
      (std::set<std::string>{"org.gx:a:jar:1.0:compile", "module-core:module-core:jar::compile",
                             "org.gx:droid:aar:1.0:compile", "org.gx:t:jar:2.0:compile",
                             "org.gx:lib:jar:1.0:compile"}));
  EXPECT_EQ(ComponentOf(app_module, "org.gx:droid:aar:1.0:compile")["Artifacts"],
            Json::array({home_ + "/.m2/repository/org/gx/droid/1.0/droid-1.0.aar"}));
  Json core_module = out["Modules"][core];
  EXPECT_EQ(Descriptions(core_module["Dependencies"]),
            (std::vector<std::string>{"org.gx:a:jar:1.0:compile", "org.gx:lib:jar:1.0:compile"}));

  for (const auto& request : server_.Requests()) {
    EXPECT_EQ(request.Path.find("HH"), std::string::npos) << request.Path;
    EXPECT_EQ(request.Path.find("plugin"), std::string::npos) << request.Path;
    EXPECT_EQ(request.Path.find("droid-1.0.jar"), std::string::npos) << request.Path;
  }
}

// A fixed version with "+" inside (as errorprone's javac 9+181-r4173-1) is taken as written: only
// a "+" at the end asks for the newest matching version.
TEST_F(GradleInspectTest, PlusInsideAVersionIsNoDynamicVersion) {
  const std::string module = dir_.WriteFile(
      "plus/build.gradle", "repositories { maven { url '" + server_.url() +
                               "/' } }\ndependencies { implementation 'org.gx:t:1.0+b1' }\n");
  Json out = Inspect(dir_.Sub("plus"));
  EXPECT_EQ(Descriptions(out["Modules"][module]["Dependencies"]),
            std::vector<std::string>{"org.gx:t:jar:1.0+b1:compile"})
      << out.dump();
}

// Spring Boot builds: the Spring Boot plugin with the dependency-management plugin manages the
// versions with spring-boot-dependencies of the plugin's version (the BOM is no component, and
// its management applies to transitive dependencies too, downwards: t 1.0, not the 2.0 the
// starter asks for), in Groovy and in Kotlin, with the plugin applied in the module or through
// the root project. Platforms, one of them a BOM that imports another, declared in the module or
// for it by the root project's subprojects { }, give the starter its version but only raise
// others: the starter's t 2.0 stays above the BOM's 1.0; the platform is a component of its own.
// The Micronaut plugins add the Micronaut BOM of the micronautVersion property or of
// micronaut { version(...) } (micronaut-platform from 4 on) as such a platform.
struct SpringBootCase {
  const char* Name;
  std::map<std::string, std::string> Files;  // relative path -> text; "REPO" is the server URL
  std::string Module;
  // The platform's component, empty with the dependency-management plugin.
  std::string Platform;
};

void PrintTo(const SpringBootCase& c, std::ostream* os) { *os << c.Name; }

class SpringBootInspectTest : public GradleInspectTest,
                              public ::testing::WithParamInterface<SpringBootCase> {};

TEST_P(SpringBootInspectTest, PluginManagesVersions) {
  for (auto [path, text] : GetParam().Files) {
    for (size_t at = text.find("REPO"); at != std::string::npos; at = text.find("REPO")) {
      text.replace(at, 4, server_.url() + "/");
    }
    dir_.WriteFile("boot/" + path, text);
  }
  Json out = Inspect(dir_.Sub("boot"));
  Json module = out["Modules"][dir_.Sub("boot/" + GetParam().Module)];
  const std::string& platform = GetParam().Platform;
  std::vector<std::string> direct{"org.gx:starter:jar:1.0:compile"};
  std::set<std::string> names{"org.gx:starter:jar:1.0:compile"};
  if (platform.empty()) {
    names.insert("org.gx:t:jar:1.0:compile");
  } else {
    direct.push_back(platform);
    names.insert(platform);
    names.insert("org.gx:t:jar:2.0:compile");
  }
  // Where the BOM stands among the direct dependencies is where the build declares it.
  std::vector<std::string> described = Descriptions(module["Dependencies"]);
  std::sort(described.begin(), described.end());
  std::sort(direct.begin(), direct.end());
  EXPECT_EQ(described, direct) << out.dump();
  EXPECT_EQ(Names(module), names);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, SpringBootInspectTest,
    ::testing::Values(
        SpringBootCase{"Groovy",
                       {{"build.gradle",
                         "plugins {\n  id 'java'\n  id 'org.springframework.boot' version '3.2.0'\n"
                         "  id 'io.spring.dependency-management' version '1.1.4'\n}\n"
                         "repositories { maven { url 'REPO' } }\n"
                         "dependencies {\n  implementation 'org.gx:starter'\n}\n"}},
                       "build.gradle",
                       ""},
        // The plugin's version a range: the BOM is the highest version that matches.
        SpringBootCase{"DynamicPluginVersion",
                       {{"build.gradle",
                         "plugins {\n  id 'java'\n  id 'org.springframework.boot' version "
                         "'[3.0,4.0)'\n  id 'io.spring.dependency-management' version '1.1.4'\n}\n"
                         "repositories { maven { url 'REPO' } }\n"
                         "dependencies {\n  implementation 'org.gx:starter'\n}\n"}},
                       "build.gradle",
                       ""},
        SpringBootCase{"Kotlin",
                       {{"build.gradle.kts",
                         "plugins {\n  java\n  id(\"org.springframework.boot\") version \"3.2.0\"\n"
                         "  id(\"io.spring.dependency-management\") version \"1.1.4\"\n}\n"
                         "repositories { maven(\"REPO\") }\n"
                         "dependencies {\n  implementation(\"org.gx:starter\")\n}\n"}},
                       "build.gradle.kts",
                       ""},
        SpringBootCase{"AppliedThroughTheRoot",
                       {{"settings.gradle", "include 'web'\n"},
                        {"build.gradle",
                         "buildscript {\n  dependencies {\n    classpath "
                         "\"org.springframework.boot:spring-boot-gradle-plugin:${bootVersion}\"\n"
                         "  }\n}\nsubprojects {\n  apply plugin: 'org.springframework.boot'\n"
                         "  apply plugin: 'io.spring.dependency-management'\n}\n"},
                        {"gradle.properties", "bootVersion=3.2.0\n"},
                        {"web/build.gradle",
                         "repositories { maven { url 'REPO' } }\n"
                         "dependencies { implementation 'org.gx:starter' }\n"}},
                       "web/build.gradle",
                       ""},
        SpringBootCase{"Platform",
                       {{"build.gradle.kts",
                         "repositories { maven(\"REPO\") }\ndependencies {\n"
                         "  implementation(platform(\"org.springframework.boot:spring-boot-"
                         "dependencies:3.2.0\"))\n  implementation(\"org.gx:starter\")\n}\n"}},
                       "build.gradle.kts",
                       "org.springframework.boot:spring-boot-dependencies:pom:3.2.0:compile"},
        SpringBootCase{"MicronautGroovy",
                       {{"build.gradle",
                         "plugins {\n  id 'groovy'\n  id 'io.micronaut.application' version "
                         "'3.6.3'\n}\nrepositories { maven { url 'REPO' } }\n"
                         "dependencies {\n  implementation 'org.gx:starter'\n}\n"
                         "micronaut {\n  runtime(\"netty\")\n  processing {\n"
                         "    incremental(true)\n  }\n}\n"},
                        {"gradle.properties", "micronautVersion=3.7.4\n"}},
                       "build.gradle",
                       "io.micronaut:micronaut-bom:pom:3.7.4:compile"},
        SpringBootCase{"MicronautKotlin",
                       {{"build.gradle.kts",
                         "plugins {\n  id(\"io.micronaut.library\") version \"4.2.1\"\n}\n"
                         "version = \"0.1\"\nrepositories { maven(\"REPO\") }\n"
                         "dependencies {\n  implementation(\"org.gx:starter\")\n}\n"
                         "micronaut {\n  version(\"4.2.0\")\n}\n"},
                        {"gradle.properties", "micronautVersion=3.0.0\n"}},
                       "build.gradle.kts",
                       "io.micronaut.platform:micronaut-platform:pom:4.2.0:compile"},
        // outer-bom manages nothing itself: it imports inner-bom, which manages starter and t.
        SpringBootCase{"NestedPlatform",
                       {{"build.gradle",
                         "repositories { maven { url 'REPO' } }\ndependencies {\n"
                         "  implementation platform('org.gx:outer-bom:1.0')\n"
                         "  implementation 'org.gx:starter'\n}\n"}},
                       "build.gradle",
                       "org.gx:outer-bom:pom:1.0:compile"},
        SpringBootCase{
            "NestedPlatformThroughSubprojects",
            {{"settings.gradle.kts", "include(\"web\")\n"},
             {"build.gradle.kts",
              "subprojects {\n  repositories { maven(\"REPO\") }\n  dependencies {\n"
              "    \"implementation\"(platform(\"org.gx:outer-bom:1.0\"))\n  }\n}\n"},
             {"web/build.gradle.kts", "dependencies { implementation(\"org.gx:starter\") }\n"}},
            "web/build.gradle.kts",
            "org.gx:outer-bom:pom:1.0:compile"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The example build resolves from the file repository shipped inside it. Any request for a
// remote file would go to a proxy where nothing listens.
TEST(GradleExampleInspectTest, ShippedExampleResolvesOffline) {
  if (!kGradleBuilderWired) GTEST_SKIP() << kNotWired;
  namespace fs = std::filesystem;
  TempDir dir;
  dir.MakeDir("examples");
  fs::copy(fs::path(TW_SOURCE_DIR) / "examples/gradle-multi", dir.Sub("examples/gradle-multi"),
           fs::copy_options::recursive);
  const std::string project = dir.Sub("examples/gradle-multi");
  RunOptions options;
  options.Args = {"inspect", "--dir", project, "--output-file", dir.Sub("out.json")};
  options.Env = {
      {"GRADLE_USER_HOME", std::nullopt}, {"HTTP_PROXY", kDeadProxy}, {"HTTPS_PROXY", kDeadProxy}};
  RunResult run = RunProgram(options);
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  Json out = Json::parse(ReadFile(dir.Sub("out.json")), nullptr, false);
  ASSERT_FALSE(out.is_discarded());
  ASSERT_EQ(out["Modules"].size(), 3u) << out.dump();

  EXPECT_TRUE(out["Modules"][project + "/build.gradle"]["Components"].empty());
  Json app = out["Modules"][project + "/app/build.gradle"];
  // core's test dependencies stay in core; its implementation dependency heath-io is on app's
  // runtime classpath only.
  EXPECT_EQ(Names(app), (std::set<std::string>{
                            "net.heathmoor:heath-cli:jar:0.9.0:compile",
                            "module-core:module-core:jar::compile",
                            "net.heathmoor:heath-args:jar:1.5.0:compile",
                            "net.heathmoor:heath-text:jar:2.1.0:compile",
                            "net.heathmoor:heath-io:jar:1.2.0:runtime",
                            "net.heathmoor:heath-log:jar:1.4.0:compile",
                        }));
  for (const auto& [id, component] : app["Components"].items()) {
    EXPECT_EQ(component["Present"], "PRESENT") << component.dump();
  }
  EXPECT_EQ(ComponentOf(app, "net.heathmoor:heath-cli:jar:0.9.0:compile")["Artifacts"],
            Json::array({project + "/repository/net/heathmoor/heath-cli/0.9.0/"
                                   "heath-cli-0.9.0.jar"}));
  Json core = out["Modules"][project + "/core/build.gradle"];
  EXPECT_EQ(core["Components"].size(), 5u);
  EXPECT_FALSE(fs::exists(dir.Sub("build")));
}

}  // namespace
