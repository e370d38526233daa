#include "gradle/dependency_graph.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gradle/dependency_graph_internal.h"
#include "gradle/lockfile.h"
#include "gradle/lockfile_internal.h"
#include "maven/project_builder.h"
#include "maven/repository_access.h"
#include "support/environment.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

// Every case is built so that Maven's answer (nearest declaration, management that lowers, no
// configurations) differs from Gradle's, which the expectations follow (Gradle's user manual:
// dependency resolution, platforms, rich versions, dependency constraints, exclusions,
// variant-aware resolution, Gradle Module Metadata, dependency locking).
namespace tw::gradle {
namespace {

using tw::testing::HttpServer;
using tw::testing::LogCapture;
using tw::testing::TempDir;

std::string Dep(const std::string& ga, const std::string& version, const std::string& extra = "") {
  const size_t colon = ga.find(':');
  return "<dependency><groupId>" + ga.substr(0, colon) + "</groupId><artifactId>" +
         ga.substr(colon + 1) + "</artifactId><version>" + version + "</version>" + extra +
         "</dependency>";
}

std::string Pom(const std::string& group, const std::string& artifact, const std::string& version,
                const std::string& body) {
  return "<project><modelVersion>4.0.0</modelVersion><groupId>" + group + "</groupId><artifactId>" +
         artifact + "</artifactId><version>" + version + "</version>" + body + "</project>\n";
}

const char kMarker[] = "<!-- do_not_remove: published-with-gradle-metadata -->";

// A .module file's text: `variants` is the JSON list of variants.
std::string ModuleFile(const std::string& group, const std::string& module,
                       const std::string& version, const std::string& variants) {
  return R"({"formatVersion":"1.1","component":{"group":")" + group + R"(","module":")" + module +
         R"(","version":")" + version + R"("},"variants":[)" + variants + "]}";
}

std::string Variant(const std::string& name, const std::string& attributes,
                    const std::string& rest) {
  return R"({"name":")" + name + R"(","attributes":{)" + attributes + "}" +
         (rest.empty() ? "" : "," + rest) + "}";
}

const char kJvmRuntime[] =
    R"("org.gradle.usage":"java-runtime","org.gradle.category":"library","org.jetbrains.kotlin.platform.type":"jvm")";
const char kJvmApi[] =
    R"("org.gradle.usage":"java-api","org.gradle.category":"library","org.jetbrains.kotlin.platform.type":"jvm")";

DependencyDeclaration Declare(const std::string& configuration, const std::string& notation) {
  DependencyDeclaration d;
  d.Configuration = configuration;
  const size_t first = notation.find(':');
  const size_t second = notation.find(':', first + 1);
  d.Group = notation.substr(0, first);
  d.Name = notation.substr(first + 1,
                           second == std::string::npos ? std::string::npos : second - first - 1);
  if (second != std::string::npos) d.Version = ParseVersionNotation(notation.substr(second + 1));
  return d;
}

DependencyDeclaration Platform(const std::string& configuration, const std::string& notation,
                               bool enforced = false) {
  DependencyDeclaration d = Declare(configuration, notation);
  d.Variant = enforced ? DeclarationVariant::kEnforcedPlatform : DeclarationVariant::kPlatform;
  return d;
}

DependencyDeclaration OnProject(const std::string& configuration, const std::string& path) {
  DependencyDeclaration d;
  d.Configuration = configuration;
  d.ProjectPath = path;
  return d;
}

ConstraintDeclaration Constraint(const std::string& configuration, const std::string& module,
                                 RichVersion version) {
  const size_t colon = module.find(':');
  return ConstraintDeclaration{
      configuration, module.substr(0, colon), module.substr(colon + 1), std::move(version), "", 0};
}

RichVersion Require(const std::string& v) {
  RichVersion r;
  r.Require = v;
  return r;
}

