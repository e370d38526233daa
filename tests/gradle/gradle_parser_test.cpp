/*
 * Checks the Gradle script reader against short Groovy and Kotlin scripts, from single recognisers
 * up to whole files parsed from a temporary directory. Table suites feed a script text to one
 * Identify function and compare a flat text form of its result, so order, duplicates and empty
 * fields all show up in one vector comparison. The ParseBuildScript tests write real files, pass a
 * ScriptContext where a script depends on outside values, and check the assembled project model.
 * The remaining tests cover path conversion, build file name patterns, regex iteration, well-known
 * file names and the debug log line.
 */
#include "gradle/gradle_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gradle/gradle_regexes.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tw::gradle {
namespace {

// group:artifact:version:classifier:type of an external dependency record.
std::string DepText(const JavaDependency& d) {
  // A record without coordinates yields just its type and a blank, so such a record can't be
  // mistaken for one with empty fields, which still prints its colons.
  std::string out = d.Type + " ";
  if (d.Coordinates) {
    // The classifier comes from the dependency itself, the packaging type from its coordinates.
    // Empty parts keep their colons: no classifier gives "junit:junit:4.13.2::jar", and neither
    // version nor classifier gives "org.a:b:::jar". Counting colons is how to read the expected
    // texts below.
    out += d.Coordinates->GroupId + ":" + d.Coordinates->ArtifactId + ":" + d.Coordinates->Version +
           ":" + d.Classifier + ":" + d.Coordinates->Type;
  }
  return out;
}

// Keeps list order and repeated records, so a comparison fails on a reordering or a dropped
// duplicate too. Each pointer is dereferenced unchecked; a null record would crash the test
// instead of failing it.
std::vector<std::string> DepTexts(const std::vector<std::shared_ptr<JavaDependency>>& deps) {
  std::vector<std::string> out;
  for (const auto& d : deps) out.push_back(DepText(*d));
  return out;
}

// Joins with "|" because names contain blanks and URLs contain colons, so neither could separate
// the fields clearly.
std::vector<std::string> RepoTexts(const std::vector<JavaRepository>& repos) {
  std::vector<std::string> out;
  for (const auto& r : repos) out.push_back(r.Id + "|" + r.Name + "|" + r.Url);
  return out;
}

// Shared by the dependency and the repository suites: want holds DepText lines in the first and
// id|name|url lines in the second. The name becomes part of the test's name, so it must be unique
// within its table and made of letters, digits or underscores.
struct TextCase {
  const char* name;
  std::string script;
  std::vector<std::string> want;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; }

// Instantiated tests are listed as Cases/DependenciesTest, which keeps them apart from the plain
// TEST further down that uses the same suite name without a fixture.
class DependenciesTest : public ::testing::TestWithParam<TextCase> {};

// Compares the whole list at once, so an extra record fails a case just as a lost one does. The
// recogniser sees bare text here, without a context, which is why references such as $v and the
// "_" mark are expected back unchanged.
TEST_P(DependenciesTest, Identifies) {
  EXPECT_EQ(DepTexts(IdentifyThirdPartyDependencies(GetParam().script)), GetParam().want);
}

// Fields are split at colons and "@": 'org.x:z:2.0:sources@zip' gives version 2.0, classifier
// sources and type zip, while a text without "@" gets type jar. String notations are listed before
// map notations whatever their order in the script, as StringThenMapOrder shows. gradleApi()
// yields two records, and repeating it adds none. When adding raw bytes, mind that a hex escape
// swallows any hex digits that follow it; a letter from a to f right after one needs a split
// literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, DependenciesTest,
    ::testing::Values(
        TextCase{"StringNotation",
                 "dependencies {\n    implementation 'com.google.guava:guava:31.1-jre'\n}\n",
                 {"EXTERNAL com.google.guava:guava:31.1-jre::jar"}},
        TextCase{"RepositoryUrlWithPortIsNoDependency",
                 "maven { url 'http://repo.internal:8081/releases' }\n"
                 "implementation 'org.x:y:1.0'\n",
                 {"EXTERNAL org.x:y:1.0::jar"}},
        TextCase{"WithClassifier",
                 "implementation 'org.x:y:1.0:jdk8'\n",
                 {"EXTERNAL org.x:y:1.0:jdk8:jar"}},
        TextCase{"WithType",
                 "implementation 'org.x:y:1.0@aar'\napi 'org.x:z:2.0:sources@zip'\n",
                 {"EXTERNAL org.x:y:1.0::aar", "EXTERNAL org.x:z:2.0:sources:zip"}},
        TextCase{"Parenthesised", "implementation('org.a:b:1.0')\n", {"EXTERNAL org.a:b:1.0::jar"}},
        // A closure's parameter in a text that looks like coordinates is no version.
        TextCase{"ClosureParameterIsNoVersion",
                 "scm {\n  connection.set(scmUrl.map { \"scm:git:$it\" })\n"
                 "  developerConnection = \"scm:git:${it}\"\n}\n"
                 "implementation \"org.a:b:$item\"\n",
                 {"EXTERNAL org.a:b:$item::jar"}},
        // The refreshVersions plugin's mark stands for the version of versions.properties.
        TextCase{"RefreshVersionsMark",
                 "api(\"org.apache.ant:ant:_\")\nimplementation 'com.beust:jcommander:_'\n",
                 {"EXTERNAL org.apache.ant:ant:_::jar", "EXTERNAL com.beust:jcommander:_::jar"}},
        // A configuration-like word at the end of one line does not take a text of the next.
        TextCase{"WordOnTheLineBefore",
                 "options.compilerArgs += [\n  // only an annotation processor\n"
                 "  \"-Xlint:-processing\",\n]\nimplementation \"org.a:b\"\n",
                 {"EXTERNAL org.a:b:::jar"}},
        TextCase{"DoubleQuotes",
                 "testImplementation \"junit:junit:4.13.2\"\n",
                 {"EXTERNAL junit:junit:4.13.2::jar"}},
        // Versions managed by a platform: two parts after a configuration name only.
        TextCase{"NoVersion",
                 "implementation 'org.a:b'\nimplementation(\"org.c:d\")\n"
                 "def f = new SimpleDateFormat('HH:mm')\nx 'a:b'\n",
                 {"EXTERNAL org.a:b:::jar", "EXTERNAL org.c:d:::jar"}},
        TextCase{"ProjectDependencyIsNotExternal", "implementation project(':core')\n", {}},
        TextCase{"NestedProjectDependencyIsNotExternal",
                 "implementation project(':a:b')\napi project(\":x:y:z\")\n",
                 {}},
        TextCase{
            "ProjectBeforeCoordinatesOnLine", "implementation project(':core'), 'x:y:1'\n", {}},
        TextCase{"LastOnLineOnly", "implementation 'a:b:1', 'c:d:2'\n", {"EXTERNAL c:d:2::jar"}},
        TextCase{"EmptyVersionTakesClassifierPlace",
                 "implementation 'g:a::2.0'\n",
                 {"EXTERNAL g:a:2.0::jar"}},
        // Quoted texts with colons that are no coordinates never reach a repository.
        TextCase{"TimeFormatAndRegexAreNoDependencies",
                 "def fmt = new SimpleDateFormat('HH:mm:ss.SSSZ')\n"
                 "def re = ~/(\\d+):(\\d+):(\\d+)/\n"
                 "if (line ==~ \"^[a-z]+:[a-z]+:[0-9]+$\") {}\n"
                 "println \"time: ${now}:${later}:x\"\n"
                 "implementation 'org.a:b:1.0'\n"
                 "implementation 'org.a:b:*'\n"
                 "implementation \"a b:c:1.0\"\n",
                 {"EXTERNAL org.a:b:1.0::jar"}},
        TextCase{"DynamicVersionsAndReferences",
                 "implementation 'org.a:b:1.2.+'\nimplementation 'org.a:c:+'\n"
                 "implementation 'org.a:d:latest.release'\nimplementation 'org.a:e:[1.0,2.0)'\n"
                 "implementation 'org.a:f:$v'\n",
                 {"EXTERNAL org.a:b:1.2.+::jar", "EXTERNAL org.a:c:+::jar",
                  "EXTERNAL org.a:d:latest.release::jar", "EXTERNAL org.a:e:[1.0,2.0)::jar",
                  "EXTERNAL org.a:f:$v::jar"}},
        TextCase{"CommentedOutStillCounts",
                 "// implementation 'org.old:gone:0.1'\n/* runtimeOnly 'org.b:c:2' */\n",
                 {"EXTERNAL org.old:gone:0.1::jar", "EXTERNAL org.b:c:2::jar"}},
        TextCase{"QuoteMustFollowBlankOrParen", "implementation='a:b:1'\n", {}},
        TextCase{"KotlinStringNotation",
                 "implementation(\"org.a:b:1.0\")\n",
                 {"EXTERNAL org.a:b:1.0::jar"}},
        TextCase{"MapNotationWithClassifier",
                 "compile group: 'g', name: 'n', version: '1.v', classifier: 'c'\n",
                 {"EXTERNAL g:n:1.v:c:jar"}},
        TextCase{"MapNotationWithoutClassifier",
                 "implementation group: \"org.h\", name: \"core\", version: \"5.0\"\n",
                 {"EXTERNAL org.h:core:5.0::jar"}},
        TextCase{"KotlinMapNotation",
                 "implementation(group = \"g\", name = \"n\", version = \"3\")\n",
                 {"EXTERNAL g:n:3::jar"}},
        TextCase{"StringThenMapOrder",
                 "compile group: 'g', name: 'n', version: '2'\nimplementation 'a:b:1'\n",
                 {"EXTERNAL a:b:1::jar", "EXTERNAL g:n:2::jar"}},
        TextCase{"GradleApiOnce",
                 "dependencies {\n  implementation gradleApi()\n  api gradleApi()\n"
                 "  testImplementation gradleTestKit()\n}\n",
                 {"EXTERNAL org.gradle:gradle-core-api:::jar",
                  "EXTERNAL org.gradle:gradle-test-kit:::jar"}},
        TextCase{"NonUtf8BytesOnTheLine",
                 "implementation 'org.a:b:1.0' // caf\xE9\n  /* \xFF */ api 'org.c:d:2'\n",
                 {"EXTERNAL org.a:b:1.0::jar", "EXTERNAL org.c:d:2::jar"}},
        TextCase{"Utf8TextAround",
                 "// d\xC3\xA9pendances\nimplementation 'org.\xC3\xA9:b:1.0'\napi 'org.c:d:2'\n",
                 {"EXTERNAL org.c:d:2::jar"}},
        TextCase{"NothingRecognised", "apply plugin: 'java'\nversion = '1.0'\n", {}}),
    CaseName);

