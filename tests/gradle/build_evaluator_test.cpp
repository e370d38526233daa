// Fixture builds evaluated as Gradle configures them, each construct in Groovy and Kotlin side by
// side, with the declarations Gradle makes of them for every project.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gradle/build_configurator.h"
#include "gradle/script_library.h"
#include "support/environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tw::gradle {
namespace {

// "configuration group:name:version" of a declaration; platforms, test fixtures and project
// dependencies marked.
std::string Text(const DependencyDeclaration& d) {
  std::string out = d.Configuration + " ";
  if (d.Variant == DeclarationVariant::kPlatform) out += "platform ";
  if (d.Variant == DeclarationVariant::kEnforcedPlatform) out += "enforcedPlatform ";
  if (d.TestFixtures) out += "testFixtures ";
  if (d.IsProject()) return out + "project " + d.ProjectPath;
  out += d.Group + ":" + d.Name + ":" + d.Version.Requested();
  if (!d.Version.Strictly.empty()) out += " strictly";
  if (!d.Classifier.empty()) out += ":" + d.Classifier;
  if (!d.Extension.empty()) out += "@" + d.Extension;
  for (const ModuleExclusion& e : d.Excludes) out += " -" + e.Group + ":" + e.Module;
  if (!d.Transitive) out += " intransitive";
  return out;
}

using Expected = std::map<std::string, std::vector<std::string>>;  // project path to texts

// One build: files (relative path to text) and the expected declarations of each project.
struct BuildCase {
  const char* Name;
  std::map<std::string, std::string> Files;
  Expected Declarations;
  Expected Constraints = {};
  // The build script whose build is read ("" for the root's build.gradle(.kts)).
  std::string Script = "";
  // When given: the paths of all the build's projects, in order.
  std::vector<std::string> Projects = {};
};

class BuildEvaluatorTest : public ::testing::TestWithParam<BuildCase> {};

std::map<std::string, std::vector<std::string>> Evaluate(
    const testing::TempDir& dir, const std::map<std::string, std::string>& files,
    Expected* constraints, const std::string& script = "") {
  std::string any_script;
  for (const auto& [path, text] : files) {
    if (path.ends_with("/")) {  // a directory with nothing in it
      dir.MakeDir(path);
      continue;
    }
    std::string written = dir.WriteFile(path, text);
    if ((path == "build.gradle" || path == "build.gradle.kts") && any_script.empty()) {
      any_script = written;
    }
  }
  if (!script.empty()) any_script = dir.Sub(script);
  GradleBuilds builds(tw::testing::SystemEnv(), {});
  std::optional<BuildDeclarations> declared =
      builds.Declarations(any_script.empty() ? dir.Sub("build.gradle") : any_script);
  std::map<std::string, std::vector<std::string>> out;
  if (!declared) return out;
  for (const auto& [path, project] : declared->ByPath) {
    std::vector<std::string>& texts = out[path];
    for (const DependencyDeclaration& d : project->Dependencies) texts.push_back(Text(d));
    if (constraints != nullptr) {
      for (const ConstraintDeclaration& c : project->Constraints) {
        (*constraints)[path].push_back(c.Configuration + " " + c.Group + ":" + c.Name + ":" +
                                       c.Version.Requested());
      }
    }
  }
  return out;
}

TEST_P(BuildEvaluatorTest, DeclaresWhatGradleDeclares) {
  const BuildCase& c = GetParam();
  testing::TempDir dir;
  Expected constraints;
  std::map<std::string, std::vector<std::string>> got =
      Evaluate(dir, c.Files, &constraints, c.Script);
  if (!c.Projects.empty()) {
    std::vector<std::string> paths;
    for (const auto& [path, texts] : got) paths.push_back(path);
    EXPECT_EQ(paths, c.Projects);
  }
  for (const auto& [path, expected] : c.Declarations) {
    EXPECT_EQ(got[path], expected) << "project " << path;
  }
  for (const auto& [path, expected] : c.Constraints) {
    EXPECT_EQ(constraints[path], expected) << "constraints of project " << path;
  }
}

// Kotlin/kotlinx-datetime's buildSrc: the Kotlin plugin's version read from the root's
// gradle.properties with java.util.Properties in a lazy extension property.
constexpr char kLazyKotlinVersion[] =
    "import java.util.*\n"
    "plugins { `kotlin-dsl` }\n"
    "val Project.kotlinVersion: String by lazy {\n"
    "  val kotlinVersion: String = providers.gradleProperty(\"kotlin_version\").orNull\n"
    "    ?: run {\n"
    "      val properties = Properties().apply {\n"
    "        file(\"../gradle.properties\").inputStream().use { load(it) }\n"
    "      }\n"
    "      properties.getProperty(\"defaultKotlinVersion\")\n"
    "    }\n"
    "  kotlinVersion\n"
    "}\n"
    "dependencies {\n"
    "  fun gradlePlugin(id: String, version: String): String = \"$id:$id.gradle.plugin:$version\"\n"
    "  implementation(gradlePlugin(\"org.jetbrains.kotlin.multiplatform\", kotlinVersion))\n"
    "}\n";

// Settings that list directories, system and project properties, java.util.Properties files,
// script methods, JVM test suites.
INSTANTIATE_TEST_SUITE_P(
    BuildEnvironment, BuildEvaluatorTest,
    ::testing::Values(
        // Script methods are the script's own: typed ones too, called before their definition;
        // the find operator =~ is true when the pattern occurs anywhere in the text.
        BuildCase{"ScriptMethodsGroovy",
                  {{"settings.gradle", "rootProject.name = 'fn'\ninclude 'a', 'b'\n"},
                   {"build.gradle",
                    "subprojects { subproject ->\n"
                    "  apply plugin: 'java-library'\n"
                    "  dependencies {\n"
                    "    if (usesOldGroovy(subproject)) { implementation "
                    "\"org.codehaus.groovy:groovy:3.0.22\" }\n"
                    "    else { api \"org.apache.groovy:groovy:4.0.23\" }\n"
                    "    if (subproject.name =~ /^(a|c)/) { testImplementation "
                    "\"junit:junit:4.13.2\" }\n"
                    "    if (later(subproject)) { implementation \"org.slf4j:slf4j-api:2.0.16\" }\n"
                    "    if (nameOf(subproject) ==~ /b/) { runtimeOnly 'r:whole:1' }\n"
                    "  }\n"
                    "}\n"
                    "boolean usesOldGroovy(Project p) { p.name in ['a'] }\n"
                    "def later(p) { return p.name == 'b' }\n"
                    "String nameOf(Project p) {\n  return p.name\n}\n"}},
                  {{":a",
                    {"implementation org.codehaus.groovy:groovy:3.0.22",
                     "testImplementation junit:junit:4.13.2"}},
                   {":b",
                    {"api org.apache.groovy:groovy:4.0.23",
                     "implementation org.slf4j:slf4j-api:2.0.16", "runtimeOnly r:whole:1"}}}},
        BuildCase{
            "ScriptMethodsKotlin",
            {{"settings.gradle.kts", "rootProject.name = \"fn\"\ninclude(\"a\", \"b\")\n"},
             {"build.gradle.kts",
              "subprojects {\n"
              "  apply(plugin = \"java-library\")\n"
              "  dependencies {\n"
              "    if (usesOldGroovy(project)) { \"implementation\"("
              "\"org.codehaus.groovy:groovy:3.0.22\") }\n"
              "    else { \"api\"(\"org.apache.groovy:groovy:4.0.23\") }\n"
              "    if (Regex(\"^(a|c)\").containsMatchIn(project.name)) {\n"
              "      \"testImplementation\"(\"junit:junit:4.13.2\")\n    }\n"
              "    if (project.name.matches(Regex(\"b\"))) { \"runtimeOnly\"(\"r:whole:1\") }\n"
              "  }\n"
              "}\n"
              "fun usesOldGroovy(p: Project): Boolean = p.name in listOf(\"a\")\n"}},
            {{":a",
              {"implementation org.codehaus.groovy:groovy:3.0.22",
               "testImplementation junit:junit:4.13.2"}},
             {":b", {"api org.apache.groovy:groovy:4.0.23", "runtimeOnly r:whole:1"}}}},
        // Settings that include the directories they list (java.io.File on the tree, entries in
        // the order of their names): eachDir, listFiles, File(dir, name).exists(), resolve,
        // isDirectory, a project's projectDir set to a listed directory.
        BuildCase{
            "SettingsListingGroovy",
            {{"settings.gradle",
              "rootProject.name = 'dist'\n"
              "rootDir.eachDir { dir -> if (dir.name.startsWith('spring-')) { include "
              "\":${dir.name}\" } }\n"
              "rootDir.listFiles().each {\n"
              "  if (it.isDirectory() && new File(it, 'build.gradle').exists()) include it.name\n"
              "}\n"
              "file('libraries').eachDir {\n"
              "  if (it.name.startsWith('apollo-')) {\n"
              "    include it.name\n    project(\":${it.name}\").projectDir = it\n  }\n}\n"
              "rootDir.eachDirMatch(~/tools-.*/) { include it.name }\n"},
             {"build.gradle",
              "subprojects {\n  apply plugin: 'java'\n"
              "  dependencies { implementation 'junit:junit:4.13.2' }\n}\n"},
             {"spring-a/", ""},
             {"spring-b/build.gradle", "dependencies { implementation 'b:own:1' }\n"},
             {"other/", ""},
             {"tools/build.gradle", "dependencies { implementation 't:t:1' }\n"},
             {"tools-x/", ""},
             {"libraries/apollo-api/build.gradle",
              "dependencies { implementation 'com.squareup.okio:okio:3.9.0' }\n"},
             {"libraries/docs/", ""}},
            {{":", {}},
             {":apollo-api",
              {"implementation junit:junit:4.13.2", "implementation com.squareup.okio:okio:3.9.0"}},
             {":spring-a", {"implementation junit:junit:4.13.2"}},
             {":spring-b", {"implementation junit:junit:4.13.2", "implementation b:own:1"}},
             {":tools", {"implementation junit:junit:4.13.2", "implementation t:t:1"}}},
            {},
            "",
            {":", ":apollo-api", ":spring-a", ":spring-b", ":tools", ":tools-x"}},
        BuildCase{
            "SettingsListingKotlin",
            {{"settings.gradle.kts",
              "rootProject.name = \"x\"\n"
              "rootProject.projectDir.resolve(\"libraries\").listFiles()!!\n"
              "  .filter { it.isDirectory }.filter { it.name.startsWith(\"apollo-\") }\n"
              "  .filter { File(it, \"build.gradle.kts\").exists() }\n"
              "  .forEach {\n    include(it.name)\n"
              "    project(\":${it.name}\").projectDir = it\n  }\n"
              "settingsDir.listFiles { f -> f.isDirectory && f.name.startsWith(\"spring-\") }"
              "?.forEach { include(it.name) }\n"},
             {"libraries/apollo-api/build.gradle.kts",
              "plugins { java }\n"
              "dependencies { implementation(\"com.squareup.okio:okio:3.9.0\") }\n"},
             {"libraries/apollo-ast/build.gradle.kts",
              "plugins { java }\n"
              "dependencies {\n  api(project(\":apollo-api\"))\n"
              "  implementation(\"junit:junit:4.13.2\")\n}\n"},
             {"libraries/docs/build.gradle.kts", "dependencies { implementation(\"a:b:1\") }\n"},
             {"libraries/apollo-empty/", ""},
             {"spring-a/", ""}},
            {{":apollo-api", {"implementation com.squareup.okio:okio:3.9.0"}},
             {":apollo-ast", {"api project :apollo-api", "implementation junit:junit:4.13.2"}},
             {":spring-a", {}}},
            {},
            "",
            {":", ":apollo-api", ":apollo-ast", ":spring-a"}},
        // System properties are the JVM's: those of systemProp.* in the root gradle.properties
        // (and a few of the platform), else the default; no -P properties are given.
        BuildCase{
            "SystemPropertiesKotlin",
            {{"settings.gradle.kts",
              "rootProject.name = \"x\"\n"
              "if (System.getProperty(\"kjs\", \"true\").toBoolean()) { include(\":js\") }\n"
              "if (System.getProperty(\"kwasm\") != null) { include(\":wasm\") }\n"
              "if (startParameter.projectProperties.get(\"swift\") != \"false\") {\n"
              "  include(\":swift\")\n}\n"},
             {"gradle.properties", "systemProp.prop.set=yes\n"},
             {"js/build.gradle.kts",
              "plugins { java }\n"
              "val loom = System.getProperty(\"loom\", \"false\").toBoolean()\n"
              "dependencies {\n"
              "  implementation(\"com.squareup.okio:okio:3.9.0\")\n"
              "  if (!loom) { implementation(\"junit:junit:4.13.2\") }\n"
              "  if (System.getProperty(\"prop.set\") == \"yes\") implementation(\"s:set:1\")\n"
              "  if (providers.systemProperty(\"prop.set\").orNull == \"yes\") {\n"
              "    implementation(\"s:provider:1\")\n  }\n"
              "  if (System.getProperty(\"os.name\").startsWith(\"Linux\")) {\n"
              "    runtimeOnly(\"s:linux:1\")\n  }\n"
              "  if (gradle.startParameter.projectProperties.isEmpty()) {\n"
              "    implementation(\"s:noprops:1\")\n  }\n"
              "}\n"},
             {"wasm/build.gradle.kts", "dependencies { implementation(\"a:b:1\") }\n"},
             {"swift/", ""}},
            {{":js",
              {"implementation com.squareup.okio:okio:3.9.0", "implementation junit:junit:4.13.2",
               "implementation s:set:1", "implementation s:provider:1", "runtimeOnly s:linux:1",
               "implementation s:noprops:1"}}},
            {},
            "",
            {":", ":js", ":swift"}},
        BuildCase{"SystemPropertiesGroovy",
                  {{"settings.gradle",
                    "rootProject.name = 'x'\n"
                    "if (System.getProperty('kjs', 'true').toBoolean()) { include ':js' }\n"
                    "if (!System.getProperties().containsKey('kwasm')) { include ':wasm' }\n"
                    "if (startParameter.projectProperties['swift'] != 'false') include ':swift'\n"},
                   {"gradle.properties", "systemProp.kjs=false\n"},
                   {"js/build.gradle", "dependencies { implementation 'a:b:1' }\n"},
                   {"wasm/build.gradle",
                    "apply plugin: 'java'\n"
                    "dependencies {\n  implementation 'w:w:1'\n"
                    "  if (System.properties['kjs'] == 'false') implementation 'w:nojs:1'\n}\n"},
                   {"swift/", ""}},
                  {{":wasm", {"implementation w:w:1", "implementation w:nojs:1"}}},
                  {},
                  "",
                  {":", ":swift", ":wasm"}},
        // Script functions called above their definition: a DependencyHandler extension (its
        // receiver is the dependencies { } block), a plain function.
        BuildCase{"HoistedFunctionsKotlin",
                  {{"settings.gradle.kts", "rootProject.name = \"x\"\n"},
                   {"build.gradle.kts",
                    "plugins { java }\n"
                    "dependencies {\n"
                    "  qaImplementation(\"com.squareup.leakcanary:leakcanary-android:2.14\")\n"
                    "  implementation(later(\"com.squareup.okio:okio:3.9.0\"))\n"
                    "}\n"
                    "fun DependencyHandler.qaImplementation(dependencyNotation: Any) =\n"
                    "  add(\"qaImplementation\", dependencyNotation)\n"
                    "private fun later(s: String) = s\n"}},
                  {{":",
                    {"qaImplementation com.squareup.leakcanary:leakcanary-android:2.14",
                     "implementation com.squareup.okio:okio:3.9.0"}}}},
        // java.util.Properties loaded from a file of the tree; a delegated extension property
        // (val Project.x by lazy { }) read where the script runs.
        BuildCase{"PropertiesFilesGroovy",
                  {{"settings.gradle", "include 'core'\n"},
                   {"deps.properties", "okio=3.9.0\njunit = 4.13.2\n"},
                   {"build.gradle",
                    "def props = new Properties()\n"
                    "props.load(file('deps.properties').newInputStream())\n"
                    "def more = new Properties()\n"
                    "file('deps.properties').withInputStream { more.load(it) }\n"
                    "subprojects {\n  apply plugin: 'java'\n  dependencies {\n"
                    "    implementation \"com.squareup.okio:okio:${props.getProperty('okio')}\"\n"
                    "    testImplementation \"junit:junit:${more['junit']}\"\n"
                    "    runtimeOnly \"r:r:${props.getProperty('missing', '1.0')}\"\n"
                    "  }\n}\n"}},
                  {{":core",
                    {"implementation com.squareup.okio:okio:3.9.0",
                     "testImplementation junit:junit:4.13.2", "runtimeOnly r:r:1.0"}}}},
        BuildCase{"PropertiesFilesKotlin",
                  {{"settings.gradle.kts", "rootProject.name = \"dt\"\ninclude(\":core\")\n"},
                   {"gradle.properties", "defaultKotlinVersion=2.1.20\n"},
                   {"buildSrc/build.gradle.kts", kLazyKotlinVersion},
                   {"core/build.gradle.kts",
                    "plugins { kotlin(\"multiplatform\") }\n"
                    "val local = java.util.Properties()\n"
                    "rootProject.file(\"gradle.properties\").reader().use { local.load(it) }\n"
                    "kotlin {\n  jvm()\n  sourceSets {\n    commonTest { dependencies {\n"
                    "      api(\"org.jetbrains.kotlin:kotlin-test\")\n"
                    "      implementation(\"k:k:${local[\"defaultKotlinVersion\"]}\")\n"
                    "    } }\n  }\n}\n"}},
                  {{":core",
                    {"commonTestApi org.jetbrains.kotlin:kotlin-test:2.1.20",
                     "commonTestImplementation k:k:2.1.20"}}}},
        BuildCase{"PropertiesFilesKotlinBuildSrc",
                  {{"settings.gradle.kts", "rootProject.name = \"dt\"\ninclude(\":core\")\n"},
                   {"gradle.properties", "defaultKotlinVersion=2.1.20\n"},
                   {"buildSrc/build.gradle.kts", kLazyKotlinVersion}},
                  {{":",
                    {"implementation org.jetbrains.kotlin.multiplatform:"
                     "org.jetbrains.kotlin.multiplatform.gradle.plugin:2.1.20"}}},
                  {},
                  "buildSrc/build.gradle.kts"},
        // JVM test suites: the built-in `test` declares into the test configurations, a
        // registered suite into its own (integrationTestImplementation, ...); configureEach and
        // withType(JvmTestSuite) run on every suite, those registered later too; project() in a
        // suite is the project itself (its classes are on the test classpaths already).
        BuildCase{"TestSuitesKotlin",
                  {{"settings.gradle.kts", "rootProject.name = \"suites\"\n"},
                   {"build.gradle.kts",
                    "plugins { `java-library` }\n"
                    "testing {\n  suites {\n"
                    "    withType(JvmTestSuite::class).configureEach {\n"
                    "      dependencies {\n"
                    "        implementation(\"org.assertj:assertj-core:3.27.7\")\n"
                    "        runtimeOnly(\"org.slf4j:slf4j-simple:2.0.18\")\n"
                    "      }\n    }\n"
                    "    val test by getting(JvmTestSuite::class) {\n"
                    "      dependencies { implementation(\"com.google.guava:guava:33.0.0-jre\") }\n"
                    "    }\n"
                    "    register<JvmTestSuite>(\"integrationTest\") {\n"
                    "      dependencies {\n        implementation(project())\n"
                    "        implementation(\"junit:junit:4.13.2\")\n"
                    "        annotationProcessor(\"com.google.auto.value:auto-value:1.11.1\")\n"
                    "      }\n    }\n"
                    "  }\n}\n"
                    "testing.suites.named<JvmTestSuite>(\"integrationTest\") {\n"
                    "  dependencies { compileOnly(\"c:c:1\") }\n}\n"
                    "dependencies { implementation(\"com.squareup.okio:okio:3.9.0\") }\n"}},
                  {{":",
                    {"testImplementation org.assertj:assertj-core:3.27.7",
                     "testRuntimeOnly org.slf4j:slf4j-simple:2.0.18",
                     "testImplementation com.google.guava:guava:33.0.0-jre",
                     "integrationTestImplementation org.assertj:assertj-core:3.27.7",
                     "integrationTestRuntimeOnly org.slf4j:slf4j-simple:2.0.18",
                     "integrationTestImplementation junit:junit:4.13.2",
                     "integrationTestAnnotationProcessor com.google.auto.value:auto-value:1.11.1",
                     "integrationTestCompileOnly c:c:1",
                     "implementation com.squareup.okio:okio:3.9.0"}}}},
        BuildCase{"TestSuitesGroovy",
                  {{"settings.gradle", "rootProject.name = 'suites'\n"},
                   {"build.gradle",
                    "plugins { id 'java-library' }\n"
                    "testing {\n  suites {\n"
                    "    configureEach {\n"
                    "      dependencies { implementation 'org.assertj:assertj-core:3.27.7' }\n"
                    "    }\n"
                    "    test {\n"
                    "      dependencies { implementation 'com.google.guava:guava:33.0.0-jre' }\n"
                    "    }\n"
                    "    integrationTest(JvmTestSuite) {\n"
                    "      dependencies {\n        implementation project()\n"
                    "        implementation 'junit:junit:4.13.2'\n      }\n    }\n"
                    "  }\n}\n"}},
                  {{":",
                    {"testImplementation org.assertj:assertj-core:3.27.7",
                     "testImplementation com.google.guava:guava:33.0.0-jre",
                     "integrationTestImplementation org.assertj:assertj-core:3.27.7",
                     "integrationTestImplementation junit:junit:4.13.2"}}}},
        // A provider of an absent property maps to absent; getOrElse gives the default.
        BuildCase{"AbsentPropertyProvidersKotlin",
                  {{"settings.gradle.kts",
                    "rootProject.name = \"x\"\n"
                    "val useLocal = providers.gradleProperty(\"x.local\").map(String::toBoolean)"
                    ".getOrElse(true)\n"
                    "val useLocal2 = providers.gradleProperty(\"x.local2\").map { it.toBoolean() }"
                    ".getOrElse(useLocal)\n"
                    "val off = providers.gradleProperty(\"x.off\").map(String::toBoolean)"
                    ".getOrElse(true)\n"
                    "if (useLocal && useLocal2) { include(\":app\") }\n"
                    "if (off) { include(\":never\") }\n"},
                   {"gradle.properties", "x.off=false\n"},
                   {"app/build.gradle.kts",
                    "plugins { java }\n"
                    "dependencies { implementation(\"junit:junit:4.13.2\") }\n"}},
                  {{":app", {"implementation junit:junit:4.13.2"}}},
                  {},
                  "",
                  {":", ":app"}},
        // A module an included build's project publishes (its group and name) is that project,
        // as Gradle substitutes it; a build included for its plugins only substitutes nothing.
        BuildCase{"IncludedBuildSubstitutesKotlin",
                  {{"settings.gradle.kts",
                    "pluginManagement { includeBuild(\"logic\") }\n"
                    "rootProject.name = \"x\"\n"
                    "includeBuild(\"comp\")\n"
                    "include(\":app\")\n"},
                   {"comp/settings.gradle.kts", "rootProject.name = \"comp\"\ninclude(\":lib\")\n"},
                   {"comp/lib/build.gradle.kts",
                    "plugins { `java-library` }\n"
                    "group = \"com.acme\"\n"
                    "dependencies { implementation(\"com.squareup.okio:okio:3.9.0\") }\n"},
                   {"logic/settings.gradle.kts", "rootProject.name = \"logic\"\n"},
                   {"logic/build.gradle.kts", "plugins { `kotlin-dsl` }\ngroup = \"com.logic\"\n"},
                   {"app/build.gradle.kts",
                    "plugins { java }\n"
                    "dependencies {\n  implementation(\"com.acme:lib:0.1.0-SNAPSHOT\")\n"
                    "  implementation(\"junit:junit:4.13.2\")\n"
                    "  implementation(\"com.logic:logic:1.0\")\n}\n"}},
                  {{":app",
                    {"implementation project :lib", "implementation junit:junit:4.13.2",
                     "implementation com.logic:logic:1.0"}}}},
        // A switch case of a pattern (~/re/) matches the whole text, as Pattern.isCase.
        BuildCase{"SwitchPatternGroovy",
                  {{"settings.gradle", "include 'core-api', 'app'\n"},
                   {"build.gradle",
                    "subprojects {\n  apply plugin: 'java'\n  switch (project.name) {\n"
                    "    case ~/core.*/:\n      dependencies { api 'c:core:1' }\n      break\n"
                    "    case ~/ap/:\n      dependencies { api 'never:prefix:1' }\n      break\n"
                    "    default:\n      dependencies { implementation 'd:other:1' }\n  }\n}\n"}},
                  {{":core-api", {"api c:core:1"}}, {":app", {"implementation d:other:1"}}}}),
    [](const auto& info) { return std::string(info.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Constructs, BuildEvaluatorTest,
    ::testing::Values(
        // Declarations in both DSLs: several notations in one call, map notation, classifiers
        // and extensions, a commented-out line, a string configuration name, add(...).
        BuildCase{"NotationsGroovy",
                  {{"settings.gradle", "rootProject.name = 'x'\n"},
                   {"build.gradle",
                    "dependencies {\n"
                    "  implementation 'a:b:1', 'c:d:2'\n"
                    "  // implementation 'gone:gone:1'\n"
                    "  /* api 'gone:too:1' */\n"
                    "  api group: 'g', name: 'n', version: '3', classifier: 'jdk8'\n"
                    "  runtimeOnly 'e:f:4@aar'\n"
                    "  add('testImplementation', 'h:i:5')\n"
                    "  'kapt'('k:l:6')\n"
                    "  implementation('m:n:v2.0.0')\n"
                    "}\n"}},
                  {{":",
                    {"implementation a:b:1", "implementation c:d:2", "api g:n:3:jdk8",
                     "runtimeOnly e:f:4@aar", "testImplementation h:i:5", "kapt k:l:6",
                     "implementation m:n:v2.0.0"}}}},
        BuildCase{"NotationsKotlin",
                  {{"settings.gradle.kts", "rootProject.name = \"x\"\n"},
                   {"build.gradle.kts",
                    "dependencies {\n"
                    "  implementation(\"a:b:1\")\n  implementation(\"c:d:2\")\n"
                    "  // implementation(\"gone:gone:1\")\n"
                    "  api(group = \"g\", name = \"n\", version = \"3\", classifier = \"jdk8\")\n"
                    "  runtimeOnly(\"e:f:4@aar\")\n"
                    "  add(\"testImplementation\", \"h:i:5\")\n"
                    "  \"kapt\"(\"k:l:6\")\n"
                    "  implementation(\"m:n:v2.0.0\")\n"
                    "}\n"}},
                  {{":",
                    {"implementation a:b:1", "implementation c:d:2", "api g:n:3:jdk8",
                     "runtimeOnly e:f:4@aar", "testImplementation h:i:5", "kapt k:l:6",
                     "implementation m:n:v2.0.0"}}}},
        // Cross-project blocks run on their targets: allprojects, subprojects, project(':x') { },
        // configure over a set computed with findAll / filter; the closures see the root's
        // variables; a test-only loop of project dependencies is no cycle.
        BuildCase{
            "CrossProjectGroovy",
            {{"settings.gradle", "include 'core', 'core-extra', 'app', 'testing'\n"},
             {"build.gradle",
              "def v = '1.0'\n"
              "ext { coreProjects = subprojects.findAll { it.name.startsWith('core') } }\n"
              "allprojects { dependencies { implementation \"g:all:$v\" } }\n"
              "subprojects { apply plugin: 'java' }\n"
              "configure(project.coreProjects) { dependencies { api 'g:core-only:1' } }\n"
              "project(':app') { dependencies { implementation project(':core') } }\n"
              "project(':core') { dependencies { testImplementation project(':testing') } }\n"},
             {"testing/build.gradle", "dependencies { implementation project(':core') }\n"},
             {"core/build.gradle", ""},
             {"app/build.gradle", "dependencies { implementation 'g:app:2' }\n"}},
            {{":", {"implementation g:all:1.0"}},
             {":app",
              {"implementation g:all:1.0", "implementation project :core",
               "implementation g:app:2"}},
             {":core",
              {"implementation g:all:1.0", "api g:core-only:1",
               "testImplementation project :testing"}},
             {":core-extra", {"implementation g:all:1.0", "api g:core-only:1"}},
             {":testing", {"implementation g:all:1.0", "implementation project :core"}}}},
        BuildCase{
            "CrossProjectKotlin",
            {{"settings.gradle.kts", "include(\"core\", \"core-extra\", \"app\", \"testing\")\n"},
             {"build.gradle.kts",
              "val v = \"1.0\"\n"
              "val coreProjects by extra(subprojects.filter { it.name.startsWith(\"core\") })\n"
              "allprojects { dependencies { \"implementation\"(\"g:all:$v\") } }\n"
              "subprojects { apply(plugin = \"java\") }\n"
              "configure(coreProjects) { dependencies { \"api\"(\"g:core-only:1\") } }\n"
              "project(\":app\") { dependencies { \"implementation\"(project(\":core\")) } }\n"
              "project(\":core\") {\n"
              "  dependencies { \"testImplementation\"(project(\":testing\")) }\n}\n"},
             {"testing/build.gradle.kts", "dependencies { implementation(project(\":core\")) }\n"},
             {"core/build.gradle.kts", ""},
             {"app/build.gradle.kts", "dependencies { implementation(\"g:app:2\") }\n"}},
            {{":", {"implementation g:all:1.0"}},
             {":app",
              {"implementation g:all:1.0", "implementation project :core",
               "implementation g:app:2"}},
             {":core",
              {"implementation g:all:1.0", "api g:core-only:1",
               "testImplementation project :testing"}},
             {":core-extra", {"implementation g:all:1.0", "api g:core-only:1"}},
             {":testing", {"implementation g:all:1.0", "implementation project :core"}}}},
        // ext maps and lists built in code, +=, inherited by the children; a script applied
        // from inside buildscript { } puts its ext properties on the project.
        BuildCase{
            "ExtMapsGroovy",
            {{"settings.gradle", "include 'lib'\n"},
             {"build.gradle",
              "buildscript { apply from: 'gradle/versions.gradle' }\n"
              "ext {\n  versions = [:]\n  libs = [:]\n}\n"
              "versions += [zstd: '1.5', junit: '5.10']\n"
              "libs += [zstd: \"com.github.luben:zstd-jni:$versions.zstd\"]\n"
              "libs.junit = \"org.junit.jupiter:junit-jupiter:${versions.junit}\"\n"
              "ext.runtimeTestLibs = ['r:one:1', 'r:two:2']\n"},
             {"gradle/versions.gradle", "ext.guavaVersion = '33.0-jre'\n"},
             {"lib/build.gradle",
              "dependencies {\n  implementation libs.zstd\n  testImplementation libs.junit\n"
              "  testRuntimeOnly runtimeTestLibs\n"
              "  implementation \"com.google.guava:guava:$guavaVersion\"\n}\n"}},
            {{":lib",
              {"implementation com.github.luben:zstd-jni:1.5",
               "testImplementation org.junit.jupiter:junit-jupiter:5.10", "testRuntimeOnly r:one:1",
               "testRuntimeOnly r:two:2", "implementation com.google.guava:guava:33.0-jre"}}}},
        BuildCase{
            "ExtMapsKotlin",
            {{"settings.gradle.kts", "include(\"lib\")\n"},
             {"build.gradle.kts",
              "buildscript { apply(from = \"gradle/versions.gradle.kts\") }\n"
              "val versions = mutableMapOf(\"zstd\" to \"1.5\")\n"
              "extra[\"zstd\"] = \"com.github.luben:zstd-jni:${versions[\"zstd\"]}\"\n"
              "extra[\"runtimeTestLibs\"] = listOf(\"r:one:1\", \"r:two:2\")\n"},
             {"gradle/versions.gradle.kts", "extra[\"guavaVersion\"] = \"33.0-jre\"\n"},
             {"lib/build.gradle.kts",
              "val guavaVersion: String by project\n"
              "dependencies {\n  implementation(rootProject.extra[\"zstd\"] as String)\n"
              "  testRuntimeOnly(rootProject.extra[\"runtimeTestLibs\"]!!)\n"
              "  implementation(\"com.google.guava:guava:$guavaVersion\")\n}\n"}},
            {{":lib",
              {"implementation com.github.luben:zstd-jni:1.5", "testRuntimeOnly r:one:1",
               "testRuntimeOnly r:two:2", "implementation com.google.guava:guava:33.0-jre"}}}},
        // gradle.properties, findProperty / hasProperty / providers.gradleProperty, conditions
        // evaluated when known, a branch with an unknown condition not taken, a project that a
        // property's default switches off is not included.
        BuildCase{"PropertiesAndConditionsGroovy",
                  {{"gradle.properties", "withExtras=false\nlibVersion=2.1\n"},
                   {"settings.gradle",
                    "include 'a'\nif (hasProperty('withExtras') && withExtras.toBoolean()) {\n"
                    "  include 'extras'\n}\n"},
                   {"build.gradle", ""},
                   {"extras/build.gradle", "dependencies { implementation 'x:x:1' }\n"},
                   {"a/build.gradle",
                    "dependencies {\n"
                    "  implementation \"g:lib:${findProperty('libVersion')}\"\n"
                    "  if (project.hasProperty('noSuch')) { implementation 'g:never:1' }\n"
                    "  if (findProperty('withExtras') == 'true') { implementation 'g:never2:1' }\n"
                    "  else { implementation 'g:else:1' }\n"
                    "  if (System.currentTimeMillis() > 0) { implementation 'g:unknown:1' }\n"
                    "  def v = providers.gradleProperty('missing').getOrElse('3.0')\n"
                    "  implementation \"g:default:$v\"\n"
                    "}\n"}},
                  {{":", {}},
                   {":a",
                    {"implementation g:lib:2.1", "implementation g:else:1",
                     "implementation g:default:3.0"}}}},
        BuildCase{"PropertiesAndConditionsKotlin",
                  {{"gradle.properties", "withExtras=false\nlibVersion=2.1\n"},
                   {"settings.gradle.kts",
                    "include(\"a\")\n"
                    "if (providers.gradleProperty(\"withExtras\").orNull == \"true\") {\n"
                    "  include(\"extras\")\n}\n"},
                   {"build.gradle.kts", ""},
                   {"extras/build.gradle.kts", "dependencies { implementation(\"x:x:1\") }\n"},
                   {"a/build.gradle.kts",
                    "val libVersion: String by project\n"
                    "dependencies {\n"
                    "  implementation(\"g:lib:$libVersion\")\n"
                    "  if (project.hasProperty(\"noSuch\")) { implementation(\"g:never:1\") }\n"
                    "  if ((findProperty(\"withExtras\") as String?)?.toBoolean() == true) {\n"
                    "    implementation(\"g:never2:1\")\n"
                    "  } else { implementation(\"g:else:1\") }\n"
                    "  if (System.currentTimeMillis() > 0) { implementation(\"g:unknown:1\") }\n"
                    "  val v = providers.gradleProperty(\"missing\").getOrElse(\"3.0\")\n"
                    "  implementation(\"g:default:$v\")\n"
                    "}\n"}},
                  {{":", {}},
                   {":a",
                    {"implementation g:lib:2.1", "implementation g:else:1",
                     "implementation g:default:3.0"}}}},
        // Platforms (also through dependencies. and project.dependencies.), constraints,
        // rich versions, excludes, test fixtures.
        BuildCase{
            "PlatformsAndConstraintsGroovy",
            {{"settings.gradle", "include 'lib'\n"},
             {"build.gradle", ""},
             {"lib/build.gradle",
              "dependencies {\n"
              "  implementation platform('b:bom:1')\n"
              "  api dependencies.enforcedPlatform('b:forced:2')\n"
              "  implementation project.dependencies.platform('b:third:3')\n"
              "  implementation('x:y:1') { exclude group: 'e', module: 'm' ; transitive = false }\n"
              "  implementation('x:z') { version { strictly '2.0' } }\n"
              "  testImplementation testFixtures(project(':lib'))\n"
              "  constraints { implementation 'c:d:1.5' }\n"
              "}\n"}},
            {{":lib",
              {"implementation platform b:bom:1", "api enforcedPlatform b:forced:2",
               "implementation platform b:third:3", "implementation x:y:1 -e:m intransitive",
               "implementation x:z:2.0 strictly", "testImplementation testFixtures project :lib"}}},
            {{":lib", {"implementation c:d:1.5"}}}},
        BuildCase{
            "PlatformsAndConstraintsKotlin",
            {{"settings.gradle.kts", "include(\"lib\")\n"},
             {"build.gradle.kts", ""},
             {"lib/build.gradle.kts",
              "dependencies {\n"
              "  implementation(platform(\"b:bom:1\"))\n"
              "  api(dependencies.enforcedPlatform(\"b:forced:2\"))\n"
              "  implementation(project.dependencies.platform(\"b:third:3\"))\n"
              "  implementation(\"x:y:1\") {\n    exclude(group = \"e\", module = \"m\")\n"
              "    isTransitive = false\n  }\n"
              "  implementation(\"x:z\") { version { strictly(\"2.0\") } }\n"
              "  testImplementation(testFixtures(project(\":lib\")))\n"
              "  constraints { implementation(\"c:d:1.5\") }\n"
              "}\n"}},
            {{":lib",
              {"implementation platform b:bom:1", "api enforcedPlatform b:forced:2",
               "implementation platform b:third:3", "implementation x:y:1 -e:m intransitive",
               "implementation x:z:2.0 strictly", "testImplementation testFixtures project :lib"}}},
            {{":lib", {"implementation c:d:1.5"}}}},
        // Version catalogs: accessors, bundles, findLibrary / findBundle / findVersion,
        // versionCatalogs.named, getByType<VersionCatalogsExtension>(), a catalog the settings
        // declare; plugins by alias; kotlin("x") versioned by the applied Kotlin plugin.
        BuildCase{"CatalogsGroovy",
                  {{"settings.gradle",
                    "dependencyResolutionManagement {\n  versionCatalogs {\n"
                    "    tools { from(files('gradle/tools.toml')) }\n  }\n}\ninclude 'app'\n"},
                   {"gradle/libs.versions.toml",
                    "[versions]\nkotlin = \"2.2.21\"\nokhttp = \"4.12.0\"\n"
                    "[libraries]\nokhttp = { module = \"com.squareup.okhttp3:okhttp\", "
                    "version.ref = \"okhttp\" }\n"
                    "androidx-core-ktx = \"androidx.core:core-ktx:1.13.1\"\n"
                    "compose-bom = \"androidx.compose:compose-bom:2024.06.00\"\n"
                    "compose-ui = { module = \"androidx.compose.ui:ui\" }\n"
                    "[bundles]\nnet = [\"okhttp\", \"androidx-core-ktx\"]\n"
                    "[plugins]\nkotlin-jvm = { id = \"org.jetbrains.kotlin.jvm\", "
                    "version.ref = \"kotlin\" }\n"},
                   {"gradle/tools.toml", "[libraries]\nlint = \"t:lint:9\"\n"},
                   {"build.gradle", "plugins { alias(libs.plugins.kotlin.jvm) apply false }\n"},
                   {"app/build.gradle",
                    "plugins { id 'org.jetbrains.kotlin.jvm' }\n"
                    "def catalog = versionCatalogs.named('libs')\n"
                    "dependencies {\n"
                    "  implementation libs.androidx.core.ktx\n"
                    "  implementation platform(libs.compose.bom)\n"
                    "  implementation libs.compose.ui\n"
                    "  implementation libs.bundles.net\n"
                    "  implementation catalog.findLibrary('okhttp').get()\n"
                    "  implementation \"g:v:${catalog.findVersion('okhttp').get()}\"\n"
                    "  implementation tools.lint\n"
                    "  implementation 'org.jetbrains.kotlin:kotlin-reflect'\n"
                    "}\n"}},
                  {{":app",
                    {"implementation androidx.core:core-ktx:1.13.1",
                     "implementation platform androidx.compose:compose-bom:2024.06.00",
                     "implementation androidx.compose.ui:ui:",
                     "implementation com.squareup.okhttp3:okhttp:4.12.0",
                     "implementation androidx.core:core-ktx:1.13.1",
                     "implementation com.squareup.okhttp3:okhttp:4.12.0",
                     "implementation g:v:4.12.0", "implementation t:lint:9",
                     "implementation org.jetbrains.kotlin:kotlin-reflect:2.2.21"}}}},
        BuildCase{
            "CatalogsKotlin",
            {{"settings.gradle.kts",
              "dependencyResolutionManagement {\n  versionCatalogs {\n"
              "    create(\"tools\") { from(files(\"gradle/tools.toml\")) }\n  }\n}\n"
              "include(\":app\")\n"},
             {"gradle/libs.versions.toml",
              "[versions]\nkotlin = \"2.2.21\"\nokhttp = \"4.12.0\"\n"
              "[libraries]\nokhttp = { module = \"com.squareup.okhttp3:okhttp\", "
              "version.ref = \"okhttp\" }\n"
              "androidx-core-ktx = \"androidx.core:core-ktx:1.13.1\"\n"
              "compose-bom = \"androidx.compose:compose-bom:2024.06.00\"\n"
              "compose-ui = { module = \"androidx.compose.ui:ui\" }\n"
              "[bundles]\nnet = [\"okhttp\", \"androidx-core-ktx\"]\n"
              "[plugins]\nkotlin-jvm = { id = \"org.jetbrains.kotlin.jvm\", "
              "version.ref = \"kotlin\" }\n"},
             {"gradle/tools.toml", "[libraries]\nlint = \"t:lint:9\"\n"},
             {"build.gradle.kts", "plugins { alias(libs.plugins.kotlin.jvm) apply false }\n"},
             {"app/build.gradle.kts",
              "plugins { kotlin(\"jvm\") }\n"
              "val catalog = extensions.getByType<VersionCatalogsExtension>().named(\"libs\")\n"
              "dependencies {\n"
              "  implementation(libs.androidx.core.ktx)\n"
              "  implementation(platform(libs.compose.bom))\n"
              "  implementation(libs.compose.ui)\n"
              "  implementation(libs.bundles.net)\n"
              "  implementation(catalog.findLibrary(\"okhttp\").get())\n"
              "  testImplementation(catalog.findBundle(\"net\").get())\n"
              "  implementation(\"g:v:${catalog.findVersion(\"okhttp\").get()}\")\n"
              "  implementation(tools.lint)\n"
              "  implementation(kotlin(\"reflect\"))\n"
              "}\n"}},
            {{":app",
              {"implementation androidx.core:core-ktx:1.13.1",
               "implementation platform androidx.compose:compose-bom:2024.06.00",
               "implementation androidx.compose.ui:ui:",
               "implementation com.squareup.okhttp3:okhttp:4.12.0",
               "implementation androidx.core:core-ktx:1.13.1",
               "implementation com.squareup.okhttp3:okhttp:4.12.0",
               "testImplementation com.squareup.okhttp3:okhttp:4.12.0",
               "testImplementation androidx.core:core-ktx:1.13.1", "implementation g:v:4.12.0",
               "implementation t:lint:9",
               "implementation org.jetbrains.kotlin:kotlin-reflect:2.2.21"}}}},
        // Spaces around the parts of a catalog's coordinates are not part of them (Pokedex
        // writes module = " androidx.palette:palette-ktx").
        BuildCase{"CatalogSpacesGroovy",
                  {{"settings.gradle", "rootProject.name = 'x'\n"},
                   {"gradle/libs.versions.toml",
                    "[versions]\npalette = \"1.0.0\"\n"
                    "[libraries]\npalette = { module = \" androidx.palette:palette-ktx \", "
                    "version.ref = \"palette\" }\n"
                    "core = \"androidx.core : core-ktx : 1.13.1\"\n"},
                   {"build.gradle",
                    "dependencies {\n  implementation libs.palette\n"
                    "  implementation libs.core\n}\n"}},
                  {{":",
                    {"implementation androidx.palette:palette-ktx:1.0.0",
                     "implementation androidx.core:core-ktx:1.13.1"}}}},
        BuildCase{"CatalogSpacesKotlin",
                  {{"settings.gradle.kts", "rootProject.name = \"x\"\n"},
                   {"gradle/libs.versions.toml",
                    "[versions]\npalette = \"1.0.0\"\n"
                    "[libraries]\npalette = { module = \" androidx.palette:palette-ktx \", "
                    "version.ref = \"palette\" }\n"
                    "core = \"androidx.core : core-ktx : 1.13.1\"\n"},
                   {"build.gradle.kts",
                    "dependencies {\n  implementation(libs.palette)\n"
                    "  implementation(libs.core)\n}\n"}},
                  {{":",
                    {"implementation androidx.palette:palette-ktx:1.0.0",
                     "implementation androidx.core:core-ktx:1.13.1"}}}},
        // Convention plugins: a precompiled script plugin of buildSrc, and a binary plugin of an
        // included build registered with gradlePlugin { plugins { register } } whose class adds
        // dependencies through a catalog helper; plugins.withId / pluginManager.withPlugin and
        // afterEvaluate run when Gradle runs them.
        BuildCase{
            "ConventionPluginsKotlin",
            {{"settings.gradle.kts",
              "pluginManagement { includeBuild(\"build-logic\") }\ninclude(\":app\")\n"},
             {"gradle/libs.versions.toml",
              "[libraries]\ntimber = \"com.jakewharton.timber:timber:5.0.1\"\n"
              "kotlin-bom = \"org.jetbrains.kotlin:kotlin-bom:2.0.0\"\n"},
             {"build-logic/settings.gradle.kts",
              "dependencyResolutionManagement {\n  versionCatalogs {\n"
              "    create(\"libs\") { from(files(\"../gradle/libs.versions.toml\")) }\n"
              "  }\n}\ninclude(\":convention\")\n"},
             {"build-logic/convention/build.gradle.kts",
              "plugins { `kotlin-dsl` }\n"
              "dependencies { compileOnly(\"org.jetbrains.kotlin:kotlin-gradle-plugin:2.2.21\") }\n"
              "gradlePlugin {\n  plugins {\n    register(\"androidLibrary\") {\n"
              "      id = \"acme.android.library\"\n"
              "      implementationClass = \"AndroidLibraryConventionPlugin\"\n"
              "    }\n  }\n}\n"},
             {"build-logic/convention/src/main/kotlin/AndroidLibraryConventionPlugin.kt",
              "import org.gradle.api.Plugin\nimport org.gradle.api.Project\n"
              "class AndroidLibraryConventionPlugin : Plugin<Project> {\n"
              "  override fun apply(target: Project) {\n"
              "    with(target) {\n"
              "      pluginManager.apply(\"org.jetbrains.kotlin.android\")\n"
              "      dependencies {\n"
              "        add(\"implementation\", platform(libs.findLibrary(\"kotlin-bom\").get()))\n"
              "        add(\"implementation\", library(\"timber\"))\n"
              "        \"testImplementation\"(kotlin(\"test\"))\n"
              "      }\n"
              "    }\n  }\n}\n"},
             {"build-logic/convention/src/main/kotlin/Catalog.kt",
              "import org.gradle.api.Project\n"
              "val Project.libs\n"
              "  get(): VersionCatalog = "
              "extensions.getByType<VersionCatalogsExtension>().named(\"libs\")\n"
              "fun Project.library(name: String) = libs.findLibrary(name).get()\n"},
             {"buildSrc/src/main/kotlin/java-conventions.gradle.kts",
              "plugins { `java-library` }\n"
              "dependencies { testImplementation(\"g:junit:5.0\") }\n"
              "afterEvaluate { dependencies { \"implementation\"(\"g:late:1\") } }\n"},
             {"build.gradle.kts", ""},
             {"app/build.gradle.kts",
              "plugins {\n  id(\"acme.android.library\")\n  id(\"java-conventions\")\n}\n"
              "pluginManager.withPlugin(\"org.jetbrains.kotlin.android\") {\n"
              "  dependencies { implementation(\"g:with-kotlin:1\") }\n}\n"
              "plugins.withId(\"com.android.application\") {\n"
              "  dependencies { implementation(\"g:never:1\") }\n}\n"}},
            {{":app",
              {"implementation platform org.jetbrains.kotlin:kotlin-bom:2.0.0",
               "implementation com.jakewharton.timber:timber:5.0.1",
               "testImplementation org.jetbrains.kotlin:kotlin-test:2.2.21",
               "testImplementation g:junit:5.0", "implementation g:with-kotlin:1",
               "implementation g:late:1"}}}},
        BuildCase{"ConventionPluginsGroovy",
                  {{"settings.gradle", "includeBuild 'build-logic'\ninclude 'app'\n"},
                   {"build-logic/build.gradle", "plugins { id 'groovy-gradle-plugin' }\n"},
                   {"buildSrc/src/main/resources/META-INF/gradle-plugins/acme.marker.properties",
                    "implementation-class=acme.MarkerPlugin\n"},
                   {"buildSrc/src/main/kotlin/acme/MarkerPlugin.kt",
                    "package acme\nclass MarkerPlugin : Plugin<Project> {\n"
                    "  override fun apply(project: Project) {\n"
                    "    project.dependencies.add(\"implementation\", \"g:marker:1\")\n  }\n}\n"},
                   {"build-logic/src/main/groovy/acme.java-conventions.gradle",
                    "plugins { id 'java-library' }\n"
                    "dependencies { testImplementation 'g:junit:5.0' }\n"},
                   {"build.gradle", ""},
                   {"app/build.gradle",
                    "plugins {\n  id 'acme.java-conventions'\n  id 'acme.marker'\n}\n"
                    "plugins.withId('java-library') { dependencies { api 'g:with-java:1' } }\n"
                    "afterEvaluate { dependencies { implementation 'g:late:1' } }\n"}},
                  {{":app",
                    {"testImplementation g:junit:5.0", "implementation g:marker:1",
                     "api g:with-java:1", "implementation g:late:1"}}}},
        // Binary plugins written in Java (Spring Framework's buildSrc): the registered class's
        // apply(Project) runs, with `new` objects of the other classes, Java's accessors
        // (getDependencies(), getConfigurations().getByName(..).getDependencies()), plugins
        // named by class (withType(JavaBasePlugin.class, ..), apply(CheckstylePlugin.class)),
        // constructors, fields, casts, method references and switch.
        BuildCase{
            "ConventionPluginsJava",
            {{"settings.gradle", "include 'core', 'docs'\n"},
             {"gradle.properties", "byteBuddyVersion=1.17.6\ncheckstyleVersion=10.12.4\n"},
             {"buildSrc/build.gradle",
              "plugins { id 'java-gradle-plugin' }\n"
              "gradlePlugin {\n  plugins {\n    conventionsPlugin {\n"
              "      id = 'acme.conventions'\n"
              "      implementationClass = 'org.acme.build.ConventionsPlugin'\n    }\n  }\n}\n"},
             {"buildSrc/src/main/java/org/acme/build/ConventionsPlugin.java",
              "package org.acme.build;\n\nimport org.gradle.api.Plugin;\n"
              "import org.gradle.api.Project;\n\n"
              "public class ConventionsPlugin implements Plugin<Project> {\n"
              "\t@Override\n\tpublic void apply(Project project) {\n"
              "\t\tnew CheckstyleConventions().apply(project);\n"
              "\t\tnew TestConventions(\"5.10.0\").apply(project);\n\t}\n}\n"},
             {"buildSrc/src/main/java/org/acme/build/CheckstyleConventions.java",
              "package org.acme.build;\n\n"
              "public class CheckstyleConventions {\n"
              "\tpublic void apply(Project project) {\n"
              "\t\tproject.getPlugins().withType(JavaBasePlugin.class, (java) -> {\n"
              "\t\t\tproject.getPlugins().apply(CheckstylePlugin.class);\n"
              "\t\t\tString version = \"0.0.43\";\n"
              "\t\t\tCheckstyleExtension extension = project.getExtensions()\n"
              "\t\t\t\t\t.getByType(CheckstyleExtension.class);\n"
              "\t\t\textension.setToolVersion((String) "
              "project.findProperty(\"checkstyleVersion\"));\n"
              "\t\t\tDependencySet checkstyle = project.getConfigurations()\n"
              "\t\t\t\t\t.getByName(\"checkstyle\").getDependencies();\n"
              "\t\t\tcheckstyle.add(project.getDependencies().create(\n"
              "\t\t\t\t\t\"com.puppycrawl.tools:checkstyle:\" + extension.getToolVersion()));\n"
              "\t\t\tcheckstyle.add(project.getDependencies().create(\n"
              "\t\t\t\t\t\"io.spring.javaformat:spring-javaformat-checkstyle:\" + version));\n"
              "\t\t});\n\t}\n}\n"},
             {"buildSrc/src/main/java/org/acme/build/TestConventions.java",
              "package org.acme.build;\n\n"
              "class TestConventions {\n"
              "\tprivate final String junitVersion;\n\n\tprivate Project project;\n\n"
              "\tTestConventions(String junitVersion) {\n\t\tthis.junitVersion = "
              "junitVersion;\n\t}\n\n"
              "\tvoid apply(Project project) {\n"
              "\t\tproject.getPlugins().withType(JavaPlugin.class, (java) -> configure(project));\n"
              "\t\tproject.getPlugins().withType(TestRetryPlugin.class, (retry) ->\n"
              "\t\t\t\tproject.getDependencies().add(\"testImplementation\", \"no:retry:1\"));\n"
              "\t}\n\n"
              "\tprivate void configure(Project project) {\n\t\tthis.project = project;\n"
              "\t\tif (project.hasProperty(\"byteBuddyVersion\")) {\n"
              "\t\t\tString byteBuddyVersion = (String) "
              "project.findProperty(\"byteBuddyVersion\");\n"
              "\t\t\tConfiguration agent = project.getConfigurations().create(\"agent\");\n"
              "\t\t\tagent.setTransitive(false);\n"
              "\t\t\tDependency byteBuddy = project.getDependencies()\n"
              "\t\t\t\t\t.create(\"net.bytebuddy:byte-buddy-agent:\" + byteBuddyVersion);\n"
              "\t\t\tagent.getDependencies().add(byteBuddy);\n\t\t}\n"
              "\t\tDependencyHandler dependencies = project.getDependencies();\n"
              "\t\tdependencies.add(\"testImplementation\",\n"
              "\t\t\t\tdependencies.platform(\"org.junit:junit-bom:\" + this.junitVersion));\n"
              "\t\tList.of(\"assertj-core\").forEach(this::assertj);\n"
              "\t\tswitch (project.getName()) {\n"
              "\t\t\tcase \"core\":\n"
              "\t\t\t\tdependencies.add(\"testImplementation\", "
              "\"org.mockito:mockito-core:5.18.0\");\n"
              "\t\t\t\tbreak;\n"
              "\t\t\tdefault:\n"
              "\t\t\t\tdependencies.add(\"testImplementation\", \"no:default:1\");\n"
              "\t\t}\n\t}\n\n"
              "\tprivate void assertj(String name) {\n"
              "\t\t// a comment: implementation 'no:comment:1'\n"
              "\t\tString text = \"$name\";\n"
              "\t\tthis.project.getDependencies().add(\"testImplementation\", \"org.assertj:\" + "
              "name\n"
              "\t\t\t\t+ \":3.27.3\");\n\t}\n}\n"},
             {"build.gradle", ""},
             {"core/build.gradle",
              "plugins {\n  id 'java-library'\n  id 'acme.conventions'\n}\n"
              "dependencies { api 'org.x:a:1' }\n"},
             {"docs/build.gradle", "plugins { id 'acme.conventions' }\n"}},
            {{":core",
              {"checkstyle com.puppycrawl.tools:checkstyle:10.12.4",
               "checkstyle io.spring.javaformat:spring-javaformat-checkstyle:0.0.43",
               "agent net.bytebuddy:byte-buddy-agent:1.17.6",
               "testImplementation platform org.junit:junit-bom:5.10.0",
               "testImplementation org.assertj:assertj-core:3.27.3",
               "testImplementation org.mockito:mockito-core:5.18.0", "api org.x:a:1"}},
             {":docs", {}}}},
        // Build-logic functions with a parenthesized function type and an annotated branch
        // (apollo-kotlin's apolloLibrary and its targets): read and run.
        BuildCase{
            "AnnotationsAndFunctionTypesKotlin",
            {{"settings.gradle.kts", "rootProject.name = \"x\"\n"},
             {"buildSrc/build.gradle.kts", "plugins { `kotlin-dsl` }\n"},
             {"buildSrc/src/main/kotlin/helpers.kt",
              "import org.gradle.api.Project\n"
              "fun Project.withBlock(name: String, block: (Project.() -> Unit)) {\n"
              "  block()\n  dependencies.add(\"implementation\", name)\n}\n"
              "fun Project.pick(which: String) {\n  when (which) {\n"
              "    \"old\" -> @Suppress(\"DEPRECATION\") dependencies.add(\"implementation\", "
              "\"junit:junit:4.13.2\")\n"
              "    \"new\" -> dependencies.add(\"implementation\", "
              "\"org.junit.jupiter:junit-jupiter:5.11.0\")\n  }\n}\n"},
             {"build.gradle.kts",
              "plugins { java }\nwithBlock(\"com.squareup.okio:okio:3.9.0\") { "
              "}\npick(\"old\")\n"}},
            {{":",
              {"implementation com.squareup.okio:okio:3.9.0",
               "implementation junit:junit:4.13.2"}}}},
        // Kotlin Multiplatform source sets: their dependencies go to <sourceSet><Configuration>.
        BuildCase{
            "MultiplatformKotlin",
            {{"settings.gradle.kts", "rootProject.name = \"kmp\"\n"},
             {"gradle/libs.versions.toml",
              "[libraries]\nkoin = \"io.insert-koin:koin-core:4.2.1\"\n"},
             {"build.gradle.kts",
              "plugins { kotlin(\"multiplatform\") version \"2.0.0\" }\n"
              "kotlin {\n  jvm()\n  sourceSets {\n"
              "    all { languageSettings.apply { optIn(\"x\") } }\n"
              "    commonMain.dependencies {\n"
              "      implementation(\"org.x:common:1\")\n      implementation(libs.koin)\n    }\n"
              "    val jvmTest by getting { dependencies { implementation(kotlin(\"test\")) } }\n"
              "    jvmMain { dependencies { api(\"org.x:jvm:2\") } }\n"
              "    getByName(\"iosMain\").dependencies { implementation(\"org.x:ios:3\") }\n"
              "  }\n  dependencies { implementation(\"org.x:top:4\") }\n}\n"}},
            {{":",
              {"commonMainImplementation org.x:common:1",
               "commonMainImplementation io.insert-koin:koin-core:4.2.1",
               "jvmTestImplementation org.jetbrains.kotlin:kotlin-test:2.0.0",
               "jvmMainApi org.x:jvm:2", "iosMainImplementation org.x:ios:3",
               "commonMainImplementation org.x:top:4"}}}},
        // Functions, loops over lists, maps and ranges, when with a subject and without.
        BuildCase{
            "CodeGroovy",
            {{"settings.gradle", ""},
             {"build.gradle",
              "def lib(String name, String v = '1.0') { return \"org.g:$name:$v\" }\n"
              "def mods = ['a', 'b']\n"
              "repositories { maven { url 'https://r.example/'; helper = { it } } }\n"
              "dependencies {\n"
              "  for (m in mods) { implementation lib(m) }\n"
              "  [x: '2', y: '3'].each { k, v -> runtimeOnly lib(k, v) }\n"
              "  (1..2).each { testImplementation \"org.t:t$it:1\" }\n"
              // The matching case runs on into the next one up to a break; an unknown
              // subject takes no case, not even the default.
              "  switch (mods[1]) {\n    case 'a': implementation 'no:a:1'; break\n"
              "    case ['b', 'c']:\n    case 'd': implementation 'org.s:b-or-d:1'\n"
              "    case 'e': implementation 'org.s:falls-through:1'; break\n"
              "    default: implementation 'no:default:1'\n  }\n"
              "  switch (undefinedThing) { case 'x': api 'no:x:1'; default: api 'no:y:1' }\n"
              "  switch ('z') {\n    case { it.startsWith('a') }: api 'no:closure:1'; break\n"
              "    default: api 'org.s:default:1'\n  }\n"
              "  for (int i = 0; i < 2; i++) { api \"org.c:c$i:1\" }\n"
              "  def j = 0\n  while (j < 1) { j++; compileOnly \"org.w:w$j:1\" }\n"
              "  do { j++ } while (j < 5)\n  compileOnly \"org.w:w$j:1\"\n"
              "  try {\n    implementation 'org.t:try:1'\n    throw new Exception('x')\n"
              "    implementation 'no:after-throw:1'\n"
              "  } catch (e) { implementation 'no:catch:1' } finally {\n"
              "    implementation 'org.t:finally:1'\n  }\n"
              "  outer: for (a in ['p', 'q']) {\n"
              "    for (b in ['1', '2']) { if (b == '2') continue outer; runtimeOnly \"l:$a:$b\" "
              "}\n"
              "  }\n"
              "}\n"}},
            {{":",
              {"implementation org.g:a:1.0", "implementation org.g:b:1.0", "runtimeOnly org.g:x:2",
               "runtimeOnly org.g:y:3", "testImplementation org.t:t1:1",
               "testImplementation org.t:t2:1", "implementation org.s:b-or-d:1",
               "implementation org.s:falls-through:1", "api org.s:default:1", "api org.c:c0:1",
               "api org.c:c1:1", "compileOnly org.w:w1:1", "compileOnly org.w:w5:1",
               "implementation org.t:try:1", "implementation org.t:finally:1", "runtimeOnly l:p:1",
               "runtimeOnly l:q:1"}}}},
        BuildCase{
            "CodeKotlin",
            {{"settings.gradle.kts", ""},
             {"build.gradle.kts",
              "fun lib(name: String, v: String = \"1.0\") = \"org.g:$name:$v\"\n"
              "val mods = listOf(\"a\", \"b\")\n"
              "dependencies {\n"
              "  for (m in mods) { implementation(lib(m)) }\n"
              "  mapOf(\"x\" to \"2\", \"y\" to \"3\").forEach { (k, v) -> runtimeOnly(lib(k, v)) "
              "}\n"
              "  for (i in 1 until 3) { testImplementation(\"org.t:t$i:1\") }\n"
              "  val kind = \"jvm\"\n"
              "  when (kind) {\n    \"android\" -> implementation(\"never:when:1\")\n"
              "    else -> implementation(\"org.w:w:1\")\n  }\n"
              // Labelled loops and lambdas, do-while, anonymous functions, try.
              "  outer@ for (a in listOf(\"p\", \"q\")) {\n"
              "    for (b in listOf(\"1\", \"2\")) {\n"
              "      if (b == \"2\") continue@outer\n      implementation(\"org.l:$a:$b\")\n"
              "    }\n  }\n"
              "  var n = 0\n  do {\n    n += 1\n    testImplementation(\"org.d:d$n:1\")\n"
              "  } while (n < 2)\n"
              "  val add = fun(x: String) { runtimeOnly(\"org.f:$x:1\") }\n  add(\"anon\")\n"
              "  listOf(\"r\", \"s\").forEach lit@{\n    if (it == \"r\") return@lit\n"
              "    implementation(\"org.e:$it:1\")\n  }\n"
              "  loop@ while (true) {\n    while (true) { break@loop }\n"
              "    implementation(\"never:loop:1\")\n  }\n"
              "  try {\n    api(\"org.t:try:1\")\n    throw IllegalStateException(\"x\")\n"
              "  } catch (e: Exception) {\n    api(\"no:catch:1\")\n  } finally {\n"
              "    api(\"org.t:finally:1\")\n  }\n"
              "}\n"}},
            {{":",
              {"implementation org.g:a:1.0", "implementation org.g:b:1.0", "runtimeOnly org.g:x:2",
               "runtimeOnly org.g:y:3", "testImplementation org.t:t1:1",
               "testImplementation org.t:t2:1", "implementation org.w:w:1",
               "implementation org.l:p:1", "implementation org.l:q:1",
               "testImplementation org.d:d1:1", "testImplementation org.d:d2:1",
               "runtimeOnly org.f:anon:1", "implementation org.e:s:1", "api org.t:try:1",
               "api org.t:finally:1"}}}},
        // Coordinates that cannot be known are left out; a version that cannot be known stays
        // as written (the resolver warns and falls back).
        BuildCase{"UnknownsGroovy",
                  {{"settings.gradle", ""},
                   {"build.gradle",
                    "dependencies {\n"
                    "  implementation \"${someGroup()}:a:1\"\n"
                    "  implementation \"g:b:$undefinedVersion\"\n"
                    "  implementation files('libs/x.jar')\n"
                    "  implementation gradleApi()\n"
                    "}\n"}},
                  {{":",
                    {"implementation g:b:$undefinedVersion",
                     "implementation org.gradle:gradle-core-api:"}}}},
        // A DSL of the build's own logic: a lambda with a receiver of a buildSrc class runs
        // against an object of that class, so its own dependencies { dependency(...) } is the
        // class's member, not the project's dependency handler; a buildSrc `object` holds
        // constants; a configuration held by a variable declares in its own name.
        BuildCase{
            "LogicClassesKotlin",
            {{"settings.gradle.kts", "include(\":core\")\n"},
             {"gradle/libs.versions.toml",
              "[libraries]\nh2 = \"com.h2database:h2:2.4.240\"\n"
              "pg = \"org.postgresql:postgresql:42.7.1\"\n"},
             {"buildSrc/build.gradle.kts", "plugins { `kotlin-dsl` }\n"},
             {"buildSrc/src/main/kotlin/acme/TestDbDsl.kt",
              "package acme\n"
              "import org.gradle.api.Project\n"
              "class TestDb(val name: String) {\n"
              "  var withContainer: Boolean = true\n"
              "  internal val dependencies = mutableListOf<String>()\n"
              "  inner class DependencyBlock {\n"
              "    fun dependency(notation: String) { dependencies.add(notation) }\n"
              "    fun dependency(notation: Provider<MinimalExternalModuleDependency>) {\n"
              "      dependency(notation.get().toString())\n    }\n  }\n"
              "  fun dependencies(block: DependencyBlock.() -> Unit) {\n"
              "    DependencyBlock().apply(block)\n  }\n}\n"
              "fun Project.testDb(name: String, block: TestDb.() -> Unit) {\n"
              "  val db = TestDb(name).apply(block)\n"
              "  if (!db.withContainer) {\n"
              "    dependencies { add(\"testRuntimeOnly\", \"g:no-container:1\") }\n  }\n"
              "  tasks.register<Test>(\"test_${db.name}\") {\n"
              "    val drivers = configurations.create(\"${db.name}Drivers\")\n"
              "    dependencies { db.dependencies.forEach { drivers(it) } }\n  }\n}\n"},
             {"buildSrc/src/main/kotlin/Libs.kt",
              "object Libs {\n  const val junit = \"junit:junit:4.13.2\"\n"
              "  object Kotlinx { val coroutines = \"org.jetbrains.kotlinx:coroutines:1.8.0\" }\n"
              "}\n"},
             {"build.gradle.kts",
              "import acme.testDb\n"
              "subprojects {\n"
              "  testDb(\"h2\") {\n    withContainer = false\n"
              "    dependencies { dependency(rootProject.libs.h2) }\n  }\n"
              "  testDb(\"postgres\") { dependencies { dependency(rootProject.libs.pg) } }\n"
              "}\n"},
             {"core/build.gradle.kts",
              "val extra by configurations.creating\n"
              "dependencies {\n  testImplementation(Libs.junit)\n"
              "  implementation(Libs.Kotlinx.coroutines)\n  extra(\"g:extra:1\")\n}\n"}},
            {{":", {}},
             {":core",
              {"testRuntimeOnly g:no-container:1", "testImplementation junit:junit:4.13.2",
               "implementation org.jetbrains.kotlinx:coroutines:1.8.0", "extra g:extra:1"}}}},
        // A catalog the settings declare in code: versions (also from gradle.properties),
        // libraries by group and name with versionRef or version, by notation, bundles, plugins;
        // entries added in code beside a file.
        BuildCase{
            "CatalogInSettingsGroovy",
            {{"gradle.properties", "bootVersion=[4.1.0, 4.2[\nsentryVersion=8.2.0\n"},
             {"settings.gradle",
              "rootProject.name = 'x'\n"
              "dependencyResolutionManagement {\n  versionCatalogs {\n    libs {\n"
              "      version('boot', \"$bootVersion\")\n"
              "      library('boot-bom', 'org.springframework.boot', "
              "'spring-boot-dependencies').versionRef('boot')\n"
              "      library('sentry-bom', 'io.sentry', 'sentry-bom').version(\"$sentryVersion\")\n"
              "      library('okio', 'com.squareup.okio:okio:3.9.0')\n"
              "      library('junit', 'junit', 'junit').withoutVersion()\n"
              "      bundle('io', ['okio', 'junit'])\n"
              "      plugin('kotlin-jvm', 'org.jetbrains.kotlin.jvm').version('2.0.21')\n"
              "    }\n  }\n}\n"},
             {"build.gradle",
              "plugins { alias(libs.plugins.kotlin.jvm) }\n"
              "dependencies {\n  api platform(libs.boot.bom)\n"
              "  api platform(libs.sentry.bom)\n  implementation libs.bundles.io\n"
              "  implementation \"org.jetbrains.kotlin:kotlin-reflect\"\n}\n"}},
            {{":",
              {"api platform org.springframework.boot:spring-boot-dependencies:[4.1.0, 4.2[",
               "api platform io.sentry:sentry-bom:8.2.0",
               "implementation com.squareup.okio:okio:3.9.0", "implementation junit:junit:",
               "implementation org.jetbrains.kotlin:kotlin-reflect:2.0.21"}}}},
        BuildCase{
            "CatalogInSettingsKotlin",
            {{"gradle/tools.versions.toml",
              "[versions]\nkotlin = \"2.0.21\"\n"
              "[libraries]\nokio = \"com.squareup.okio:okio:3.9.0\"\n"},
             {"settings.gradle.kts",
              "dependencyResolutionManagement {\n  versionCatalogs {\n"
              "    create(\"tools\") {\n"
              "      from(files(\"gradle/tools.versions.toml\"))\n"
              "      library(\"stdlib\", \"org.jetbrains.kotlin\", \"kotlin-stdlib\")"
              ".versionRef(\"kotlin\")\n"
              "      library(\"okio\", \"com.squareup.okio\", \"okio\").version {\n"
              "        strictly(\"[3.0, 4.0[\"); prefer(\"3.10.2\")\n      }\n"
              "    }\n  }\n}\n"},
             {"build.gradle.kts",
              "dependencies {\n  implementation(tools.stdlib)\n  implementation(tools.okio)\n}\n"}},
            {{":",
              {"implementation org.jetbrains.kotlin:kotlin-stdlib:2.0.21",
               "implementation com.squareup.okio:okio:3.10.2"}}}},
        // kotlin("x") without a version anywhere in plugins { } takes the Kotlin Gradle
        // plugin's version on the build script class path (the root's buildscript here) ...
        BuildCase{"KotlinVersionFromClasspathGroovy",
                  {{"settings.gradle", "include 'lib'\n"},
                   {"build.gradle",
                    "buildscript {\n  ext.kotlin_version = '1.9.24'\n"
                    "  dependencies { classpath \"org.jetbrains.kotlin:kotlin-gradle-plugin:"
                    "$kotlin_version\" }\n}\n"},
                   {"lib/build.gradle",
                    "apply plugin: 'kotlin'\n"
                    "dependencies { implementation 'org.jetbrains.kotlin:kotlin-stdlib' }\n"}},
                  {{":lib", {"implementation org.jetbrains.kotlin:kotlin-stdlib:1.9.24"}}}},
        BuildCase{"KotlinVersionFromClasspathKotlin",
                  {{"settings.gradle.kts", "include(\":lib\")\n"},
                   {"build.gradle.kts",
                    "buildscript {\n"
                    "  dependencies { classpath(kotlin(\"gradle-plugin\", \"1.9.24\")) }\n}\n"},
                   {"lib/build.gradle.kts",
                    "apply(plugin = \"kotlin\")\n"
                    "dependencies {\n  implementation(kotlin(\"stdlib\"))\n"
                    "  testImplementation(kotlin(\"test-junit5\"))\n}\n"}},
                  {{":lib",
                    {"implementation org.jetbrains.kotlin:kotlin-stdlib:1.9.24",
                     "testImplementation org.jetbrains.kotlin:kotlin-test-junit5:1.9.24"}}}},
        // ... or on buildSrc's (its dependency on kotlin-gradle-plugin), while buildSrc itself,
        // a kotlin-dsl build, takes the Kotlin its Gradle (the wrapper's) embeds.
        BuildCase{
            "KotlinVersionOfBuildSrc",
            {{"gradle/wrapper/gradle-wrapper.properties",
              "distributionUrl=https\\://services.gradle.org/distributions/"
              "gradle-8.10.2-bin.zip\n"},
             {"settings.gradle.kts", ""},
             {"buildSrc/build.gradle.kts",
              "plugins { `kotlin-dsl` }\n"
              "dependencies {\n"
              "  implementation(\"org.jetbrains.kotlin:kotlin-gradle-plugin:2.0.21\")\n"
              "  implementation(kotlin(\"reflect\"))\n"
              "  implementation(\"org.jetbrains.kotlin:kotlin-stdlib:$embeddedKotlinVersion\")\n"
              "}\n"},
             {"build.gradle.kts",
              "plugins { kotlin(\"jvm\") }\n"
              "dependencies { implementation(kotlin(\"stdlib\")) }\n"}},
            {{":",
              {"implementation org.jetbrains.kotlin:kotlin-gradle-plugin:2.0.21",
               "implementation org.jetbrains.kotlin:kotlin-reflect:1.9.24",
               "implementation org.jetbrains.kotlin:kotlin-stdlib:1.9.24"}}},
            {},
            "buildSrc/build.gradle.kts"},
        BuildCase{"KotlinVersionFromBuildSrc",
                  {{"settings.gradle.kts", ""},
                   {"buildSrc/build.gradle.kts",
                    "plugins { `kotlin-dsl` }\n"
                    "dependencies {\n"
                    "  implementation(\"org.jetbrains.kotlin:kotlin-gradle-plugin:2.0.21\")\n}\n"},
                   {"build.gradle.kts",
                    "plugins { kotlin(\"jvm\") }\n"
                    "dependencies { implementation(kotlin(\"stdlib\")) }\n"}},
                  {{":", {"implementation org.jetbrains.kotlin:kotlin-stdlib:2.0.21"}}}},
        // Build logic of an included build: plugin ids from `object` constants, helpers
        // `fun DependencyHandler.implementation(x) = add(..)` run on the dependency handler, an
        // extension function never taken for a member of an unknown value (no recursion), a
        // catalog declared with the dotted versionCatalogs.create(..).
        BuildCase{
            "IncludedLogicKotlin",
            {{"settings.gradle.kts",
              "pluginManagement { includeBuild(\"bp\") }\ninclude(\":lib\")\n"},
             {"gradle/libs.versions.toml",
              "[libraries]\nkotlin-bom = \"org.jetbrains.kotlin:kotlin-bom:2.2.0\"\n"
              "junit = \"junit:junit:4.13.2\"\n[bundles]\nshared = [\"junit\"]\n"},
             {"bp/settings.gradle.kts",
              "dependencyResolutionManagement {\n"
              "  versionCatalogs.create(\"libs\") { from(files(\"../gradle/libs.versions.toml\")) "
              "}\n"
              "}\n"},
             {"bp/build.gradle.kts",
              "plugins { `kotlin-dsl` }\ndependencies { implementation(libs.kotlin.bom) }\n"
              "gradlePlugin { plugins { create(\"cov\") { id = \"acme.cov\"; "
              "implementationClass = \"cov.CovPlugin\" } } }\n"},
             {"bp/src/main/kotlin/AcmePlugins.kt",
              "object AcmePlugins { object Library { const val jvm = \"acme.library.jvm\" } }\n"},
             {"bp/src/main/kotlin/DependencyHandlerExtension.kt",
              "internal fun DependencyHandler.implementation(notation: Any): Dependency? =\n"
              "  add(\"implementation\", notation)\n"
              "internal fun DependencyHandler.testImplementation(notation: Any): Dependency? =\n"
              "  add(\"testImplementation\", notation)\n"},
             {"bp/src/main/kotlin/acme.library.jvm.gradle.kts",
              "plugins { `java-library` }\n"
              "dependencies {\n  implementation(\"com.squareup.okio:okio:3.9.0\")\n"
              "  implementation(platform(libs.kotlin.bom))\n"
              "  testImplementation(libs.bundles.shared)\n}\n"},
             {"bp/src/main/kotlin/cov/Coverage.kt",
              "package cov\n"
              "interface CodeCoverageExtension { val disabled: Property<Boolean>; "
              "val lineCoverage: Property<Int> }\n"
              "internal fun CodeCoverageExtension.finalizeValueOnRead() {\n"
              "  disabled.finalizeValueOnRead(); lineCoverage.finalizeValueOnRead()\n}\n"
              "class CovPlugin : Plugin<Project> {\n  override fun apply(target: Project) {\n"
              "    val extension = target.extensions.create<CodeCoverageExtension>(\"cov\")\n"
              "    extension.finalizeValueOnRead()\n"
              "    target.dependencies.add(\"testRuntimeOnly\", \"g:cov:1\")\n  }\n}\n"},
             {"build.gradle.kts", ""},
             {"lib/build.gradle.kts",
              "plugins {\n  id(AcmePlugins.Library.jvm)\n  id(\"acme.cov\")\n}\n"
              "dependencies { implementation(\"junit:junit:4.13.2\") }\n"}},
            {{":lib",
              {"implementation com.squareup.okio:okio:3.9.0",
               "implementation platform org.jetbrains.kotlin:kotlin-bom:2.2.0",
               "testImplementation junit:junit:4.13.2", "testRuntimeOnly g:cov:1",
               "implementation junit:junit:4.13.2"}}}},
        // A script's functions are callable above their declaration (members of its class).
        BuildCase{"FunctionsDeclaredBelowGroovy",
                  {{"settings.gradle", ""},
                   {"build.gradle",
                    "dependencies { implementation later('com.squareup.okio:okio:3.9.0') }\n"
                    "def later(s) { s }\n"}},
                  {{":", {"implementation com.squareup.okio:okio:3.9.0"}}}},
        BuildCase{"FunctionsDeclaredBelowKotlin",
                  {{"settings.gradle.kts", ""},
                   {"gradle/libs.versions.toml",
                    "[versions]\nkotlin = \"2.2.0\"\n"
                    "[plugins]\nkotlin-jvm = { id = \"org.jetbrains.kotlin.jvm\", version.ref = "
                    "\"kotlin\" }\n"},
                   {"build.gradle.kts",
                    "dependencies {\n  implementation(plugin(libs.plugins.kotlin.jvm))\n"
                    "  implementation(later(\"com.squareup.okio:okio:3.9.0\"))\n}\n"
                    "private fun later(s: String) = s\n"
                    "private fun plugin(provider: Provider<PluginDependency>) =\n"
                    "  with(provider.get()) { \"$pluginId:$pluginId.gradle.plugin:$version\" }\n"}},
                  {{":",
                    {"implementation "
                     "org.jetbrains.kotlin.jvm:org.jetbrains.kotlin.jvm.gradle.plugin:2.2.0",
                     "implementation com.squareup.okio:okio:3.9.0"}}}},
        // Compose Multiplatform's `compose.*` accessors at the plugin's version; Kotlin
        // Multiplatform's targets (kmp.targets) with their platform types; findByName(..)?.apply;
        // a catalog library's toString().
        BuildCase{
            "MultiplatformModelKotlin",
            {{"settings.gradle.kts", ""},
             {"gradle/libs.versions.toml",
              "[versions]\nktor = \"3.2.3\"\n[libraries]\n"
              "ktor-client-js = { group = \"io.ktor\", name = \"ktor-client-js\", version.ref = "
              "\"ktor\" }\n"},
             {"build.gradle.kts",
              "plugins {\n  kotlin(\"multiplatform\") version \"2.0.21\"\n"
              "  id(\"org.jetbrains.compose\") version \"1.7.0\"\n}\n"
              "kotlin {\n  jvm()\n  iosArm64()\n  js { nodejs() }\n  sourceSets {\n"
              "    commonMain { dependencies {\n"
              "      implementation(compose.foundation)\n"
              "      implementation(compose.components.resources)\n    } }\n"
              "    findByName(\"commonTest\")?.apply { dependencies { api(\"g:common-test:1\") } "
              "}\n"
              "    val jsMain by getting { dependencies {\n"
              "      implementation(libs.ktor.client.js.get().toString()) { because(\"x\") }\n"
              "    } }\n  }\n}\n"
              "dependencies { \"jvmMainImplementation\"(compose.desktop.currentOs) }\n"
              "val kmp = extensions.getByType<org.jetbrains.kotlin.gradle.dsl."
              "KotlinMultiplatformExtension>()\n"
              "dependencies {\n  kmp.targets.asSequence()\n"
              "    .filter { it.platformType != KotlinPlatformType.common }\n"
              "    .forEach { add(\"ksp${it.targetName.capitalized()}\", \"g:ksp:1\") }\n}\n"}},
            {{":",
              {"commonMainImplementation org.jetbrains.compose.foundation:foundation:1.7.0",
               "commonMainImplementation "
               "org.jetbrains.compose.components:components-resources:1.7.0",
               "commonTestApi g:common-test:1", "jsMainImplementation io.ktor:ktor-client-js:3.2.3",
               "jvmMainImplementation org.jetbrains.compose.desktop:desktop-jvm-linux-x64:1.7.0",
               "kspJvm g:ksp:1", "kspIosArm64 g:ksp:1", "kspJs g:ksp:1"}}}},
        // The `kotlin` extension's type follows the applied Kotlin plugin (when (this) { is .. }),
        // getKotlinPluginVersion() the Kotlin plugin's version.
        BuildCase{
            "KotlinExtensionTypes",
            {{"settings.gradle.kts", "include(\":lib\", \":jvmlib\")\n"},
             {"buildSrc/build.gradle.kts",
              "plugins { `kotlin-dsl` }\n"
              "dependencies { implementation(\"org.jetbrains.kotlin:kotlin-gradle-plugin:2.0.21\") "
              "}\n"},
             {"buildSrc/src/main/kotlin/testing.kt",
              "val Project.kotlinExtensionOrNull: KotlinProjectExtension?\n"
              "  get() { return extensions.findByName(\"kotlin\") as? KotlinProjectExtension }\n"
              "fun Project.addTestDependencies() {\n  kotlinExtensionOrNull?.apply {\n"
              "    when (this) {\n      is KotlinMultiplatformExtension -> {\n"
              "        sourceSets.getByName(\"commonTest\") { it.dependencies {\n"
              "          "
              "implementation(\"org.jetbrains.kotlin:kotlin-test:${getKotlinPluginVersion()}\")\n"
              "        } }\n      }\n"
              "      is KotlinJvmProjectExtension -> dependencies.add(\"testImplementation\", "
              "\"org.jetbrains.kotlin:kotlin-test:${getKotlinPluginVersion()}\")\n"
              "    }\n  }\n}\n"},
             {"build.gradle.kts", "addTestDependencies()\n"},
             {"lib/build.gradle.kts",
              "plugins { id(\"org.jetbrains.kotlin.multiplatform\") }\nkotlin { jvm() }\n"
              "addTestDependencies()\n"},
             {"jvmlib/build.gradle.kts",
              "plugins { id(\"org.jetbrains.kotlin.jvm\") }\naddTestDependencies()\n"}},
            {{":", {}},
             {":lib", {"commonTestImplementation org.jetbrains.kotlin:kotlin-test:2.0.21"}},
             {":jvmlib", {"testImplementation org.jetbrains.kotlin:kotlin-test:2.0.21"}}}},
        // Helpers of a logic build: a `fun Project.dependencies(block)` wrapping Gradle's own
        // block (the model's is taken), overloads chosen by argument count, a local
        // `fun DependencyHandler.x(..) = add("x", ..)`, a `KotlinDependencyHandler` extension
        // declared inside sourceSets { }, findByName of a source set of an undeclared target.
        BuildCase{
            "LogicHelpersKotlin",
            {{"settings.gradle.kts", "include(\":app\")\n"},
             {"buildSrc/build.gradle.kts", "plugins { `kotlin-dsl` }\n"},
             {"buildSrc/src/main/kotlin/ProjectExtension.kt",
              "internal fun Project.dependencies(configuration: DependencyHandlerScope.() -> Unit) "
              "=\n"
              "  DependencyHandlerScope.of(dependencies).configuration()\n"},
             {"buildSrc/src/main/kotlin/Ksp.kt",
              "fun Project.addKsp(notation: Any) = addKsp(\"\", notation)\n"
              "private fun Project.addKsp(suffix: String, notation: Any) {\n"
              "  val kmp = extensions.getByType<KotlinMultiplatformExtension>()\n"
              "  dependencies {\n    kmp.targets.asSequence()\n"
              "      .filter { it.platformType != "
              "org.jetbrains.kotlin.gradle.plugin.KotlinPlatformType.common }\n"
              "      .forEach { add(\"ksp${it.targetName.capitalized()}$suffix\", notation) }\n"
              "  }\n}\n"},
             {"build.gradle.kts",
              "plugins { `java-library` }\n"
              "fun DependencyHandler.qaImplementation(n: Any) = add(\"qaImplementation\", n)\n"
              "dependencies {\n  qaImplementation(\"g:leak:2.14\")\n"
              "  testImplementation(\"junit:junit:4.13.2\")\n}\n"},
             {"app/build.gradle.kts",
              "plugins { kotlin(\"multiplatform\") version \"2.0.21\" }\n"
              "kotlin {\n  jvm()\n  iosArm64()\n  sourceSets {\n"
              "    fun KotlinDependencyHandler.testDependencies() { "
              "implementation(\"g:turbine:1\") }\n"
              "    findByName(\"commonTest\")?.apply { dependencies { testDependencies() } }\n"
              "    findByName(\"androidInstrumentedTest\")?.apply {\n"
              "      dependencies { implementation(\"g:runner:1\") }\n    }\n  }\n}\n"
              "addKsp(\"g:ksp:1\")\n"}},
            {{":", {"qaImplementation g:leak:2.14", "testImplementation junit:junit:4.13.2"}},
             {":app",
              {"commonTestImplementation g:turbine:1", "kspJvm g:ksp:1", "kspIosArm64 g:ksp:1"}}}},
        // A logic build's `fun Project.kotlin(action) { extensions.configure(action) }` gives
        // way to the model's kotlin { }; extensions.configure<T> { } runs on the extension
        // (T's name: kotlin, android, java); an absent provider maps to absent (getOrElse).
        BuildCase{
            "ExtensionsConfigureKotlin",
            {{"gradle.properties", "x.set=false\n"},
             {"settings.gradle.kts",
              "val unset = providers.gradleProperty(\"x.unset\").map(String::toBoolean)"
              ".getOrElse(true)\n"
              "val set = providers.gradleProperty(\"x.set\").map { it.toBoolean() }"
              ".getOrElse(true)\n"
              "if (unset) include(\":a\")\nif (set) include(\":b\")\n"},
             {"buildSrc/build.gradle.kts", "plugins { `kotlin-dsl` }\n"},
             {"buildSrc/src/main/kotlin/KotlinDsl.kt",
              "fun Project.kotlin(action: KotlinMultiplatformExtension.() -> Unit) {\n"
              "  extensions.configure(action)\n}\n"},
             {"build.gradle.kts", ""},
             {"a/build.gradle.kts",
              "plugins { kotlin(\"multiplatform\") version \"2.0.21\" }\n"
              "kotlin {\n  jvm()\n  sourceSets { commonMain { dependencies {\n"
              "    implementation(\"g:okio:3\") } } }\n}\n"
              "extensions.configure<org.jetbrains.kotlin.gradle.dsl.KotlinMultiplatformExtension> "
              "{\n"
              "  sourceSets { jvmTest { dependencies { implementation(\"g:junit:4\") } } }\n}\n"}},
            {{":a", {"commonMainImplementation g:okio:3", "jvmTestImplementation g:junit:4"}},
             {":b", {}}}},
        // A helper `val Project.compose get() = extensions["compose"] as ComposeExtension` is the
        // compose extension (compose.dependencies.x at the version of the plugin on buildSrc's
        // class path); `fun DependencyHandlerScope.implementation(..)` applies only in the
        // project's dependencies { }, a source set's implementation(..) is its own member.
        BuildCase{
            "ComposeHelpersKotlin",
            {{"settings.gradle.kts", ""},
             {"gradle/libs.versions.toml", "[libraries]\njunit = \"junit:junit:4.13.2\"\n"},
             {"buildSrc/build.gradle.kts",
              "plugins { `kotlin-dsl` }\n"
              "dependencies {\n"
              "  "
              "implementation(\"org.jetbrains.compose:compose-gradle-plugin:1.7.0-beta01\")\n}\n"},
             {"buildSrc/src/main/kotlin/Dsl.kt",
              "val Project.compose: ComposeExtension\n"
              "  get() = extensions[\"compose\"] as ComposeExtension\n"
              "fun DependencyHandlerScope.implementation(artifact: "
              "MinimalExternalModuleDependency) {\n"
              "  add(\"implementation\", artifact)\n}\n"},
             {"build.gradle.kts",
              "plugins {\n  kotlin(\"multiplatform\") version \"2.0.21\"\n"
              "  id(\"org.jetbrains.compose\")\n}\n"
              "kotlin {\n  jvm()\n  sourceSets {\n"
              "    commonMain { dependencies { implementation(compose.dependencies.runtime) } }\n"
              "    jvmTest { dependencies { implementation(libs.junit) } }\n  }\n}\n"
              "dependencies { implementation(libs.junit) }\n"}},
            {{":",
              {"commonMainImplementation org.jetbrains.compose.runtime:runtime:1.7.0-beta01",
               "jvmTestImplementation junit:junit:4.13.2", "implementation junit:junit:4.13.2"}}}},
        // A DefaultExternalModuleDependency made of a catalog entry's module and version
        // constraint, added to a configuration's dependencies (DroidKaigi's hilt compiler).
        BuildCase{"ExternalModuleDependencyKotlin",
                  {{"settings.gradle.kts", ""},
                   {"gradle/libs.versions.toml",
                    "[libraries]\nhilt = \"com.google.dagger:hilt-android-compiler:2.52\"\n"},
                   {"buildSrc/build.gradle.kts", "plugins { `kotlin-dsl` }\n"},
                   {"buildSrc/src/main/kotlin/Catalog.kt",
                    "fun VersionCatalog.library(name: String) = findLibrary(name).get()\n"},
                   {"build.gradle.kts",
                    "plugins { java }\nconfigurations.create(\"kspAndroid\")\n"
                    "configurations[\"kspAndroid\"].dependencies.add(\n"
                    "  versionCatalogs.named(\"libs\").library(\"hilt\").let {\n"
                    "    DefaultExternalModuleDependency(it.module.group, it.module.name,\n"
                    "      it.versionConstraint.requiredVersion)\n  })\n"}},
                  {{":", {"kspAndroid com.google.dagger:hilt-android-compiler:2.52"}}}},
        // The same DSL where the evaluator has no class to run it against (a Groovy build
        // calling what it cannot know): `dependency(...)` inside that unknown block may be the
        // block's own method and declares nothing; the project's own handler still does.
        BuildCase{"UnknownBlockGroovy",
                  {{"settings.gradle", ""},
                   {"build.gradle",
                    "testDb('h2') {\n  dependencies { dependency 'com.h2database:h2:2.4.240' }\n}\n"
                    "dependencies {\n  implementation 'g:a:1'\n"
                    "  someBlock { implementation 'g:hidden:1' }\n}\n"}},
                  {{":", {"implementation g:a:1"}}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// configurations.configureEach { if (isCanBeResolved && !isCanBeConsumed) extendsFrom(x) }
// (opentelemetry-java) makes every classpath extend x.
TEST(BuildEvaluatorConfigurationsTest, ConfigureEachExtendsEveryClasspath) {
  testing::TempDir dir;
  dir.WriteFile("settings.gradle.kts", "");
  const std::string script = dir.WriteFile(
      "build.gradle.kts",
      "plugins { `java-library` }\n"
      "val dependencyManagement = configurations.create(\"dependencyManagement\") {\n"
      "  isCanBeConsumed = false\n  isCanBeResolved = false\n}\n"
      "dependencies {\n  dependencyManagement(platform(\"org.junit:junit-bom:5.10.2\"))\n"
      "  afterEvaluate { configurations.configureEach {\n"
      "    if (isCanBeResolved && !isCanBeConsumed) { extendsFrom(dependencyManagement) }\n"
      "  } }\n}\n");
  GradleBuilds builds(tw::testing::SystemEnv(), {});
  std::optional<BuildDeclarations> declared = builds.Declarations(script);
  ASSERT_TRUE(declared.has_value());
  std::vector<std::string> extending;
  for (const ConfigurationDeclaration& c : declared->ByPath.at(":")->Configurations) {
    for (const std::string& from : c.ExtendsFrom) extending.push_back(c.Name + " < " + from);
  }
  EXPECT_EQ(extending,
            (std::vector<std::string>{"compileClasspath < dependencyManagement",
                                      "runtimeClasspath < dependencyManagement",
                                      "testCompileClasspath < dependencyManagement",
                                      "testRuntimeClasspath < dependencyManagement",
                                      "annotationProcessor < dependencyManagement",
                                      "testAnnotationProcessor < dependencyManagement"}));
}

}  // namespace
}  // namespace tw::gradle