// A repository on a local HTTP server whose modules are built so that Maven and Gradle differ.
class GradleGraphTest : public ::testing::Test {
 protected:
  GradleGraphTest() : server_(dir_.MakeDir("repo")) {
    server_.Start();
    Publish("t", "a", "1.0", Dep("t:c", "1.0"));
    Publish("t", "b", "1.0", Dep("t:c", "2.0"));
    for (const char* v : {"1.0", "2.0", "3.0"}) Publish("t", "c", v, "");
    Metadata("t", "c", {"1.0", "2.0", "3.0"});
    Publish("t", "d", "1.5", "");
    // POM scopes: compile and runtime are followed, test, provided and optional are not.
    Publish("t", "r", "1.0",
            Dep("t:rt", "1.0", "<scope>runtime</scope>") +
                Dep("t:tst", "1.0", "<scope>test</scope>") +
                Dep("t:prov", "1.0", "<scope>provided</scope>") +
                Dep("t:opt", "1.0", "<optional>true</optional>"));
    for (const char* a : {"rt", "tst", "prov", "opt", "tool", "fix"}) Publish("t", a, "1.0", "");
    Bom("bom",
        "<dependency><groupId>t</groupId><artifactId>c</artifactId><version>3.0</version>"
        "</dependency><dependency><groupId>t</groupId><artifactId>d</artifactId>"
        "<version>1.5</version></dependency>");
    Bom("lowbom",
        "<dependency><groupId>t</groupId><artifactId>c</artifactId>"
        "<version>1.0</version></dependency>");

    // A Kotlin Multiplatform library: the root module's JVM variants are available at kmp-jvm,
    // whose own variants name other dependencies than its POM does.
    dir_.WriteFile("repo/t/kmp/1.0/kmp-1.0.pom", Pom("t", "kmp", "1.0", kMarker));
    dir_.WriteFile(
        "repo/t/kmp/1.0/kmp-1.0.module",
        ModuleFile(
            "t", "kmp", "1.0",
            Variant(
                "metadataApiElements",
                R"("org.gradle.usage":"kotlin-metadata","org.jetbrains.kotlin.platform.type":"common")",
                R"("files":[{"name":"kmp-metadata-1.0.jar","url":"kmp-metadata-1.0.jar"}])") +
                "," +
                Variant(
                    "jvmApiElements-published", kJvmApi,
                    R"("available-at":{"url":"../../kmp-jvm/1.0/kmp-jvm-1.0.module","group":"t","module":"kmp-jvm","version":"1.0"})") +
                "," +
                Variant(
                    "jvmRuntimeElements-published", kJvmRuntime,
                    R"("available-at":{"url":"../../kmp-jvm/1.0/kmp-jvm-1.0.module","group":"t","module":"kmp-jvm","version":"1.0"})") +
                "," +
                Variant(
                    "jsRuntimeElements-published",
                    R"("org.gradle.usage":"kotlin-runtime","org.jetbrains.kotlin.platform.type":"js")",
                    R"("dependencies":[{"group":"t","module":"tst","version":{"requires":"1.0"}}])")));
    dir_.WriteFile(
        "repo/t/kmp-jvm/1.0/kmp-jvm-1.0.pom",
        Pom("t", "kmp-jvm", "1.0",
            std::string(kMarker) + "<dependencies>" + Dep("t:b", "1.0") + "</dependencies>"));
    dir_.WriteFile(
        "repo/t/kmp-jvm/1.0/kmp-jvm-1.0.module",
        ModuleFile(
            "t", "kmp-jvm", "1.0",
            Variant(
                "jvmApiElements-published", kJvmApi,
                R"("dependencies":[{"group":"t","module":"a","version":{"requires":"1.0"}},{"group":"t","module":"prov","version":{"requires":"1.0"}}],"files":[{"name":"kmp-jvm-1.0.jar","url":"kmp-jvm-1.0.jar"}])") +
                "," +
                Variant(
                    "jvmRuntimeElements-published", kJvmRuntime,
                    R"("dependencies":[{"group":"t","module":"a","version":{"requires":"1.0"}},{"group":"t","module":"rt","version":{"requires":"1.0"}}],"dependencyConstraints":[{"group":"t","module":"c","version":{"requires":"3.0"}}],"files":[{"name":"kmp-jvm-1.0.jar","url":"kmp-jvm-1.0.jar"}])")));
    dir_.WriteFile("repo/t/kmp-jvm/1.0/kmp-jvm-1.0.jar", "jar");
    // A library with an Android and a standard JVM variant whose files are named after them.
    dir_.WriteFile("repo/t/env/1.0/env-1.0.pom", Pom("t", "env", "1.0", kMarker));
    dir_.WriteFile(
        "repo/t/env/1.0/env-1.0.module",
        ModuleFile(
            "t", "env", "1.0",
            Variant(
                "androidRuntimeElements",
                R"("org.gradle.usage":"java-runtime","org.gradle.category":"library","org.gradle.jvm.environment":"android")",
                R"("dependencies":[{"group":"t","module":"a","version":{"requires":"1.0"}}],"files":[{"name":"env-1.0-android.jar","url":"env-1.0-android.jar"}])") +
                "," +
                Variant(
                    "jreRuntimeElements",
                    R"("org.gradle.usage":"java-runtime","org.gradle.category":"library","org.gradle.jvm.environment":"standard-jvm")",
                    R"("dependencies":[{"group":"t","module":"b","version":{"requires":"1.0"}}],"files":[{"name":"env-1.0-jre.jar","url":"env-1.0-jre.jar"}])")));
    // The marker without a .module file: the POM stands.
    dir_.WriteFile("repo/t/gm/1.0/gm-1.0.pom", Pom("t", "gm", "1.0",
                                                   std::string(kMarker) + "<dependencies>" +
                                                       Dep("t:a", "1.0") + "</dependencies>"));
  }