// Every script gets records of its own: what one module's resolution writes into them never
// reaches another module.
TEST(DependenciesTest, GradleApiRecordsAreCopies) {
  auto first = IdentifyThirdPartyDependencies("implementation gradleApi()\n");
  auto second = IdentifyThirdPartyDependencies("implementation gradleApi()\n");
  // Stops the test here on a wrong size, since the loop indexes both lists up to 1.
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Relies on the order of the result: the core API record comes first and the test kit record
    // second. The shared record is fetched by artifact name to compare against.
    const auto& shared = BuiltInDependencies().at(i == 0 ? "gradle-core-api" : "gradle-test-kit");
    // Compares addresses, not contents: neither the shared record nor the one from the other call
    // may be handed out.
    EXPECT_NE(first[i].get(), shared.get());
    EXPECT_NE(first[i].get(), second[i].get());
    // Contents are compared before the write below, while all the records are still untouched.
    EXPECT_EQ(first[i]->String(), shared->String());
    // Different addresses alone would not reveal state shared further inside, so one record is
    // written to and the other two must stay empty.
    first[i]->IncludedBy.push_back("DIRECT");
    EXPECT_TRUE(second[i]->IncludedBy.empty());
    EXPECT_TRUE(shared->IncludedBy.empty());
  }
}

