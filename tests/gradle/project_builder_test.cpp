#include "gradle/project_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace tw::gradle {
namespace {

std::vector<std::string> RepoIds(const std::vector<JavaRepository>& repos) {
  std::vector<std::string> out;
  for (const auto& r : repos) out.push_back(r.Id);
  return out;
}

// "type group:artifact:version @path" of each dependency.
std::vector<std::string> Deps(const JavaDependencyList& deps) {
  std::vector<std::string> out;
  for (const auto& d : deps) {
    std::string text = d->Type + " " + d->Coordinates->GroupId + ":" + d->Coordinates->ArtifactId +
                       ":" + d->Coordinates->Version;
    if (!d->ProjectDependencyFilePath.empty()) text += " @" + d->ProjectDependencyFilePath;
    out.push_back(text);
  }
  return out;
}

std::vector<std::string> Keys(
    const std::map<std::string, std::shared_ptr<PartialGradleProject>>& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

// A build in a temporary tree; nothing above the tree holds a settings script.
class BuilderTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& rel) const { return dir_.Sub(rel); }
  std::string Write(const std::string& rel, const std::string& text) const {
    return dir_.WriteFile(rel, text);
  }

  testing::TempDir dir_;
  const Environment& env_ = tw::testing::SystemEnv();
};

// Kotlin scripts found through a Kotlin settings script; catalogs (the default one and one the
// settings declare); gradle.properties of the root and of the module's own directory; extra
// properties of the parent projects (the nearest wins) and locals of the script itself only.
TEST_F(BuilderTest, KotlinScriptsCatalogsAndOutsideValues) {
  Write("settings.gradle.kts",
        "include(\":app\", \":lib:core\")\ndependencyResolutionManagement {\n"
        "  versionCatalogs {\n    create(\"deps\") { from(files(\"cat/deps.toml\")) }\n  }\n}\n");
  Write("cat/deps.toml", "[libraries]\nx-lib = \"org.x:x:4.0\"\n");
  Write("gradle/libs.versions.toml", "[libraries]\ny = \"org.y:y:5.0\"\n");
  Write("gradle.properties", "a=1-root\nb=1-root\n");
  Write("lib/core/gradle.properties", "b=1-module\n");
  Write("build.gradle", "ext {\n  parentOnly = '3.0'\n  shadowed = '2-root-ext'\n}\n");
  Write("lib/build.gradle.kts", "extra[\"shadowed\"] = \"2-lib-ext\"\n");
  const std::string core = Write(
      "lib/core/build.gradle.kts",
      "val local = \"1.1\"\ndependencies {\n  implementation(\"g:local:$local\")\n"
      "  implementation(\"g:a:${property(\"a\")}\")\n  implementation(\"g:b:${property(\"b\")}\")\n"
      "  implementation(\"g:p:$parentOnly\")\n  implementation(\"g:s:$shadowed\")\n"
      "  implementation(deps.x.lib)\n  implementation(libs.y)\n}\n");
  const std::string app = Write("app/build.gradle",
                                "dependencies {\n  implementation project(':lib:core')\n  "
                                "implementation \"g:l:$local\"\n}\n");

  auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(core);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(Deps(built->Dependencies),
            (std::vector<std::string>{"EXTERNAL g:local:1.1", "EXTERNAL g:a:1-root",
                                      "EXTERNAL g:b:1-module", "EXTERNAL g:p:3.0",
                                      "EXTERNAL g:s:2-lib-ext", "EXTERNAL org.x:x:4.0",
                                      "EXTERNAL org.y:y:5.0"}));

  built = GradleProjectBuilder(env_, dir_.path()).BuildProject(app);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(Deps(built->Dependencies),
            (std::vector<std::string>{"EXTERNAL g:l:$local",
                                      "PROJECT module-lib-core:module-lib-core: @" + core}));
  EXPECT_EQ(Keys(built->ModulesInfo), std::vector<std::string>{core});
}

// What a parent's script configures for other projects belongs to them: subprojects { } to every
// project below it, allprojects { } to it and them, project(':x') { } and configure(project(':x'))
// { } to x only. A project(':x') { } after a configuration name is a project dependency with a
// closure, not a block; the bodies see the parent's local variables.
struct CrossProjectCase {
  const char* Name;
  const char* SettingsName;
  const char* Settings;
  const char* RootName;
  const char* Root;
  const char* ChildName;  // each of app, lib and web has this script, with nothing in it
};

class CrossProjectTest : public BuilderTest,
                         public ::testing::WithParamInterface<CrossProjectCase> {};