  void Publish(const std::string& group, const std::string& artifact, const std::string& version,
               const std::string& dependencies) {
    const std::string base =
        "repo/" + group + "/" + artifact + "/" + version + "/" + artifact + "-" + version;
    dir_.WriteFile(
        base + ".pom",
        Pom(group, artifact, version,
            dependencies.empty() ? "" : "<dependencies>" + dependencies + "</dependencies>"));
    dir_.WriteFile(base + ".jar", "jar");
  }

  void Bom(const std::string& artifact, const std::string& managed) {
    dir_.WriteFile("repo/t/" + artifact + "/1.0/" + artifact + "-1.0.pom",
                   Pom("t", artifact, "1.0",
                       "<packaging>pom</packaging><dependencyManagement><dependencies>" + managed +
                           "</dependencies></dependencyManagement>"));
  }

  void Metadata(const std::string& group, const std::string& artifact,
                const std::vector<std::string>& versions) {
    std::string listed;
    for (const std::string& v : versions) listed += "<version>" + v + "</version>";
    dir_.WriteFile("repo/" + group + "/" + artifact + "/maven-metadata.xml",
                   "<metadata><groupId>" + group + "</groupId><artifactId>" + artifact +
                       "</artifactId><versioning><versions>" + listed +
                       "</versions></versioning></metadata>");
  }

  ResolvedGraph Run(const ProjectDeclarations& module, const BuildDeclarations& build = {},
                    LockState lock = {}, std::map<std::string, std::string> managed = {}) {
    const std::vector<maven::JavaRepository> repositories{
        {"fixture", "Fixture", server_.url() + "/"}};
    auto downloader = net::NewDownloader(tw::testing::CurlHttp(), connection_, 3);
    auto access = maven::NewRepositoryAccess(downloader, repositories, {}, {}, dir_.Sub("cache"),
                                             {}, nullptr);
    maven::SettingsInfo settings = maven::NewSettingsInfo();
    settings.LocalMavenCache = dir_.Sub("cache");
    auto builder = maven::NewProjectBuilder(tw::testing::SystemEnv(), &settings, downloader, &poms_,
                                            {}, maven::ShadedDependencies::kLeftOut);
    builder->GlobalRepositories = repositories;
    RepositoryComponentSource source(access, builder, VariantRequest{});
    GraphRequest request;
    request.Module = &module;
    request.Build = &build;
    request.Lock = std::move(lock);
    request.Managed = std::move(managed);
    request.Repositories = maven::ShareRepositories(repositories);
    request.ModuleFile = "/m/build.gradle";
    return ResolveGradleGraph(request, source);
  }

  // "text < includers" of every collected component; includers by artifact, ROOT for the module.
  static std::vector<std::string> Describe(const ResolvedGraph& graph) {
    std::map<std::string, std::string> names{{"DIRECT", "ROOT"}};
    for (const auto& d : graph.Collected) {
      names[d.Dependency->Uuid()] = d.Dependency->Coordinates->ArtifactId;
    }
    std::vector<std::string> out;
    for (const auto& d : graph.Collected) {
      std::string line = d.Dependency->String() + " <";
      for (const std::string& includer : d.Dependency->IncludedBy) line += " " + names[includer];
      out.push_back(line);
    }
    return out;
  }

  TempDir dir_;
  HttpServer server_;
  maven::PomCache poms_;
  std::shared_ptr<net::DownloaderConnectionInfo> connection_ = net::NewDownloaderConnectionInfo();
};

struct RuleCase {
  const char* Name;
  std::vector<DependencyDeclaration> Dependencies;
  std::vector<ConstraintDeclaration> Constraints;
  std::vector<ConfigurationExclusion> Exclusions;
  std::vector<ForcedModule> Forces;
  std::vector<std::string> Want;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.Name; }