// Reuses TextCase, with want read as id|name|url lines.
class RepositoriesTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RepositoriesTest, Identifies) {
  EXPECT_EQ(RepoTexts(IdentifyRepositories(GetParam().script)), GetParam().want);
}

// Custom maven repositories come before the built-in ones, even where the script has them later:
// KotlinForms calls mavenCentral() and google() first, yet both follow customMavenRepo-3. Within
// each group the order of appearance holds, and a repeated built-in is listed once. Custom ids
// count from 0; an artifactUrls entry becomes a second repository with its own id prefix and the
// number of its block, as in customMavenRepo-0 and secCustomMavenRepo-0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RepositoriesTest,
    ::testing::Values(
        TextCase{"RepeatedBuiltIn",
                 "repositories { mavenCentral(); mavenCentral() }\n",
                 {"builtIn-mavenCentral|Maven Central Repository|"
                  "https://repo.maven.apache.org/maven2/"}},
        TextCase{
            "BuiltInsInOrderOfAppearance",
            "repositories {\n  google()\n  jcenter {\n  }\n  mavenCentral()\n}\n",
            {"builtIn-google|Google's Maven Repository|https://dl.google.com/dl/android/maven2/",
             "builtIn-jcenter|Jcenter Maven Repository|https://jcenter.bintray.com/",
             "builtIn-mavenCentral|Maven Central Repository|"
             "https://repo.maven.apache.org/maven2/"}},
        TextCase{"BareNameIsNotACall", "def x = mavenCentral\n", {}},
        TextCase{"CustomMavenBlocks",
                 "repositories {\n  maven {\n    url 'https://repo.example.com/maven'\n  }\n"
                 "  maven { url \"https://two.example.com/\" }\n}\n",
                 {"customMavenRepo-0|Gradle Maven Repo 0|https://repo.example.com/maven",
                  "customMavenRepo-1|Gradle Maven Repo 1|https://two.example.com/"}},
        TextCase{"ArtifactUrls",
                 "maven {\n  url 'https://main.example.com/'\n"
                 "  artifactUrls 'https://jars.example.com/'\n}\n",
                 {"customMavenRepo-0|Gradle Maven Repo 0|https://main.example.com/",
                  "secCustomMavenRepo-0|Gradle Secondary Maven Repo 0|https://jars.example.com/"}},
        TextCase{"NonUtf8CommentInsideBlock",
                 "maven {\n  // d\xE9p\xF4t interne\n  url 'https://intra.example/m2'\n}\n",
                 {"customMavenRepo-0|Gradle Maven Repo 0|https://intra.example/m2"}},
        TextCase{"KotlinForms",
                 "repositories {\n  mavenCentral()\n  google()\n  maven(\"https://a.example/\")\n"
                 "  maven { url = uri(\"https://b.example/\") }\n"
                 "  maven(url = \"https://c.example/\")\n  maven { setUrl(\"https://d.example/\") "
                 "}\n}\n",
                 {"customMavenRepo-0|Gradle Maven Repo 0|https://a.example/",
                  "customMavenRepo-1|Gradle Maven Repo 1|https://b.example/",
                  "customMavenRepo-2|Gradle Maven Repo 2|https://c.example/",
                  "customMavenRepo-3|Gradle Maven Repo 3|https://d.example/",
                  "builtIn-mavenCentral|Maven Central Repository|"
                  "https://repo.maven.apache.org/maven2/",
                  "builtIn-google|Google's Maven Repository|"
                  "https://dl.google.com/dl/android/maven2/"}}),
    CaseName);

// The first pair of each want list is the root, ":" with an empty location; it is expected even
// for an empty script.
struct SettingsCase {
  const char* name;
  std::string script;
  std::vector<std::pair<std::string, std::string>> want;  // sorted path -> location
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class SettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTest, Identifies) {
  // The function returns two things that must agree: a lookup from module path to location, and
  // the order in which the paths are to be visited.
  auto [modules, order] = IdentifyModulesInSettingsFile(GetParam().script);
  std::vector<std::pair<std::string, std::string>> got;
  // Walks the order list and looks each path up, so the comparison covers the sorting and the
  // locations together.
  for (const std::string& path : order) got.emplace_back(path, modules.at(path));
  EXPECT_EQ(got, GetParam().want);
  // The loop only visits paths named in the order list. Equal sizes show that the lookup holds no
  // further module that the list leaves out.
  EXPECT_EQ(order.size(), modules.size());
}