TEST_P(CrossProjectTest, BlocksGoToTheProjectsTheyName) {
  const CrossProjectCase& c = GetParam();
  Write(c.SettingsName, c.Settings);
  const std::string root = Write(c.RootName, c.Root);
  std::map<std::string, std::string> scripts;
  for (const char* module : {"app", "lib", "web"}) {
    scripts[module] = Write(std::string(module) + "/" + c.ChildName, "");
  }
  auto deps_of = [&](const std::string& script) {
    auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(script);
    EXPECT_TRUE(built.ok()) << built.error().Text();
    std::vector<std::string> out;
    for (const std::string& d : Deps(built->Dependencies)) {
      out.push_back(d.substr(0, d.find(" @")));
    }
    return out;
  };
  EXPECT_EQ(deps_of(root), (std::vector<std::string>{"EXTERNAL g:all:1.0", "EXTERNAL g:own:1.0",
                                                     "PROJECT module-lib:module-lib:"}));
  EXPECT_EQ(deps_of(scripts["app"]),
            (std::vector<std::string>{"EXTERNAL g:all:1.0", "EXTERNAL g:sub:1.0",
                                      "EXTERNAL g:app:1.0", "EXTERNAL g:both:1.0"}));
  EXPECT_EQ(deps_of(scripts["lib"]),
            (std::vector<std::string>{"EXTERNAL g:all:1.0", "EXTERNAL g:sub:1.0",
                                      "EXTERNAL g:lib:1.0", "EXTERNAL g:both:1.0"}));
  EXPECT_EQ(deps_of(scripts["web"]),
            (std::vector<std::string>{"EXTERNAL g:all:1.0", "EXTERNAL g:sub:1.0"}));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, CrossProjectTest,
    ::testing::Values(
        CrossProjectCase{"Groovy", "settings.gradle", "include 'app', 'lib', 'web'\n",
                         "build.gradle",
                         "def v = '1.0'\n"
                         "allprojects {\n  repositories { mavenCentral() }\n"
                         "  dependencies { implementation \"g:all:$v\" }\n}\n"
                         "subprojects {\n  apply plugin: 'java'\n"
                         "  dependencies { implementation \"g:sub:${v}\" }\n}\n"
                         "project(':app') {\n  dependencies { implementation 'g:app:1.0' }\n}\n"
                         "project('lib') { dependencies { implementation 'g:lib:1.0' } }\n"
                         "configure([project(':app'), project(':lib')]) {\n"
                         "  dependencies { implementation 'g:both:1.0' }\n}\n"
                         "configure(tasks.withType(JavaCompile)) { options.encoding = 'UTF-8' }\n"
                         "dependencies {\n  implementation 'g:own:1.0'\n"
                         "  implementation project(':lib') { transitive = false }\n}\n",
                         "build.gradle"},
        CrossProjectCase{"Kotlin", "settings.gradle.kts", "include(\"app\", \"lib\", \"web\")\n",
                         "build.gradle.kts",
                         "val v = \"1.0\"\n"
                         "allprojects {\n  repositories { mavenCentral() }\n"
                         "  dependencies { \"implementation\"(\"g:all:$v\") }\n}\n"
                         "subprojects {\n  apply(plugin = \"java\")\n"
                         "  dependencies { \"implementation\"(\"g:sub:${v}\") }\n}\n"
                         "project(\":app\") {\n"
                         "  dependencies { \"implementation\"(\"g:app:1.0\") }\n}\n"
                         "project(\"lib\") { dependencies { \"implementation\"(\"g:lib:1.0\") } }\n"
                         "configure(listOf(project(\":app\"), project(\":lib\"))) {\n"
                         "  dependencies { \"implementation\"(\"g:both:1.0\") }\n}\n"
                         "configure<JavaPluginExtension> { withSourcesJar() }\n"
                         "dependencies {\n  implementation(\"g:own:1.0\")\n"
                         "  implementation(project(\":lib\"))\n}\n",
                         "build.gradle.kts"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A project the settings include without a build script of its own is what its parents make
// of it (project("core") { } in the root script): a module under the path its build.gradle
// would have.
TEST_F(BuilderTest, ProjectWithoutBuildScript) {
  const std::string settings =
      Write("settings.gradle", "include 'core', 'api', 'gone'\ninclude 'named'\n");
  const std::string root = Write("build.gradle",
                                 "project('core') {\n  dependencies { compile 'g:core:1.0' }\n}\n"
                                 "project(':api') { dependencies { compile project(':core') } }\n");
  dir_.MakeDir("core");
  dir_.MakeDir("api");
  Write("named/named.gradle", "");
  // Every project is a module: those without a script under the build.gradle they would have
  // (not "gone", whose directory does not exist; "named" has a script the scan did not give).
  EXPECT_EQ(GradleBuilds(env_, {}).ModuleScripts({settings, root}),
            (std::vector<std::string>{root, Path("api/build.gradle"), Path("core/build.gradle")}));
  auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(Path("api/build.gradle"));
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(
      Deps(built->Dependencies),
      (std::vector<std::string>{"PROJECT module-core:module-core: @" + Path("core/build.gradle")}));
  EXPECT_EQ(Deps(built->ModulesInfo.at(Path("core/build.gradle"))->Dependencies),
            (std::vector<std::string>{"EXTERNAL g:core:1.0"}));
}

// Build scripts named by the settings (buildFileName = "${project.name}-build.gradle.kts"): a
// project dependency leads to the named script, and a project with one is not scriptless.
struct BuildFileNameCase {
  const char* Name;
  const char* SettingsName;
  const char* Settings;
  const char* Extension;  // of the projects' scripts
  const char* App;
  const char* Lib;
};

class BuildFileNameTest : public BuilderTest,
                          public ::testing::WithParamInterface<BuildFileNameCase> {};

TEST_P(BuildFileNameTest, ProjectsHaveTheScriptsTheSettingsName) {
  const BuildFileNameCase& c = GetParam();
  const std::string settings = Write(c.SettingsName, c.Settings);
  const std::string app = Write(std::string("app/app-build") + c.Extension, c.App);
  const std::string lib = Write(std::string("lib/lib-build") + c.Extension, c.Lib);
  EXPECT_EQ(GradleBuilds(env_, {}).ModuleScripts({settings, app, lib}),
            (std::vector<std::string>{app, lib}));
  auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(app);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(Deps(built->Dependencies),
            (std::vector<std::string>{"PROJECT module-lib:module-lib: @" + lib}));
  EXPECT_EQ(Deps(built->ModulesInfo.at(lib)->Dependencies),
            std::vector<std::string>{"EXTERNAL org.slf4j:slf4j-api:2.0.9"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildFileNameTest,
    ::testing::Values(
        BuildFileNameCase{
            "Groovy", "settings.gradle",
            "include 'app', 'lib'\n"
            "rootProject.children.each { it.buildFileName = \"${it.name}-build.gradle\" }\n",
            ".gradle", "dependencies { implementation project(':lib') }\n",
            "dependencies { implementation 'org.slf4j:slf4j-api:2.0.9' }\n"},
        BuildFileNameCase{"Kotlin", "settings.gradle.kts",
                          "include(\":app\")\ninclude(\":lib\")\n"
                          "for (project in rootProject.children) {\n  project.apply {\n"
                          "    buildFileName = \"${project.name}-build.gradle.kts\"\n  }\n}\n",
                          ".gradle.kts", "dependencies { implementation(project(\":lib\")) }\n",
                          "dependencies { implementation(\"org.slf4j:slf4j-api:2.0.9\") }\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Precompiled script plugins (convention plugins) of buildSrc and of builds the settings include
// run in the projects that apply them by id: what they declare is the project's, and so is what
// the plugins they apply declare.
TEST_F(BuilderTest, ConventionPluginsDeclareForTheirProjects) {
  Write("settings.gradle.kts",
        "pluginManagement { includeBuild(\"build-logic\") }\ninclude(\"app\", \"lib\")\n");
  Write("buildSrc/src/main/kotlin/java-conventions.gradle.kts",
        "plugins { `java-library` }\ndependencies { testImplementation(\"g:junit:5.0\") }\n");
  Write("buildSrc/src/main/kotlin/kotlin-conventions.gradle.kts",
        "plugins {\n  `java-conventions`\n}\n"
        "dependencies { implementation(\"g:kotlin-lib:1.0\") }\n");
  Write("build-logic/src/main/groovy/groovy-conventions.gradle",
        "dependencies { implementation 'g:groovy-lib:2.0' }\n");
  const std::string app = Write("app/build.gradle.kts",
                                "plugins {\n  `kotlin-conventions`\n  id(\"unknown-plugin\")\n}\n"
                                "dependencies { implementation(\"g:own:1.0\") }\n");
  const std::string lib = Write("lib/build.gradle", "plugins { id 'groovy-conventions' }\n");
  auto deps_of = [&](const std::string& script) {
    auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(script);
    EXPECT_TRUE(built.ok()) << built.error().Text();
    return Deps(built->Dependencies);
  };
  // Gradle applies the plugins of plugins { } before the rest of the script runs.
  EXPECT_EQ(deps_of(app),
            (std::vector<std::string>{"EXTERNAL g:junit:5.0", "EXTERNAL g:kotlin-lib:1.0",
                                      "EXTERNAL g:own:1.0"}));
  EXPECT_EQ(deps_of(lib), (std::vector<std::string>{"EXTERNAL g:groovy-lib:2.0"}));
}

// An included build's own projects (build-logic/jvm, the projects its settings script includes,
// Kotlin or Groovy) hold precompiled script plugins too.
TEST_F(BuilderTest, ConventionPluginsOfTheProjectsOfAnIncludedBuild) {
  Write(
      "settings.gradle.kts",
      "pluginManagement {\n  includeBuild(\"build-logic\")\n  includeBuild(\"gradle/plugins\")\n}\n"
      "include(\"app\")\n");
  Write("build-logic/settings.gradle.kts", "include(\":jvm\", \":basics\")\n");
  Write("build-logic/jvm/src/main/kotlin/acme.java-library.gradle.kts",
        "plugins {\n  id(\"acme.testing\")\n}\n"
        "dependencies { implementation(\"org.slf4j:slf4j-api:2.0.9\") }\n");
  Write("gradle/plugins/settings.gradle", "include 'quality'\n");
  Write("gradle/plugins/quality/src/main/groovy/acme.testing.gradle",
        "dependencies { testImplementation 'org.assertj:assertj-core:3.24.2' }\n");
  const std::string app = Write("app/build.gradle.kts", "plugins { id(\"acme.java-library\") }\n");
  auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(app);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(Deps(built->Dependencies),
            (std::vector<std::string>{"EXTERNAL org.assertj:assertj-core:3.24.2",
                                      "EXTERNAL org.slf4j:slf4j-api:2.0.9"}));
}

// Values as Gradle reads them: Groovy maps of a parent's extra properties (ext.x = [..] and
// ext { x = [..] }); the project's own version and the root's (rootProject.version), the
// gradle.properties version where the script sets none; kotlin("...") libraries with the Kotlin
// plugin's version where they name none.
TEST_F(BuilderTest, MapsVersionsAndKotlinLibraries) {
  Write("settings.gradle.kts", "include(\":a\", \":k\", \":p\")\n");
  Write("gradle.properties", "kotlinVersion=1.9.22\n");
  Write("p/gradle.properties", "version=3.1\n");
  Write("build.gradle",
        "plugins { id 'org.jetbrains.kotlin.jvm' version \"$kotlinVersion\" apply false }\n"
        "version = '1.0'\n"
        "ext.versions = [spring: '5.3.1', junit: '4.13']\n"
        "ext.libraries = [junit: \"junit:junit:${versions.junit}\"]\n"
        "ext {\n  more = [guava: '32.0-jre']\n}\n");
  const std::string a =
      Write("a/build.gradle",
            "version = '2.0'\n"
            "dependencies {\n"
            "  implementation \"org.springframework:spring-core:${versions.spring}\"\n"
            "  testImplementation libraries.junit\n"
            "  implementation \"com.google.guava:guava:$more.guava\"\n"
            "  implementation \"g:own:$version\"\n"
            "  implementation \"g:proj:${project.version}\"\n"
            "  implementation \"g:root:${rootProject.version}\"\n}\n");
  const std::string k =
      Write("k/build.gradle.kts",
            "plugins { kotlin(\"jvm\") }\n"
            "dependencies {\n  implementation(kotlin(\"stdlib\"))\n"
            "  implementation(kotlin(\"reflect\", \"1.9.0\"))\n"
            "  testImplementation(kotlin(\"test-junit5\", kotlinVersion))\n"
            "  implementation(\"org.jetbrains.kotlin:kotlin-script-runtime\")\n}\n");
  const std::string p = Write("p/build.gradle.kts",
                              "plugins { kotlin(\"jvm\") version \"1.8.10\" }\n"
                              "dependencies {\n  implementation(\"g:p:$version\")\n"
                              "  implementation(kotlin(\"stdlib-jdk8\"))\n}\n");
  auto deps_of = [&](const std::string& script) {
    auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(script);
    EXPECT_TRUE(built.ok()) << built.error().Text();
    return Deps(built->Dependencies);
  };
  EXPECT_EQ(deps_of(a), (std::vector<std::string>{
                            "EXTERNAL org.springframework:spring-core:5.3.1",
                            "EXTERNAL junit:junit:4.13", "EXTERNAL com.google.guava:guava:32.0-jre",
                            "EXTERNAL g:own:2.0", "EXTERNAL g:proj:2.0", "EXTERNAL g:root:1.0"}));
  EXPECT_EQ(deps_of(k), (std::vector<std::string>{
                            "EXTERNAL org.jetbrains.kotlin:kotlin-stdlib:1.9.22",
                            "EXTERNAL org.jetbrains.kotlin:kotlin-reflect:1.9.0",
                            "EXTERNAL org.jetbrains.kotlin:kotlin-test-junit5:1.9.22",
                            "EXTERNAL org.jetbrains.kotlin:kotlin-script-runtime:1.9.22"}));
  EXPECT_EQ(deps_of(p),
            (std::vector<std::string>{"EXTERNAL g:p:3.1",
                                      "EXTERNAL org.jetbrains.kotlin:kotlin-stdlib-jdk8:1.8.10"}));
  // Without any Kotlin plugin version the library stays without one (the driver warns).
  Write("k/build.gradle.kts", "dependencies { implementation(kotlin(\"stdlib\")) }\n");
  Write("build.gradle", "");
  EXPECT_EQ(deps_of(k), (std::vector<std::string>{"EXTERNAL org.jetbrains.kotlin:kotlin-stdlib:"}));
}

// Extra properties set inside the root's buildscript { } (ext.x = ..., ext { }, Kotlin's extra)
// are the root project's: its subprojects and its build class path see them, and what the rest
// of the root script sets afterwards wins.
struct EarlyExtraCase {
  const char* Name;
  const char* RootName;
  const char* Root;
  const char* ChildName;
  const char* Child;
};

class EarlyExtraTest : public BuilderTest, public ::testing::WithParamInterface<EarlyExtraCase> {};

TEST_P(EarlyExtraTest, BuildscriptExtraPropertiesAreTheProjects) {
  const EarlyExtraCase& c = GetParam();
  Write("settings.gradle", "include ':app'\n");
  const std::string root = Write(c.RootName, c.Root);
  const std::string child = Write(c.ChildName, c.Child);
  auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(child);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(
      Deps(built->Dependencies),
      (std::vector<std::string>{"EXTERNAL org.jetbrains.kotlin:kotlin-stdlib:1.9.22",
                                "EXTERNAL com.google.guava:guava:32.1.2-jre", "EXTERNAL g:s:2.0"}));
  // The class path is no dependency of the root.
  built = GradleProjectBuilder(env_, dir_.path()).BuildProject(root);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_TRUE(built->Dependencies.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyExtraTest,
    ::testing::Values(
        EarlyExtraCase{
            "Groovy", "build.gradle",
            "buildscript {\n  ext.kotlin_version = '1.9.22'\n"
            "  ext {\n    depends = [guava: 'com.google.guava:guava:32.1.2-jre']\n"
            "    shadowed = '1.0'\n  }\n"
            "  dependencies {\n"
            "    classpath \"org.jetbrains.kotlin:kotlin-gradle-plugin:$kotlin_version\"\n"
            "  }\n}\next.shadowed = '2.0'\n",
            "app/build.gradle",
            "dependencies {\n"
            "  implementation \"org.jetbrains.kotlin:kotlin-stdlib:$kotlin_version\"\n"
            "  implementation depends.guava\n  implementation \"g:s:$shadowed\"\n}\n"},
        EarlyExtraCase{
            "Kotlin", "build.gradle.kts",
            "buildscript {\n  val kotlin_version by extra(\"1.9.22\")\n"
            "  extra[\"guavaVersion\"] = \"32.1.2-jre\"\n  extra[\"shadowed\"] = \"1.0\"\n"
            "  dependencies {\n"
            "    classpath(\"org.jetbrains.kotlin:kotlin-gradle-plugin:$kotlin_version\")\n"
            "  }\n}\nextra[\"shadowed\"] = \"2.0\"\n",
            "app/build.gradle.kts",
            "dependencies {\n"
            "  "
            "implementation(\"org.jetbrains.kotlin:kotlin-stdlib:${rootProject.extra[\"kotlin_"
            "version\"]}\")\n"
            "  implementation(\"com.google.guava:guava:${rootProject.extra[\"guavaVersion\"]}\")\n"
            "  implementation(\"g:s:${rootProject.extra[\"shadowed\"]}\")\n}\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// With the refreshVersions plugin a dependency declares the version "_" and the root's
// versions.properties names it (version.<group>..<name>); one the file does not name keeps
// "_" (the driver warns and takes the latest), and so does every one without the file.
struct RefreshVersionsCase {
  const char* Name;
  const char* SettingsName;
  const char* Settings;
  const char* ChildName;
  const char* Child;
};

class RefreshVersionsTest : public BuilderTest,
                            public ::testing::WithParamInterface<RefreshVersionsCase> {};

TEST_P(RefreshVersionsTest, UnderscoreVersionsComeFromVersionsProperties) {
  const RefreshVersionsCase& c = GetParam();
  Write(c.SettingsName, c.Settings);
  const std::string child = Write(c.ChildName, c.Child);
  auto deps_of = [&]() {
    auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(child);
    EXPECT_TRUE(built.ok()) << built.error().Text();
    return Deps(built->Dependencies);
  };
  EXPECT_EQ(deps_of(), (std::vector<std::string>{"EXTERNAL org.apache.ant:ant:_",
                                                 "EXTERNAL com.beust:jcommander:_",
                                                 "EXTERNAL junit:junit:4.13.2"}));
  Write("versions.properties",
        "## refreshVersions\nversion.org.apache.ant..ant=1.10.9\n"
        "version.com.beust..jcommander=1.78\n  ## # available=1.81\n");
  EXPECT_EQ(deps_of(), (std::vector<std::string>{"EXTERNAL org.apache.ant:ant:1.10.9",
                                                 "EXTERNAL com.beust:jcommander:1.78",
                                                 "EXTERNAL junit:junit:4.13.2"}));
  Write("versions.properties", "version.org.apache.ant..ant=1.10.9\n");
  EXPECT_EQ(deps_of(), (std::vector<std::string>{"EXTERNAL org.apache.ant:ant:1.10.9",
                                                 "EXTERNAL com.beust:jcommander:_",
                                                 "EXTERNAL junit:junit:4.13.2"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshVersionsTest,
    ::testing::Values(
        RefreshVersionsCase{"Groovy", "settings.gradle",
                            "plugins {\n  id 'de.fayard.refreshVersions' version '0.10.0'\n}\n"
                            "include ':app'\n",
                            "app/build.gradle",
                            "dependencies {\n  api 'org.apache.ant:ant:_'\n"
                            "  implementation \"com.beust:jcommander:_\"\n"
                            "  testImplementation 'junit:junit:4.13.2'\n}\n"},
        RefreshVersionsCase{"Kotlin", "settings.gradle.kts",
                            "plugins {\n  id(\"de.fayard.refreshVersions\") version \"0.10.0\"\n}\n"
                            "include(\":app\")\n",
                            "app/build.gradle.kts",
                            "dependencies {\n  api(\"org.apache.ant:ant:_\")\n"
                            "  implementation(\"com.beust:jcommander:_\")\n"
                            "  testImplementation(\"junit:junit:4.13.2\")\n}\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BuilderTest, TypeSafeProjectAccessors) {
  Write("settings.gradle.kts", "include(\":feature:data-model\", \":feature\", \":app\")\n");
  const std::string model = Write("feature/data-model/build.gradle.kts", "");
  const std::string feature = Write("feature/build.gradle.kts", "");
  const std::string app =
      Write("app/build.gradle.kts",
            "dependencies {\n  implementation(projects.feature.dataModel)\n"
            "  implementation(projects.feature)\n  implementation(projects.unknown)\n}\n");
  auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(app);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(Deps(built->Dependencies),
            (std::vector<std::string>{
                "PROJECT module-feature-data-model:module-feature-data-model: @" + model,
                "PROJECT module-feature:module-feature: @" + feature}));
  EXPECT_EQ(ProjectAccessorPath(":a_b:c-d-e"), "aB.cDE");
}

TEST_F(BuilderTest, MultiProjectWithRenameAndRelocation) {
  Write("settings.gradle",
        "rootProject.name = 'shop'\ninclude ':app', ':core', ':lib'\n"
        "project(':core').name = 'kernel'\n"
        "project(':lib').projectDir = new File('libs/lib')\n");
  std::string app =
      Write("app/build.gradle",
            "plugins { id 'application' }\n"
            "repositories {\n  mavenCentral()\n  maven { url 'https://app.example/' }\n}\n"
            "dependencies {\n  implementation project(':kernel')\n"
            "  implementation project(':lib')\n  implementation 'org.a:b:1.0'\n}\n");
  Write("core/build.gradle",
        "plugins { id 'java-library' }\n"
        "repositories {\n  maven { url 'https://core.example/' }\n  google()\n}\n"
        "dependencies { api 'org.c:d:2.0' }\n");
  Write("libs/lib/build.gradle",
        "repositories { mavenCentral() }\ndependencies { implementation 'org.l:m:3' }\n");

  ::tw::testing::LogCapture log;
  auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(app);
  std::string out = log.Finish();
  ASSERT_TRUE(built.ok()) << built.error().Text();
  const GradleProject& p = *built;
  EXPECT_EQ(p.GradleFile, app);
  EXPECT_EQ(p.ProjectDir, dir_.path());
  EXPECT_EQ(Deps(p.Dependencies),
            (std::vector<std::string>{
                "EXTERNAL org.a:b:1.0",
                "PROJECT module-kernel:module-kernel: @" + Path("core/build.gradle"),
                "PROJECT module-lib:module-lib: @" + Path("libs/lib/build.gradle"),
            }));
  EXPECT_EQ(Keys(p.ModulesInfo),
            (std::vector<std::string>{Path("core/build.gradle"), Path("libs/lib/build.gradle")}));
  EXPECT_EQ(Deps(p.ModulesInfo.at(Path("core/build.gradle"))->Dependencies),
            std::vector<std::string>{"EXTERNAL org.c:d:2.0"});
  // In the order declared; the first custom repository of core has the same Id as the module's
  // own and is dropped.
  EXPECT_EQ(
      RepoIds(p.Repositories),
      (std::vector<std::string>{"builtIn-mavenCentral", "customMavenRepo-0", "builtIn-google"}));
  EXPECT_EQ(p.Repositories[1].Url, "https://app.example/");
  std::vector<std::string> plugins;
  for (const auto& pl : p.Plugins) plugins.push_back(pl.Id);
  EXPECT_EQ(plugins, (std::vector<std::string>{"application", "java-library"}));
  (void)out;
}
// A settings script is no project's build script: no model of its own, and the modules are the
// projects it includes.
TEST_F(BuilderTest, SettingsScriptIsNoModule) {
  const std::string settings = Write("settings.gradle", "include ':app', ':lib'\n");
  const std::string app =
      Write("app/build.gradle", "dependencies { implementation project(':lib') }\n");
  const std::string lib = Write("lib/build.gradle", "repositories { google() }\n");
  EXPECT_EQ(GradleBuilds(env_, {}).ModuleScripts({settings, app, lib}),
            (std::vector<std::string>{app, lib}));
  auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(settings);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_TRUE(built->Dependencies.empty());
  EXPECT_EQ(RepoIds(built->Repositories), std::vector<std::string>{"central"});
}

// Projects that depend on each other (a test-only loop included, as Gradle allows it): each
// model reaches the other once, and no cycle is reported.
TEST_F(BuilderTest, MutualDependenciesAreNoCycle) {
  Write("settings.gradle", "include ':a', ':b'\n");
  const std::string a =
      Write("a/build.gradle", "dependencies { testImplementation project(':b') }\n");
  const std::string b = Write("b/build.gradle", "dependencies { implementation project(':a') }\n");
  ::tw::testing::LogCapture log;
  auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(a);
  auto other = GradleProjectBuilder(env_, dir_.path()).BuildProject(b);
  std::string out = log.Finish();
  ASSERT_TRUE(built.ok()) << built.error().Text();
  ASSERT_TRUE(other.ok()) << other.error().Text();
  EXPECT_EQ(Keys(built->ModulesInfo), std::vector<std::string>{b});
  EXPECT_EQ(Deps(built->ModulesInfo.at(b)->Dependencies),
            std::vector<std::string>{"PROJECT module-a:module-a: @" + a});
  EXPECT_EQ(Deps(built->Dependencies),
            std::vector<std::string>{"PROJECT module-b:module-b: @" + b});
  EXPECT_EQ(Keys(other->ModulesInfo), std::vector<std::string>{a});
  EXPECT_EQ(out.find("cycle"), std::string::npos) << out;
}

// A build script without settings anywhere above is a build of its own: a project dependency
// names no project of it; nothing declared gives the central repository, and so does a script
// that does not exist.
TEST_F(BuilderTest, LoneScriptsAndMissingScripts) {
  const std::string app = Write("app/build.gradle",
                                "dependencies {\n  implementation project(':core')\n"
                                "  implementation 'x:y:1'\n}\n");
  auto built = GradleProjectBuilder(env_, dir_.path()).BuildProject(app);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(Deps(built->Dependencies), std::vector<std::string>{"EXTERNAL x:y:1"});
  ASSERT_EQ(built->Repositories.size(), 1u);
  EXPECT_EQ(built->Repositories[0].Id, "central");
  EXPECT_EQ(built->Repositories[0].Name, "Central Repository");
  EXPECT_EQ(built->Repositories[0].Url, "https://repo.maven.apache.org/maven2/");
  built = GradleProjectBuilder(env_, dir_.path()).BuildProject(Path("gone/build.gradle"));
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_TRUE(built->Dependencies.empty());
  EXPECT_EQ(RepoIds(built->Repositories), std::vector<std::string>{"central"});
}

TEST(GradleProjectUuidTest, TextOfModulesRepositoriesAndDependencies) {
  GradleProject p;
  p.ProjectDir = "/p";
  p.ModulesInfo["/p/z/build.gradle"] = std::make_shared<PartialGradleProject>();
  p.ModulesInfo["/p/a/build.gradle"] = std::make_shared<PartialGradleProject>();
  p.ModulesInfo["rel/build.gradle"] = std::make_shared<PartialGradleProject>();
  p.Repositories = {JavaRepository{"central", "Central Repository", "u"}};
  auto dep = std::make_shared<JavaDependency>();
  dep->Coordinates = std::make_shared<JavaCoordinates>();
  dep->Coordinates->GroupId = "g";
  dep->Coordinates->ArtifactId = "a";
  dep->Coordinates->Version = "1";
  dep->Coordinates->Type = "jar";
  p.Dependencies = {dep};
  std::string text("mod:a/build.gradle\0rel/build.gradle\0z/build.gradle\n", 51);
  text += "repo:central Central Repository\ng:a:jar:1\n";
  EXPECT_EQ(p.Uuid(), StringToUniqueID(text));
  EXPECT_EQ(p.Uuid().size(), 36u);
}

}  // namespace
}  // namespace tw::gradle

namespace tw::gradle {
namespace {

// "configuration notation" of each declaration of a project.
std::vector<std::string> Declared(const ProjectDeclarations& project) {
  std::vector<std::string> out;
  for (const DependencyDeclaration& d : project.Dependencies) {
    std::string text = d.Configuration + " ";
    if (d.Variant == DeclarationVariant::kPlatform) text += "platform ";
    if (d.Variant == DeclarationVariant::kEnforcedPlatform) text += "enforced ";
    if (d.IsProject()) {
      text += "@" + PathBase(PathDir(d.ProjectFile));
    } else {
      text += d.ModuleId() + ":" + d.Version.Require;
      if (!d.Version.Strictly.empty()) text += " strictly " + d.Version.Strictly;
    }
    out.push_back(text);
  }
  return out;
}

// The evaluator keeps the configuration that declares each dependency, in the order declared:
// Groovy and Kotlin forms, add("conf", ...), a quoted Kotlin configuration, platforms and project
// dependencies.
TEST_F(BuilderTest, DeclarationsKeepTheirConfigurations) {
  Write("settings.gradle", "include ':app', ':lib'\n");
  Write("lib/build.gradle", "dependencies {\n  api 'g:api:1'\n}\n");
  const std::string app = Write("app/build.gradle",
                                "dependencies {\n"
                                "  implementation 'g:a:1.0'\n"
                                "  testImplementation(\"g:t:2.0\")\n"
                                "  compileOnly group: 'g', name: 'c', version: '3'\n"
                                "  add(\"runtimeOnly\", \"g:r:4\")\n"
                                "  \"kapt\"(\"g:k:5\")\n"
                                "  annotationProcessor 'g:s:6!!'\n"
                                "  implementation platform('g:bom:7')\n"
                                "  implementation enforcedPlatform('g:ebom:8')\n"
                                "  testImplementation project(':lib')\n"
                                "}\n");
  Result<GradleProject> built = GradleProjectBuilder(env_, Path("")).BuildProject(app);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  ASSERT_EQ(built->Declarations.ByScript.count(app), 1u);
  EXPECT_EQ(Declared(*built->Declarations.ByScript.at(app)),
            (std::vector<std::string>{
                "implementation g:a:1.0", "testImplementation g:t:2.0", "compileOnly g:c:3",
                "runtimeOnly g:r:4", "kapt g:k:5", "annotationProcessor g:s: strictly 6",
                "implementation platform g:bom:7", "implementation enforced g:ebom:8",
                "testImplementation @lib"}));
  const std::string lib = Path("lib/build.gradle");
  ASSERT_EQ(built->Declarations.ByScript.count(lib), 1u);
  EXPECT_EQ(Declared(*built->Declarations.ByScript.at(lib)),
            std::vector<std::string>{"api g:api:1"});
}

}  // namespace
}  // namespace tw::gradle