class GradleRuleTest : public GradleGraphTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(GradleRuleTest, ResolvesAsGradleDoes) {
  ProjectDeclarations module;
  module.ProjectPath = ":";
  module.BuildScript = "/m/build.gradle";
  module.Dependencies = GetParam().Dependencies;
  module.Constraints = GetParam().Constraints;
  module.Exclusions = GetParam().Exclusions;
  module.Forces = GetParam().Forces;
  EXPECT_EQ(Describe(Run(module)), GetParam().Want);
}

DependencyDeclaration Excluding(DependencyDeclaration d, const std::string& group,
                                const std::string& module) {
  d.Excludes.push_back(ModuleExclusion{group, module});
  return d;
}

DependencyDeclaration Rich(DependencyDeclaration d, RichVersion version) {
  d.Version = std::move(version);
  return d;
}

RichVersion Rejecting(const std::string& require, const std::string& reject) {
  RichVersion r = Require(require);
  r.Reject.push_back(reject);
  return r;
}

RichVersion Prefer(const std::string& prefer) {
  RichVersion r;
  r.Prefer = prefer;
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GradleRuleTest,
    ::testing::Values(
        // Maven takes the nearest (a's c 1.0); Gradle the highest, and both asked for it.
        RuleCase{"HighestVersionWins",
                 {Declare("implementation", "t:a:1.0"), Declare("implementation", "t:b:1.0")},
                 {},
                 {},
                 {},
                 {"t:a:jar:1.0:compile < ROOT", "t:b:jar:1.0:compile < ROOT",
                  "t:c:jar:2.0:compile < a b"}},
        // A platform raises a lower declared version (Maven's declared version would stand);
        // the platform is a component of its own, without a jar.
        RuleCase{"PlatformRaisesADeclaredVersion",
                 {Declare("implementation", "t:c:1.0"), Platform("implementation", "t:bom:1.0")},
                 {},
                 {},
                 {},
                 {"t:c:jar:3.0:compile < ROOT", "t:bom:pom:1.0:compile < ROOT"}},
        // ... but never lowers one (Maven's management would set 1.0).
        RuleCase{"PlatformNeverLowers",
                 {Declare("implementation", "t:b:1.0"), Platform("implementation", "t:lowbom:1.0")},
                 {},
                 {},
                 {},
                 {"t:b:jar:1.0:compile < ROOT", "t:lowbom:pom:1.0:compile < ROOT",
                  "t:c:jar:2.0:compile < b"}},
        RuleCase{"EnforcedPlatformLowers",
                 {Declare("implementation", "t:b:1.0"),
                  Platform("implementation", "t:lowbom:1.0", true)},
                 {},
                 {},
                 {},
                 {"t:b:jar:1.0:compile < ROOT", "t:lowbom:pom:1.0:compile < ROOT",
                  "t:c:jar:1.0:compile < b"}},
        RuleCase{"StrictlyLowers",
                 {Declare("implementation", "t:b:1.0"), Declare("implementation", "t:c:1.0!!")},
                 {},
                 {},
                 {},
                 {"t:b:jar:1.0:compile < ROOT", "t:c:jar:1.0:compile < ROOT b"}},
        // A constraint raises a module of the graph and brings in none (t:d stays out).
        RuleCase{"ConstraintsRaiseAndBringNothing",
                 {Declare("implementation", "t:a:1.0")},
                 {Constraint("implementation", "t:c", Require("3.0")),
                  Constraint("implementation", "t:d", Require("1.5"))},
                 {},
                 {},
                 {"t:a:jar:1.0:compile < ROOT", "t:c:jar:3.0:compile < a"}},
        RuleCase{"RejectedVersionIsPassedOver",
                 {Declare("implementation", "t:a:1.0"), Declare("implementation", "t:b:1.0")},
                 {Constraint("implementation", "t:c", Rejecting("", "2.0"))},
                 {},
                 {},
                 {"t:a:jar:1.0:compile < ROOT", "t:b:jar:1.0:compile < ROOT",
                  "t:c:jar:1.0:compile < a b"}},
        RuleCase{"PreferredVersionWhenNothingElseAsks",
                 {Rich(Declare("implementation", "t:c"), Prefer("2.0"))},
                 {},
                 {},
                 {},
                 {"t:c:jar:2.0:compile < ROOT"}},
        RuleCase{"DynamicVersionsTakeTheHighestMatch",
                 {Declare("implementation", "t:c:[1.0,3.0)"), Declare("implementation", "t:a:1.0")},
                 {},
                 {},
                 {},
                 {"t:c:jar:2.0:compile < ROOT a", "t:a:jar:1.0:compile < ROOT"}},
        RuleCase{"ForcedVersionWins",
                 {Declare("implementation", "t:b:1.0")},
                 {},
                 {},
                 {ForcedModule{"", "t", "c", "1.0"}},
                 {"t:b:jar:1.0:compile < ROOT", "t:c:jar:1.0:compile < b"}},
        // An exclusion on one declaration prunes below it only: b still brings c.
        RuleCase{"ExclusionOnADeclaration",
                 {Excluding(Declare("implementation", "t:a:1.0"), "t", "c"),
                  Declare("implementation", "t:b:1.0")},
                 {},
                 {},
                 {},
                 {"t:a:jar:1.0:compile < ROOT", "t:b:jar:1.0:compile < ROOT",
                  "t:c:jar:2.0:compile < b"}},
        RuleCase{"ExclusionOnAllConfigurations",
                 {Declare("implementation", "t:a:1.0"), Declare("implementation", "t:b:1.0")},
                 {},
                 {ConfigurationExclusion{"", ModuleExclusion{"t", "c"}}},
                 {},
                 {"t:a:jar:1.0:compile < ROOT", "t:b:jar:1.0:compile < ROOT"}},
        // An exclusion on the test configurations leaves the main classpath alone.
        RuleCase{
            "ExclusionOnOneConfiguration",
            {Declare("implementation", "t:a:1.0"), Declare("testImplementation", "t:b:1.0")},
            {},
            {ConfigurationExclusion{"testImplementation", ModuleExclusion{"", "c"}}},
            {},
            {"t:a:jar:1.0:compile < ROOT", "t:b:jar:1.0:test < ROOT", "t:c:jar:1.0:compile < a"}},
        // Scopes by configuration; a POM's runtime dependency is runtime, its test, provided
        // and optional ones are not followed.
        RuleCase{"ScopesByConfiguration",
                 {Declare("implementation", "t:r:1.0"), Declare("compileOnly", "t:prov:1.0"),
                  Declare("annotationProcessor", "t:tool:1.0"), Declare("runtimeOnly", "t:d:1.5"),
                  Declare("testImplementation", "t:tst:1.0"),
                  Declare("testFixturesImplementation", "t:fix:1.0")},
                 {},
                 {},
                 {},
                 {"t:r:jar:1.0:compile < ROOT", "t:d:jar:1.5:runtime < ROOT",
                  "t:prov:jar:1.0:provided < ROOT", "t:tst:jar:1.0:test < ROOT",
                  "t:fix:jar:1.0:test < ROOT", "t:tool:jar:1.0:provided < ROOT",
                  "t:rt:jar:1.0:runtime < r"}},
        // One component for a module version reached by several configurations, at the widest
        // scope; the test classpath's higher version is a component of its own.
        RuleCase{"WidestScopeWins",
                 {Declare("testImplementation", "t:a:1.0"), Declare("implementation", "t:a:1.0"),
                  Declare("testImplementation", "t:b:1.0")},
                 {},
                 {},
                 {},
                 {"t:a:jar:1.0:compile < ROOT", "t:b:jar:1.0:test < ROOT",
                  "t:c:jar:1.0:compile < a", "t:c:jar:2.0:test < a b"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A configuration the build logic makes other configurations extend passes its declarations on
// to them: platforms in a bucket that the classpaths extend (configurations {
// [compileClasspath, ...].each { it.extendsFrom(dependencyManagement) } }) manage the
// classpaths' versions, also through a chain of declared configurations; the bucket is no
// classpath of its own.
TEST_F(GradleGraphTest, DeclaredConfigurationsPassOnWhatTheyExtend) {
  auto extending = [](const std::string& name, std::vector<std::string> from) {
    ConfigurationDeclaration c;
    c.Name = name;
    c.ExtendsFrom = std::move(from);
    return c;
  };
  struct Case {
    const char* Name;
    std::vector<ConfigurationDeclaration> Configurations;
    std::vector<DependencyDeclaration> Dependencies;
    std::vector<std::string> Want;
  };
  const std::vector<Case> cases{
      // Without a declared extension the bucket is a classpath of its own and t:c takes the
      // repository's newest version.
      {"NoExtension",
       {},
       {Platform("dependencyManagement", "t:lowbom:1.0"), Declare("implementation", "t:c")},
       {"t:c:jar:3.0:compile < ROOT", "t:lowbom:pom:1.0:provided < ROOT"}},
      {"ClasspathsExtendABucket",
       {extending("compileClasspath", {"dependencyManagement"}),
        extending("runtimeClasspath", {"dependencyManagement"}),
        extending("testCompileClasspath", {"dependencyManagement"}),
        extending("testRuntimeClasspath", {"dependencyManagement"})},
       {Platform("dependencyManagement", "t:lowbom:1.0"), Declare("implementation", "t:c"),
        Declare("testRuntimeOnly", "t:c")},
       {"t:lowbom:pom:1.0:compile < ROOT", "t:c:jar:1.0:compile < ROOT"}},
      {"ThroughAChain",
       {extending("dependencyManagement", {"boms"}),
        extending("compileClasspath", {"dependencyManagement"}),
        extending("runtimeClasspath", {"dependencyManagement"})},
       {Platform("boms", "t:lowbom:1.0"), Declare("implementation", "t:c")},
       {"t:lowbom:pom:1.0:compile < ROOT", "t:c:jar:1.0:compile < ROOT"}},
      // A consumable configuration extending implementation is no classpath: t:c stays at the
      // platform's version, with no second t:c at the repository's newest.
      {"ConsumableExtensionIsNoClasspath",
       {extending("compileClasspath", {"dependencyManagement"}),
        extending("runtimeClasspath", {"dependencyManagement"}),
        extending("transitiveSourceElements", {"implementation"})},
       {Platform("dependencyManagement", "t:lowbom:1.0"), Declare("implementation", "t:c")},
       {"t:lowbom:pom:1.0:compile < ROOT", "t:c:jar:1.0:compile < ROOT"}},
      // A configuration of a known role keeps its own place and also reaches those extending
      // it: runtimeOnly's declarations are on the integration test runtime classpath too.
      {"RoleConfigurationExtended",
       {extending("integrationTestRuntimeOnly", {"runtimeOnly"})},
       {Declare("runtimeOnly", "t:d:1.5")},
       {"t:d:jar:1.5:runtime < ROOT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ProjectDeclarations module;
    module.ProjectPath = ":";
    module.BuildScript = "/m/build.gradle";
    module.Configurations = c.Configurations;
    module.Dependencies = c.Dependencies;
    EXPECT_EQ(Describe(Run(module)), c.Want);
  }
}

// A project dependency brings what the project's variants expose: api on the compile classpath,
// implementation and runtimeOnly on the runtime one, never compileOnly or test dependencies;
// testFixtures(project(...)) brings the test fixtures' dependencies, as test.
TEST_F(GradleGraphTest, ProjectDependenciesExposeTheirVariants) {
  auto lib = std::make_shared<ProjectDeclarations>();
  lib->ProjectPath = ":lib";
  lib->BuildScript = "/m/lib/build.gradle";
  lib->ProjectDir = "/m/lib";
  lib->Dependencies = {Declare("api", "t:a:1.0"),
                       Declare("implementation", "t:rt:1.0"),
                       Declare("runtimeOnly", "t:d:1.5"),
                       Declare("compileOnly", "t:prov:1.0"),
                       Declare("testImplementation", "t:tst:1.0"),
                       Declare("testFixturesApi", "t:fix:1.0"),
                       OnProject("api", ":core")};
  auto core = std::make_shared<ProjectDeclarations>();
  core->ProjectPath = ":core";
  core->BuildScript = "/m/core/build.gradle";
  core->Dependencies = {Declare("implementation", "t:tool:1.0"),
                        Declare("testImplementation", "t:b:1.0")};
  ProjectDeclarations app;
  app.ProjectPath = ":app";
  app.BuildScript = "/m/app/build.gradle";
  DependencyDeclaration fixtures = OnProject("testImplementation", ":lib");
  fixtures.TestFixtures = true;
  app.Dependencies = {OnProject("implementation", ":lib"), fixtures};
  BuildDeclarations build;
  build.Add(lib);
  build.Add(core);
  EXPECT_EQ(Describe(Run(app, build)), (std::vector<std::string>{
                                           "module-lib:module-lib:jar::compile < ROOT",
                                           "t:a:jar:1.0:compile < module-lib",
                                           "t:rt:jar:1.0:runtime < module-lib",
                                           "t:d:jar:1.5:runtime < module-lib",
                                           "module-core:module-core:jar::compile < module-lib",
                                           "t:c:jar:1.0:compile < a",
                                           "t:tool:jar:1.0:runtime < module-core",
                                           "t:fix:jar:1.0:test < module-lib",
                                       }));
}

// Gradle Module Metadata: the JVM runtime variant, followed to the module it is available at;
// that module's variant dependencies (not its POM's t:b): those of both variants on both
// classpaths, those of the runtime variant alone on the runtime one, those of the API variant
// alone on the compile one (provided); its constraint raising c; its file.
TEST_F(GradleGraphTest, ModuleMetadataVariantsAndAvailableAt) {
  ProjectDeclarations module;
  module.ProjectPath = ":";
  module.BuildScript = "/m/build.gradle";
  module.Dependencies = {Declare("implementation", "t:kmp:1.0"),
                         Declare("implementation", "t:env:1.0")};
  ResolvedGraph graph = Run(module);
  EXPECT_EQ(Describe(graph), (std::vector<std::string>{
                                 "t:kmp:pom:1.0:compile < ROOT",
                                 "t:env:jar:1.0:compile < ROOT",
                                 "t:kmp-jvm:jar:1.0:compile < kmp",
                                 "t:b:jar:1.0:compile < env",
                                 "t:a:jar:1.0:compile < kmp-jvm",
                                 "t:rt:jar:1.0:runtime < kmp-jvm",
                                 "t:c:jar:3.0:compile < b a",
                                 "t:prov:jar:1.0:provided < kmp-jvm",
                             }));
  std::map<std::string, std::string> files;
  for (const auto& d : graph.Collected) {
    files[d.Dependency->Coordinates->ArtifactId] = d.Dependency->ExpectedLocationInRep;
  }
  EXPECT_EQ(files["env"], "t/env/1.0/env-1.0-jre.jar");
  EXPECT_EQ(files["kmp-jvm"], "t/kmp-jvm/1.0/kmp-jvm-1.0.jar");
  EXPECT_EQ(files["kmp"], "t/kmp/1.0/kmp-1.0.pom");
}

TEST_F(GradleGraphTest, MissingModuleFileFallsBackToThePom) {
  ProjectDeclarations module;
  module.BuildScript = "/m/build.gradle";
  module.Dependencies = {Declare("implementation", "t:gm:1.0")};
  LogCapture capture;
  ResolvedGraph graph = Run(module);
  const std::string log = capture.Finish();
  EXPECT_EQ(Describe(graph),
            (std::vector<std::string>{"t:gm:jar:1.0:compile < ROOT", "t:a:jar:1.0:compile < gm",
                                      "t:c:jar:1.0:compile < a"}));
  EXPECT_NE(log.find("[DEBUG] The POM of t:gm:1.0 names Gradle Module Metadata, but the .module "
                     "file couldn't be had; the POM \""),
            std::string::npos)
      << log;
}

TEST(ModuleMetadataTest, SelectsTheVariantAJvmClasspathTakes) {
  Result<ModuleMetadata> metadata = ParseModuleMetadata(ModuleFile(
      "g", "m", "1",
      Variant("apiElements", R"("org.gradle.usage":"java-api","org.gradle.category":"library")",
              "") +
          "," +
          Variant(
              "runtimeElements",
              R"("org.gradle.usage":"java-runtime","org.gradle.category":"library","org.gradle.jvm.version":17)",
              R"("dependencies":[{"group":"x","module":"y","version":{"strictly":"2","rejects":["1.5"]},"excludes":[{"group":"*","module":"z"}]}])") +
          "," +
          Variant("javadocElements",
                  R"("org.gradle.usage":"java-runtime","org.gradle.category":"documentation")",
                  "") +
          "," + Variant("platformElements", R"("org.gradle.category":"platform")", "")));
  ASSERT_TRUE(metadata.ok()) << metadata.error().Text();
  const ModuleMetadataVariant* runtime = SelectVariant(*metadata, VariantRequest{});
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->Name, "runtimeElements");
  ASSERT_EQ(runtime->Dependencies.size(), 1u);
  EXPECT_EQ(runtime->Dependencies[0].Version.Strictly, "2");
  EXPECT_EQ(runtime->Dependencies[0].Version.Reject, std::vector<std::string>{"1.5"});
  EXPECT_EQ(runtime->Dependencies[0].Excludes, (std::vector<ModuleExclusion>{{"", "z"}}));
  VariantRequest api;
  api.Usage = "java-api";
  EXPECT_EQ(SelectVariant(*metadata, api)->Name, "apiElements");
  VariantRequest platform;
  platform.Platform = true;
  EXPECT_EQ(SelectVariant(*metadata, platform)->Name, "platformElements");
  VariantRequest old;
  old.JvmVersion = 11;
  EXPECT_EQ(SelectVariant(*metadata, old), nullptr);
  EXPECT_FALSE(ParseModuleMetadata("{\"formatVersion\":\"1.1\"}").ok());
  EXPECT_FALSE(ParseModuleMetadata("not json").ok());
}

// A locked module takes its locked version; a locked entry nothing declares is still a
// component of the classpaths it is locked for.
TEST_F(GradleGraphTest, LockedVersionsWinAndLockedEntriesAreComponents) {
  ProjectDeclarations module;
  module.BuildScript = "/m/build.gradle";
  module.Dependencies = {Declare("implementation", "t:b:1.0")};
  LockState lock;
  lock.Source = "/m/gradle.lockfile";
  lock.Entries = ParseLockfile(
      "# This is a Gradle generated file for dependency locking.\n"
      "t:b:1.0=compileClasspath,runtimeClasspath,testCompileClasspath,testRuntimeClasspath\n"
      "t:c:1.0=compileClasspath,runtimeClasspath,testCompileClasspath,testRuntimeClasspath\n"
      "t:d:1.5=runtimeClasspath\n"
      "t:tst:1.0=testRuntimeClasspath\n"
      "empty=annotationProcessor\n");
  LogCapture capture;
  const ResolvedGraph graph = Run(module, {}, lock);
  const std::string log = capture.Finish();
  EXPECT_NE(log.find("[DEBUG] Locked module t:d:1.5 is reached by no declaration; it is kept as "
                     "locked\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Describe(graph),
            (std::vector<std::string>{"t:b:jar:1.0:compile < ROOT", "t:d:jar:1.5:runtime < ROOT",
                                      "t:tst:jar:1.0:test < ROOT", "t:c:jar:1.0:compile < b"}));
}

TEST(LockfileTest, ReadsBothFormats) {
  TempDir dir;
  dir.WriteFile("a/gradle.lockfile", "x:y:1=compileClasspath, runtimeClasspath\nempty=\n");
  LockState a = ReadLockState(dir.Sub("a"));
  EXPECT_EQ(a.Source, dir.Sub("a/gradle.lockfile"));
  ASSERT_EQ(a.Entries.size(), 1u);
  EXPECT_EQ(a.Entries[0].Configurations,
            (std::vector<std::string>{"compileClasspath", "runtimeClasspath"}));
  dir.WriteFile("b/gradle/dependency-locks/compileClasspath.lockfile", "# comment\nx:y:1\n");
  dir.WriteFile("b/gradle/dependency-locks/runtimeClasspath.lockfile", "x:y:1\nx:z:2\n");
  dir.WriteFile("b/gradle/dependency-locks/buildscript-classpath.lockfile", "p:q:1\n");
  LockState b = ReadLockState(dir.Sub("b"));
  EXPECT_EQ(b.Source, dir.Sub("b/gradle/dependency-locks"));
  ASSERT_EQ(b.Entries.size(), 2u);
  EXPECT_EQ(b.Entries[0].Name, "y");
  EXPECT_EQ(b.Entries[0].Configurations,
            (std::vector<std::string>{"compileClasspath", "runtimeClasspath"}));
  EXPECT_EQ(b.Entries[1].Name, "z");
  EXPECT_FALSE(ReadLockState(dir.Sub("c")).Locked());
}

TEST(ConfigurationScopeTest, ScopesOfConfigurationNames) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"api", "compile"},
      {"implementation", "compile"},
      {"compile", "compile"},
      {"jvmMainImplementation", "compile"},
      {"commonMainApi", "compile"},
      {"debugImplementation", "compile"},
      {"runtimeOnly", "runtime"},
      {"runtime", "runtime"},
      {"compileOnly", "provided"},
      {"compileOnlyApi", "provided"},
      {"annotationProcessor", "provided"},
      {"kapt", "provided"},
      {"ksp", "provided"},
      {"detekt", "provided"},
      {"developmentOnly", "provided"},
      {"testImplementation", "test"},
      {"testRuntimeOnly", "test"},
      {"androidTestImplementation", "test"},
      {"testFixturesApi", "test"},
      {"jvmTestImplementation", "test"},
      {"commonTestImplementation", "test"},
      {"integrationTestImplementation", "test"},
      {"kaptTest", "test"},
  };
  for (const auto& [configuration, scope] : cases) {
    EXPECT_EQ(ScopeOfConfiguration(configuration), scope) << configuration;
  }
  EXPECT_EQ(WiderScope("test", "runtime"), "runtime");
  EXPECT_EQ(WiderScope("compile", "provided"), "compile");
}

}  // namespace
}  // namespace tw::gradle