// A location defaults to the path with its colons turned into slashes, ':c:d' to c/d, and a name
// without a leading colon gains one. Renaming changes the last part of the path but not the
// location: ':app' becomes ":application", still at app. Later project(':app') lines must go on
// finding the renamed module, as RenameThenRelocateUnderOldName checks; its doubled backslash is
// one in the script and is expected back as a slash. A $rootDir prefix and a trailing slash are
// dropped, and includeBuild adds no module.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsTest,
    ::testing::Values(
        SettingsCase{"IncludesAndRelocation",
                     "include ':app', ':lib'\nproject(':lib').projectDir = new File('libs/lib')\n",
                     {{":", ""}, {":app", "app"}, {":lib", "libs/lib"}}},
        SettingsCase{"Rename",
                     "include ':app', ':lib'\nproject(':app').name = 'application'\n",
                     {{":", ""}, {":application", "app"}, {":lib", "lib"}}},
        SettingsCase{"RenameThenRelocateUnderOldName",
                     "include 'app'\nproject(':app').name = 'application'\n"
                     "project(':app').projectDir = new File(\"apps\\app\")\n",
                     {{":", ""}, {":application", "apps/app"}}},
        // The root project's name is no module; include works with parentheses, in both
        // languages, over several lines.
        SettingsCase{"RootProjectName",
                     "rootProject.name = 'demo'\ninclude(\"core\")\n",
                     {{":", ""}, {":core", "core"}}},
        SettingsCase{"KotlinIncludes",
                     "rootProject.name = \"demo\"\ninclude(\":a\", \":b\")\n"
                     "include(\n    \":c:d\",\n    \"e\"\n)\nincludeBuild(\"plugins\")\n"
                     "project(\":b\").projectDir = file(\"libs/b\")\n",
                     {{":", ""}, {":a", "a"}, {":b", "libs/b"}, {":c:d", "c/d"}, {":e", "e"}}},
        SettingsCase{
            "ProjectDirForms",
            "include ':a', ':b', ':c'\nproject(':a').projectDir = \"$rootDir/api\" as File\n"
            "project(':b').projectDir = new File(rootDir, 'libs/b')\n"
            "project(\":c\").projectDir = file(\"x/c\")\n",
            {{":", ""}, {":a", "api"}, {":b", "libs/b"}, {":c", "x/c"}}},
        // The value on the line after "=", as formatters leave long ones; a trailing "/".
        SettingsCase{"ProjectDirOnTheNextLine",
                     "include(\":rn:android\")\n"
                     "project(\":rn:android\").projectDir = file(\"ReactAndroid/\")\n"
                     "include(\":rn:android:hermes-engine\")\n"
                     "project(\":rn:android:hermes-engine\").projectDir =\n"
                     "    file(\"ReactAndroid/hermes-engine/\")\n"
                     "include 'g'\nproject(':g').projectDir =\n    new File(rootDir, 'libs/g')\n",
                     {{":", ""},
                      {":g", "libs/g"},
                      {":rn:android", "ReactAndroid"},
                      {":rn:android:hermes-engine", "ReactAndroid/hermes-engine"}}},
        SettingsCase{"GroovyMultiLineInclude",
                     "include 'a',\n        'b'\n",
                     {{":", ""}, {":a", "a"}, {":b", "b"}}},
        SettingsCase{"NestedModules", "include ':a:b'\n", {{":", ""}, {":a:b", "a/b"}}},
        SettingsCase{"Empty", "", {{":", ""}}}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) {
      // CaseName accepts TextCase parameters only, so this suite needs a name function of its own.
      // The conversion is explicit because GoogleTest expects a std::string.
      return std::string(info.param.name);
    });

TEST(ProjectDepsTest, Paths) {
  // A path without a leading colon, here "util", is left out. The second ':core' is kept: this
  // function reports each reference, and the merging into one module shows only in the result of
  // ParseBuildScript.
  EXPECT_EQ(IdentifyProjectDeps("implementation project(':core')\n"
                                "api project(\"util\")\n"
                                "implementation project(path: ':other')\n"
                                "testImplementation project(':a:b')\n"
                                "runtimeOnly project(':core')\n"),
            (std::vector<std::string>{":core", ":other", ":a:b", ":core"}));
  // Kotlin wraps the call in parentheses and writes the named argument with "=" where Groovy uses
  // a colon; the paths must come out alike.
  EXPECT_EQ(IdentifyProjectDeps("implementation(project(\":core\"))\n"
                                "implementation(project(path = \":a:b\"))\n"),
            (std::vector<std::string>{":core", ":a:b"}));
  // The same rule for a path without a colon when it is the sole reference: the result is an empty
  // list.
  EXPECT_EQ(IdentifyProjectDeps("implementation project('core')\n"), std::vector<std::string>{});
}

TEST(ProjectPathTest, ToLocation) {
  // One leading colon is removed and the remaining ones become slashes, so ":a:b" turns into "a:b"
  // and then "a/b".
  EXPECT_EQ(GetProjectFilePathFromGradlePath(":a:b"), "a/b");
  // The root project maps to the empty string, the same location the settings tests expect for
  // ":".
  EXPECT_EQ(GetProjectFilePathFromGradlePath(":"), "");
  EXPECT_EQ(GetProjectFilePathFromGradlePath("core"), "core");
  // Only the first colon is stripped. The second is converted like any other, so the result starts
  // with a slash.
  EXPECT_EQ(GetProjectFilePathFromGradlePath("::x"), "/x");
}

TEST(PluginsTest, Identifies) {
  // Covers ids with and without a version, in both quote styles and with parentheses. The line
  // "android 'x'" has no id keyword and must yield nothing. The plugin applied at the end was
  // already declared with a version; it is expected as a second entry without one, so entries with
  // the same id are not merged.
  auto plugins = IdentifyPlugins(
      "plugins {\n  id 'java'\n  id 'org.springframework.boot' version '3.2.0'\n"
      "  id \"io.spring.dependency-management\" version \"1.1.4\"\n  id('kotlin')\n"
      "  id(\"org.jetbrains.kotlin.jvm\") version \"1.9.0\"\n  android 'x'\n}\n"
      "apply plugin: 'io.spring.dependency-management'\n");
  std::vector<std::string> got;
  // An id without a version shows as a trailing "@", as in "java@".
  for (const auto& p : plugins) got.push_back(p.Id + "@" + p.Version);
  EXPECT_EQ(got,
            (std::vector<std::string>{
                "java@", "org.springframework.boot@3.2.0", "io.spring.dependency-management@1.1.4",
                "kotlin@", "org.jetbrains.kotlin.jvm@1.9.0", "io.spring.dependency-management@"}));
}

TEST(ParseBuildScriptTest, BuildScript) {
  // Inside namespace tw the bare name testing means tw::testing, which holds the helpers. That is
  // why GoogleTest's own names are written with a leading "::" throughout; dropping it would look
  // them up in the wrong namespace.
  testing::TempDir dir;
  // WriteFile returns the path of the new file, which is both the argument for the parser and the
  // expected GradleFile. The script refers to ':core' twice to exercise merging.
  std::string path = dir.WriteFile(
      "app/build.gradle",
      "plugins { id 'java' }\nrepositories { mavenCentral() }\n"
      "dependencies {\n  implementation project(':a:b')\n  implementation project(':core')\n"
      "  api project(':core')\n  implementation 'org.a:b:1.0'\n}\n");
  auto got = ParseBuildScript(path);
  // Leaves the test before the result is dereferenced. The streamed part is evaluated only on
  // failure, so error() is not called on a successful result.
  ASSERT_TRUE(got.ok()) << got.error().Text();
  // The first star opens the result, the second follows the pointer inside it. The reference
  // points into what got holds, so got has to outlive p.
  const PartialGradleProject& p = **got;
  EXPECT_EQ(p.GradleFile, path);
  // Two references to ':core' give one module.
  EXPECT_EQ(p.moduleOrder, (std::vector<std::string>{":a:b", ":core"}));
  ASSERT_EQ(p.Modules.size(), 2u);
  const JavaDependency& ab = *p.Modules.at(":a:b");
  // In a build script the leading colon is dropped and inner ones become dashes, so ":a:b" is
  // named module-a-b. The settings script test below expects the inner colon to stay.
  EXPECT_EQ(DepText(ab), "PROJECT module-a-b:module-a-b:::jar");
  // The build script names the project but not its directory, so the location stays empty here;
  // with a settings script the same field is filled.
  EXPECT_EQ(ab.ProjectDependencyFilePath, "");
  EXPECT_TRUE(ab.IncludedBy.empty());
  // Project references are kept in Modules, so the external library is the only entry here.
  EXPECT_EQ(DepTexts(p.Dependencies), std::vector<std::string>{"EXTERNAL org.a:b:1.0::jar"});
  EXPECT_EQ(
      RepoTexts(p.Repositories),
      std::vector<std::string>{
          "builtIn-mavenCentral|Maven Central Repository|https://repo.maven.apache.org/maven2/"});
  ASSERT_EQ(p.Plugins.size(), 1u);
  EXPECT_EQ(p.Plugins[0].Id, "java");
}

TEST(ParseBuildScriptTest, SettingsScript) {
  testing::TempDir dir;
  // Any name ending in settings.gradle, in any case, is a settings script.
  std::string path =
      dir.WriteFile("My-SETTINGS.gradle",
                    "rootProject.name = 'demo'\ninclude ':app', ':a:b'\n"
                    "project(':a:b').projectDir = new File('nested/ab')\n"
                    "dependencies { implementation 'x:y:1' }\nrepositories { mavenCentral() }\n");
  auto got = ParseBuildScript(path);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  const PartialGradleProject& p = **got;
  // Sorted by path, not by the order of the include line, which has ':app' first. ":" is a prefix
  // of every path and leads; ":a:b" comes before ":app" because a colon sorts before the letter p.
  EXPECT_EQ(p.moduleOrder, (std::vector<std::string>{":", ":a:b", ":app"}));
  std::vector<std::string> records;
  for (const std::string& m : p.moduleOrder) {
    // Appends the location after " @", so a module with an empty one ends in a bare "@", as the
    // root does.
    records.push_back(DepText(*p.Modules.at(m)) + " @" +
                      p.Modules.at(m)->ProjectDependencyFilePath);
  }
  // The root gets the name module-(root) in place of an empty one. Group and artifact carry the
  // same name, and the version and classifier are empty, hence the three colons before jar.
  EXPECT_EQ(records, (std::vector<std::string>{
                         "PROJECT module-(root):module-(root):::jar @",
                         "PROJECT module-a:b:module-a:b:::jar @nested/ab",
                         "PROJECT module-app:module-app:::jar @app",
                     }));
  // The script does declare a dependency and a repository, so the empty lists show that both
  // blocks are ignored in a settings script.
  EXPECT_TRUE(p.Dependencies.empty());
  EXPECT_TRUE(p.Repositories.empty());
}

// The same build written in both languages: locals, extra properties, outside properties, map
// notation, a platform, catalog libraries and bundles, project dependencies, repositories.
struct ScriptPair {
  const char* name;
  // The path given to WriteFile. Its ending, .gradle or .gradle.kts, and the script text are all
  // that differs between the two cases.
  const char* file;
  std::string script;
};

void PrintTo(const ScriptPair& c, std::ostream* os) { *os << c.name; }

class SideBySideTest : public ::testing::TestWithParam<ScriptPair> {};

// Both languages run through this one body and one set of expected values, so any difference in
// how they are read fails one of the cases.
TEST_P(SideBySideTest, SameModel) {
  testing::TempDir dir;
  const std::string path = dir.WriteFile(GetParam().file, GetParam().script);
  // Sets up the names that the scripts use in dotted form: okhttp-core is reached as
  // libs.okhttp.core, okhttp_bom as libs.okhttp.bom, and the bundle test-libs as
  // libs.bundles.test.libs. The entry okhttp-core gets its version through version.ref, which
  // points to 4.12.0.
  auto catalog = VersionCatalog::ParseText(
      "[versions]\nokhttp = \"4.12.0\"\n[libraries]\nokhttp-core = { module = "
      "\"com.squareup.okhttp3:okhttp\", version.ref = \"okhttp\" }\n"
      "okhttp_bom = \"com.squareup.okhttp3:okhttp-bom:4.12.0\"\n"
      "logging = \"org.slf4j:slf4j-api:2.0.9\"\n[bundles]\ntest-libs = [\"logging\", "
      "\"okhttp-core\"]\n",
      "libs.versions.toml");
  ASSERT_TRUE(catalog.ok()) << catalog.error().Text();
  ScriptContext context;
  // The key is the first part of the accessors in the scripts, so libs.okhttp.core is looked up in
  // this catalog.
  context.Catalogs["libs"] = std::make_shared<const VersionCatalog>(*catalog);
  // Values defined outside the script. One is read directly or through property(), the other
  // through rootProject.ext in Groovy and rootProject.extra in Kotlin.
  context.Properties = {{"jacksonVersion", "2.15.2"}, {"fromParent", "9.9"}};
  auto got = ParseBuildScript(path, context);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  const PartialGradleProject& p = **got;
  // A reference that can't be resolved stays in the text, as $missing does. okhttp appears twice,
  // once by itself and once through the bundle, because repeats are kept. The bundle expands in
  // its own order, logging first. The map notation comes last although the scripts put it before
  // the catalog lines. The starter keeps its empty version here despite the platform, and the
  // classpath entry of the buildscript block is not listed.
  EXPECT_EQ(DepTexts(p.Dependencies),
            (std::vector<std::string>{
                "EXTERNAL com.google.guava:guava:32.1.2-jre::jar",
                "EXTERNAL org.springframework:spring-core:5.3.0::jar",
                "EXTERNAL com.fasterxml.jackson.core:jackson-databind:2.15.2::jar",
                "EXTERNAL org.parent:p:9.9::jar",
                "EXTERNAL org.unknown:u:$missing::jar",
                "EXTERNAL org.springframework.boot:spring-boot-starter-web:::jar",
                "EXTERNAL com.squareup.okhttp3:okhttp:4.12.0::jar",
                "EXTERNAL org.slf4j:slf4j-api:2.0.9::jar",
                "EXTERNAL com.squareup.okhttp3:okhttp:4.12.0::jar",
                "EXTERNAL org.h:core:5.0:tests:jar",
            }));
  // Platforms are kept apart from the libraries and carry type pom, whether given as text or
  // through the catalog.
  EXPECT_EQ(DepTexts(p.Platforms),
            (std::vector<std::string>{
                "EXTERNAL org.springframework.boot:spring-boot-dependencies:3.2.0::pom",
                "EXTERNAL com.squareup.okhttp3:okhttp-bom:4.12.0::pom"}));
  EXPECT_EQ(p.moduleOrder, (std::vector<std::string>{":core", ":lib:api"}));
  // google() stands only inside the buildscript block, which sets up the build itself, so it must
  // not appear among the project's repositories.
  EXPECT_EQ(
      RepoTexts(p.Repositories),
      (std::vector<std::string>{
          "customMavenRepo-0|Gradle Maven Repo 0|https://repo.example/m2",
          "builtIn-mavenCentral|Maven Central Repository|https://repo.maven.apache.org/maven2/"}));
  // Only what the script itself defines as an extra property belongs here. The local guavaVersion
  // and the two values from the context are used for resolving but are not listed.
  EXPECT_EQ(p.ExtraProperties, (std::map<std::string, std::string>{{"springVersion", "5.3.0"}}));
}

// The two scripts must be changed together: a declaration added to only one of them can't satisfy
// the shared expected lists. The plugins blocks differ in form, and the test body does not compare
// the plugins found.
INSTANTIATE_TEST_SUITE_P(
    Cases, SideBySideTest,
    ::testing::Values(
        ScriptPair{
            "Groovy", "app/build.gradle",
            "buildscript {\n  repositories { google() }\n"
            "  dependencies { classpath 'com.android.tools.build:gradle:8.1.0' }\n}\n"
            "plugins { id 'java' }\n"
            "def guavaVersion = '32.1.2-jre'\next { springVersion = '5.3.0' }\n"
            "repositories {\n  maven { url 'https://repo.example/m2' }\n  mavenCentral()\n}\n"
            "dependencies {\n"
            "  implementation \"com.google.guava:guava:$guavaVersion\"\n"
            "  implementation \"org.springframework:spring-core:${springVersion}\"\n"
            "  implementation \"com.fasterxml.jackson.core:jackson-databind:$jacksonVersion\"\n"
            "  implementation \"org.parent:p:${rootProject.ext.fromParent}\"\n"
            "  implementation \"org.unknown:u:$missing\"\n"
            "  implementation platform('org.springframework.boot:spring-boot-dependencies:3.2.0')\n"
            "  implementation 'org.springframework.boot:spring-boot-starter-web'\n"
            "  implementation project(':core')\n"
            "  testImplementation project(path: ':lib:api')\n"
            "  testImplementation group: 'org.h', name: 'core', version: '5.0', classifier: "
            "'tests'\n"
            "  implementation libs.okhttp.core\n"
            "  implementation platform(libs.okhttp.bom)\n"
            "  testImplementation libs.bundles.test.libs\n"
            "}\n"},
        ScriptPair{"Kotlin", "app/build.gradle.kts",
                   "buildscript {\n  repositories { google() }\n"
                   "  dependencies { classpath(\"com.android.tools.build:gradle:8.1.0\") }\n}\n"
                   "plugins { java }\n"
                   "val guavaVersion = \"32.1.2-jre\"\nval springVersion by extra(\"5.3.0\")\n"
                   "repositories {\n  maven { url = uri(\"https://repo.example/m2\") }\n"
                   "  mavenCentral()\n}\n"
                   "dependencies {\n"
                   "  implementation(\"com.google.guava:guava:$guavaVersion\")\n"
                   "  implementation(\"org.springframework:spring-core:${springVersion}\")\n"
                   "  "
                   "implementation(\"com.fasterxml.jackson.core:jackson-databind:${property("
                   "\"jacksonVersion\")}\")\n"
                   "  implementation(\"org.parent:p:${rootProject.extra[\"fromParent\"]}\")\n"
                   "  implementation(\"org.unknown:u:$missing\")\n"
                   "  "
                   "implementation(platform(\"org.springframework.boot:spring-boot-dependencies:3."
                   "2.0\"))\n"
                   "  implementation(\"org.springframework.boot:spring-boot-starter-web\")\n"
                   "  implementation(project(\":core\"))\n"
                   "  testImplementation(project(path = \":lib:api\"))\n"
                   "  testImplementation(group = \"org.h\", name = \"core\", version = \"5.0\", "
                   "classifier = \"tests\")\n"
                   "  implementation(libs.okhttp.core)\n"
                   "  implementation(platform(libs.okhttp.bom))\n"
                   "  testImplementation(libs.bundles.test.libs)\n"
                   "}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Coordinates kept in a map of an applied script and declared by name; the definitions
// themselves are no dependencies.
TEST(ParseBuildScriptTest, AppliedScriptsAndNamedCoordinates) {
  testing::TempDir dir;
  // guava is defined twice with different versions, 31.1-jre as ext.guava and 32.0-jre in the map,
  // so a mix-up between the bare name and libraries.guava would show. The bytebuddy entry also
  // needs a version from a second map before it is complete.
  dir.WriteFile("gradle/dependencies.gradle",
                "ext {\n  libraries = [:]\n}\ndef versions = [:]\nversions.bytebuddy = '1.9.0'\n"
                "libraries.junit4 = 'junit:junit:4.12'\n"
                "libraries.bytebuddy = \"net.bytebuddy:byte-buddy:${versions.bytebuddy}\"\n"
                "ext.guava = 'com.google.guava:guava:31.1-jre'\n"
                "libraries.guava = 'com.google.guava:guava:32.0-jre'\n");
  // Exercises lists that run over several lines, one with a comment after the comma. The agent
  // configuration is used before the block that declares it, so declarations must be honoured
  // wherever they stand. println takes the same kind of argument but is no configuration, and
  // libraries.unknown has no definition; neither may yield a record. The script applied from a web
  // address must not make the parse fail.
  const std::string path =
      dir.WriteFile("build.gradle",
                    "apply from: \"$rootDir/gradle/dependencies.gradle\"\napply from: "
                    "'https://x.example/a.gradle'\n"
                    "def asm = 'org.ow2.asm:asm:6.2'\n"
                    "dependencies {\n  compile libraries.bytebuddy,\n      libraries.junit4\n  "
                    "implementation(guava)\n"
                    "  testCompile asm\n  compile project(':x'), // the module\n"
                    "    libraries.guava\n  compile libraries.unknown\n"
                    "  errorprone libraries.junit4\n  agent libraries.bytebuddy\n"
                    "  println libraries.bytebuddy\n}\nconfigurations {\n  agent\n}\n");
  ScriptContext context;
  // Gives $rootDir in the apply line its value, so that the file written above under gradle/ can
  // be found.
  context.RootDir = dir.path();
  auto got = ParseBuildScript(path, context);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  // In script order: the two entries of the first list, the bare guava, the local asm,
  // libraries.guava, then one each from errorprone and agent. The last two repeat earlier
  // coordinates and are kept.
  EXPECT_EQ(
      DepTexts((*got)->Dependencies),
      (std::vector<std::string>{
          "EXTERNAL net.bytebuddy:byte-buddy:1.9.0::jar", "EXTERNAL junit:junit:4.12::jar",
          "EXTERNAL com.google.guava:guava:31.1-jre::jar", "EXTERNAL org.ow2.asm:asm:6.2::jar",
          "EXTERNAL com.google.guava:guava:32.0-jre::jar", "EXTERNAL junit:junit:4.12::jar",
          "EXTERNAL net.bytebuddy:byte-buddy:1.9.0::jar"}));
  // A map entry is stored flat, under the map's name and its key joined by a dot.
  EXPECT_EQ((*got)->ExtraProperties.at("libraries.junit4"), "junit:junit:4.12");
}

// Platforms declared with the refreshVersions mark take their version from versions.properties
// as libraries do.
TEST(ParseBuildScriptTest, RefreshVersionsPlatform) {
  testing::TempDir dir;
  // Here the configuration names are themselves quoted strings, as Kotlin allows for custom
  // configurations, so the first quoted text on a line is not the coordinates.
  const std::string path = dir.WriteFile(
      "core/build.gradle.kts",
      "dependencies {\n  \"guiceApi\"(platform(\"com.google.inject:guice-bom:_\"))\n"
      "  \"guiceApi\"(\"com.google.inject:guice\")\n  api(\"org.slf4j:slf4j-api:_\")\n}\n");
  ScriptContext context;
  // The key is "version.", the group, two dots and the artifact: com.google.inject:guice-bom is
  // found under version.com.google.inject..guice-bom.
  context.RefreshVersions = {{"version.com.google.inject..guice-bom", "5.0.1"},
                             {"version.org.slf4j..slf4j-api", "1.7.32"}};
  auto got = ParseBuildScript(path, context);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(DepTexts((*got)->Platforms),
            std::vector<std::string>{"EXTERNAL com.google.inject:guice-bom:5.0.1::pom"});
  // guice has no "_" mark, so its version stays empty, while slf4j-api has its mark replaced by
  // 1.7.32.
  EXPECT_EQ(DepTexts((*got)->Dependencies),
            (std::vector<std::string>{"EXTERNAL com.google.inject:guice:::jar",
                                      "EXTERNAL org.slf4j:slf4j-api:1.7.32::jar"}));
}

TEST(ParseBuildScriptTest, PluginManagementIsLeftOut) {
  testing::TempDir dir;
  // The pluginManagement block contains a plugins block and an includeBuild call that could pass
  // for ordinary declarations; only the include after it belongs to the model.
  const std::string path =
      dir.WriteFile("settings.gradle.kts",
                    "pluginManagement {\n  repositories { gradlePluginPortal() }\n"
                    "  plugins { id(\"org.springframework.boot\") version \"3.2.0\" }\n"
                    "  includeBuild(\"build-logic\")\n}\n"
                    "include(\":app\")\n");
  auto got = ParseBuildScript(path);
  ASSERT_TRUE(got.ok());
  // The root and the included module only; build-logic is no module.
  EXPECT_EQ((*got)->moduleOrder, (std::vector<std::string>{":", ":app"}));
  EXPECT_TRUE((*got)->Plugins.empty());
}

TEST(ParseBuildScriptTest, UnreadableFile) {
  testing::TempDir dir;
  // Only builds a path inside the directory. No file is created there, so opening it fails.
  std::string path = dir.Sub("missing.gradle");
  auto got = ParseBuildScript(path);
  ASSERT_FALSE(got.ok());
  // The path occurs twice, in the parser's own text and in the system error it wraps. The ending
  // is the POSIX message for a file that does not exist, so the comparison depends on the
  // platform's wording.
  EXPECT_EQ(got.error().Text(), "Couldn't read content of project file \"" + path + "\": open " +
                                    path + ": No such file or directory");
}

TEST(BuildFileNamesTest, Patterns) {
  using P = BuildFileNamePattern;
  // A pattern is a text before the project name, a text after it, and whether the name is used at
  // all: "$name.gradle" gives an empty start and ".gradle", while 'main.gradle' is fixed. The line
  // for ':y' repeats the first pattern and adds nothing. The last three are left out: ${prefix} is
  // not the project's name, single quotes do not interpolate in Groovy, and the last one contains
  // a directory.
  EXPECT_EQ(BuildFileNamesIn("for (project in rootProject.children) {\n  project.apply {\n"
                             "    buildFileName = \"${project.name}-build.gradle.kts\"\n  }\n}\n"
                             "rootProject.children.each { it.buildFileName = \"$name.gradle\" }\n"
                             "project(':x').buildFileName = 'main.gradle'\n"
                             "project(':y').buildFileName = \"${it.name}-build.gradle.kts\"\n"
                             "project(':z').buildFileName = \"${prefix}.gradle\"\n"
                             "project(':w').buildFileName = '${name}.gradle'\n"
                             "project(':v').buildFileName = \"sub/${name}.gradle\"\n"),
            (BuildFileNamePatterns{P{"", "-build.gradle.kts", true}, P{"", ".gradle", true},
                                   P{"main.gradle", "", false}}));
  const BuildFileNamePatterns patterns = {P{"", "-build.gradle.kts", true}};
  // The directory supplies the project name: for /r/core the pattern expects
  // core-build.gradle.kts.
  EXPECT_TRUE(IsProjectBuildScriptName("/r/core/core-build.gradle.kts", patterns));
  // The ending fits, but api is not the name of the directory core.
  EXPECT_FALSE(IsProjectBuildScriptName("/r/core/api-build.gradle.kts", patterns));
  // Without patterns the same file is not recognised, so callers have to pass the ones collected
  // from the build.
  EXPECT_FALSE(IsProjectBuildScriptName("/r/core/core-build.gradle.kts"));
  // Patterns add names; the standard build.gradle stays valid beside them.
  EXPECT_TRUE(IsProjectBuildScriptName("/r/core/build.gradle", patterns));
}

TEST(FindAllSubmatchesTest, EmptyMatchesAfterAMatchAreDropped) {
  // In "baaac" the pattern matches empty before b, then "aaa" at offsets 1 to 4. The empty match
  // at 4 touches the end of "aaa" and is dropped; the one at 5, after c, is kept. That makes three
  // results.
  RE2 re("a*");
  std::vector<std::string> got;
  for (const Submatches& m : FindAllSubmatches(re, "baaac")) got.emplace_back(m[0]);
  EXPECT_EQ(got, (std::vector<std::string>{"", "aaa", ""}));
}

TEST(FindAllSubmatchesTest, UnmatchedGroupIsEmpty) {
  auto got = FindAllSubmatches(GetGradleRegexes().pluginApplicationRe, "id 'x'");
  ASSERT_EQ(got.size(), 1u);
  // The whole match plus three groups. A group that took no part still has its place, so it can be
  // read by index without a size check.
  EXPECT_EQ(got[0].size(), 4u);
  EXPECT_EQ(got[0][1], "x");
  // This application has no version, so the last group did not match and reads as empty.
  EXPECT_EQ(got[0][3], "");
}

TEST(WellKnownNamesTest, Patterns) {
  const GradleRegexes& re = GetGradleRegexes();
  // Upper and lower case are treated alike.
  EXPECT_TRUE(MatchesAnywhere(re.wellKnownGradleFilesRe, "Build.GRADLE"));
  EXPECT_TRUE(MatchesAnywhere(re.wellKnownGradleFilesRe, "settings.gradle"));
  EXPECT_FALSE(MatchesAnywhere(re.wellKnownGradleFilesRe, "deps.gradle"));
  // The search may start anywhere in the text, so the pattern itself has to reject a longer name
  // that merely ends in build.gradle.
  EXPECT_FALSE(MatchesAnywhere(re.wellKnownGradleFilesRe, "xbuild.gradle"));
  EXPECT_TRUE(MatchesAnywhere(re.isSettingsGradleGradleFilesRe, "SETTINGS.gradle"));
  EXPECT_FALSE(MatchesAnywhere(re.isSettingsGradleGradleFilesRe, "build.gradle"));
  EXPECT_TRUE(MatchesAnywhere(re.wellKnownGradleFilesRe, "build.gradle.kts"));
  EXPECT_TRUE(MatchesAnywhere(re.isSettingsGradleGradleFilesRe, "settings.gradle.kts"));
  // The end is bound as well: a further suffix after .kts must not match.
  EXPECT_FALSE(MatchesAnywhere(re.wellKnownGradleFilesRe, "build.gradle.kts.bak"));
}

TEST(ParseBuildScriptTest, TheVerboseLineCountsTheScriptsLinesInsteadOfShowingThem) {
  tw::testing::TempDir dir;
  // Five line breaks and no final one make six lines, so the count has to include the last,
  // unterminated line.
  const std::string path =
      dir.WriteFile("build.gradle",
                    "repositories {\n  maven {\n    url 'https://repo.corp/m2'\n"
                    "    credentials { username 'deploy'; password 'hunter2' }\n  }\n}");
  // Has to exist before the parse, or the line under test would be written before capturing
  // begins.
  tw::testing::LogCapture capture;
  auto got = ParseBuildScript(path);
  // Capturing ends before the first check, so the log text is complete and available as a failure
  // message.
  const std::string out = capture.Finish();
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_NE(out.find("[DEBUG] Project file \"" + path + "\": 6 lines\n"), std::string::npos) << out;
  // The password in the credentials block stands for the script's contents: finding it in the log
  // would mean that the text itself was written out.
  EXPECT_EQ(out.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace tw::gradle
