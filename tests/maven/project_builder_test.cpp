#include "maven/project_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "maven/project_builder_internal.h"
#include "support/environment.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/limits.h"
#include "util/paths.h"

namespace tw::maven {
namespace {

namespace fs = std::filesystem;
using tw::testing::HttpServer;
using ::tw::testing::LogCapture;
using tw::testing::TempDir;

const std::string kFixtures = std::string(TW_SOURCE_DIR) + "/tests/fixtures/maven-repo";
const std::string kParentPom = "/org/hollowmere/hollow-parent/5/hollow-parent-5.pom";
const std::string kRootPom = "/org/hollowmere/hollow-root/3/hollow-root-3.pom";

std::vector<std::string> Texts(const JavaDependencyList& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d->String());
  return out;
}

std::vector<std::string> RepoTexts(const std::vector<JavaRepository>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(r.Id + "=" + r.Url);
  return out;
}

// A builder whose every repository is mirrored to a local server over the fixture repository,
// with a local cache in a temporary directory and the project trees copied to another one.
class ProjectBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Start();
    fs::copy(kFixtures + "/projects", projects_.path(), fs::copy_options::recursive);
    settings_ = NewSettingsInfo();
    settings_.LocalMavenCache = cache_.path();
    settings_.Mirrors = {{"fixture-mirror", server_.url() + "/", "*"}};
  }
  void TearDown() override { server_.Stop(); }

  std::shared_ptr<PomProjectBuilder> Builder(bool include_shaded = false) {
    return NewProjectBuilder(
        tw::testing::SystemEnv(), &settings_, net::NewDownloader(tw::testing::CurlHttp(), info_, 3),
        &pom_cache_, {},
        include_shaded ? ShadedDependencies::kIncluded : ShadedDependencies::kLeftOut);
  }
  std::string Project(const std::string& relative) const { return projects_.Sub(relative); }

  HttpServer server_{kFixtures + "/remote"};
  TempDir cache_;
  TempDir projects_;
  SettingsInfo settings_;
  PomCache pom_cache_;
  std::shared_ptr<net::DownloaderConnectionInfo> info_ = net::NewDownloaderConnectionInfo();
};

TEST_F(ProjectBuilderTest, RemoteParentsTwoLevelsDeep) {
  // A matching parent where the default relative path points is not looked at: the POM's
  // relativePath element is present and empty.
  const std::string decoy = projects_.WriteFile(
      "pom.xml",
      "<project><groupId>org.hollowmere</groupId><artifactId>hollow-parent</artifactId>"
      "<version>5</version><packaging>pom</packaging></project>");
  Result<MavenProjectPtr> built = Builder()->BuildProject(Project("shared-parent/pom.xml"));
  ASSERT_TRUE(built.ok()) << built.error().Text();
  const MavenProject& p = **built;
  EXPECT_EQ(p.PomFile, Project("shared-parent/pom.xml"));
  EXPECT_EQ(p.Coordinates.String(), "org.hollowmere.app:app-parent:pom:1.0-SNAPSHOT");
  EXPECT_EQ(p.Modules, (std::vector<std::string>{"module-a", "module-b"}));
  // Own repositories (none) first, then the inherited ones with Central among them; every
  // URL as written: mirrors apply only when files are fetched.
  EXPECT_EQ(RepoTexts(p.Repositories),
            (std::vector<std::string>{"hollow-releases=https://repo.hollowmere.invalid/releases",
                                      "central=https://repo.maven.apache.org/maven2/"}));
  // The nearer ancestor's dependencies come first; the version of hollow-log is managed by
  // the farthest ancestor through a property that the nearer one overrides.
  EXPECT_EQ(Texts(p.Dependencies),
            (std::vector<std::string>{"org.hollowmere:hollow-log:jar:1.7.5:compile",
                                      "org.hollowmere:hollow-check:jar:0.9:test"}));
  // Managed entries without a scope keep none: they set no scope on what they manage.
  EXPECT_EQ(Texts(p.DependencyManagement),
            (std::vector<std::string>{"org.hollowmere:hollow-json:jar:2.1",
                                      "org.hollowmere:hollow-log:jar:1.7.5"}));
  ASSERT_EQ(p.DependencyManagement[0]->Exclusions.size(), 1u);
  EXPECT_EQ(p.DependencyManagement[0]->Exclusions[0]->ArtifactId, "hollow-log");

  // Each remote parent was fetched once into the local cache and is in the POM cache.
  EXPECT_EQ(server_.CountRequests(kParentPom), 1u);
  EXPECT_EQ(server_.CountRequests(kRootPom), 1u);
  EXPECT_EQ(pom_cache_.count(decoy), 0u);
  EXPECT_TRUE(fs::is_regular_file(cache_.path() + kParentPom));
  ASSERT_EQ(pom_cache_.count(cache_.path() + kParentPom), 1u);
  const PartialMavenProject& cached_parent = pom_cache_.at(cache_.path() + kParentPom);
  EXPECT_EQ(cached_parent.Properties.at("hollow.log.version"), "1.7.5");
  EXPECT_EQ(cached_parent.Properties.at("root.marker"), "from-root");
  EXPECT_EQ(cached_parent.Plugins.count("maven-enforcer-plugin"), 1u);
}

TEST_F(ProjectBuilderTest, SecondModuleTakesTheSharedParentFromTheCache) {
  // Two builders, as two modules of one run, sharing the cache.
  Result<MavenProjectPtr> a = Builder()->BuildProject(Project("shared-parent/module-a/pom.xml"));
  ASSERT_TRUE(a.ok()) << a.error().Text();
  ASSERT_EQ(pom_cache_.count(Project("shared-parent/pom.xml")), 1u);

  // The shared parent on disk now declares nothing beyond its coordinates (they are still
  // checked), and the remote parents are gone from the local cache: the second module gets its
  // inherited model only through the POM cache.
  projects_.WriteFile("shared-parent/pom.xml",
                      "<project><groupId>org.hollowmere.app</groupId>"
                      "<artifactId>app-parent</artifactId><version>1.0-SNAPSHOT</version>"
                      "</project>");
  fs::remove_all(cache_.path() + "/org");
  server_.ClearRequests();

  Result<MavenProjectPtr> b = Builder()->BuildProject(Project("shared-parent/module-b/pom.xml"));
  ASSERT_TRUE(b.ok()) << b.error().Text();
  EXPECT_EQ(server_.Requests().size(), 0u);

  EXPECT_EQ((*a)->Coordinates.String(), "org.hollowmere.app:module-a:jar:1.0-SNAPSHOT");
  EXPECT_EQ((*b)->Coordinates.String(), "org.hollowmere.app:module-b:war:1.0-SNAPSHOT");
  // module-a's own hollow-log wins over the inherited one; the managed hollow-json takes the
  // property value of the module that uses it.
  EXPECT_EQ(Texts((*a)->Dependencies),
            (std::vector<std::string>{"org.hollowmere:hollow-json:jar:2.1:compile",
                                      "org.hollowmere:hollow-log:jar:1.7.0:runtime",
                                      "org.hollowmere:hollow-check:jar:0.9:test"}));
  EXPECT_EQ(Texts((*b)->Dependencies),
            (std::vector<std::string>{"org.hollowmere:hollow-json:jar:2.2:compile",
                                      "org.hollowmere:hollow-log:jar:1.7.5:compile",
                                      "org.hollowmere:hollow-check:jar:0.9:test"}));
  // The managed exclusions were added to the direct dependency.
  ASSERT_EQ((*b)->Dependencies[0]->Exclusions.size(), 1u);
  EXPECT_EQ((*b)->Dependencies[0]->Exclusions[0]->ArtifactId, "hollow-log");
}

TEST_F(ProjectBuilderTest, CachedModelsAreCopies) {
  auto builder = Builder();
  Result<MavenProjectPtr> first = builder->BuildProject(Project("shared-parent/module-a/pom.xml"));
  ASSERT_TRUE(first.ok());
  (*first)->Dependencies[0]->Coordinates->Version = "changed";
  (*first)->Dependencies[0]->IncludedBy.push_back("DIRECT");
  pom_cache_.at(Project("shared-parent/module-a/pom.xml")).Modules.push_back("stray");

  Result<MavenProjectPtr> second = builder->BuildProject(Project("shared-parent/module-a/pom.xml"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ((*second)->Dependencies[0]->String(), "org.hollowmere:hollow-json:jar:2.1:compile");
  EXPECT_TRUE((*second)->Dependencies[0]->IncludedBy.empty());
  // A change to the cache entry is seen, a change to a handed-out model is not.
  EXPECT_EQ((*second)->Modules, (std::vector<std::string>{"stray"}));
}

TEST_F(ProjectBuilderTest, LocalParentInADirectoryNamedByRelativePath) {
  Result<MavenProjectPtr> built = Builder()->BuildProject(Project("dir-parent/child/pom.xml"));
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ((*built)->Coordinates.String(), "org.hollowmere.dir:child:jar:7");
  EXPECT_EQ(Texts((*built)->Dependencies),
            (std::vector<std::string>{"org.hollowmere:hollow-log:jar:1.7.5:compile"}));
  EXPECT_EQ(pom_cache_.count(Project("dir-parent/base/pom.xml")), 1u);
  // The second reading resolved the child's property with the parent's one.
  EXPECT_EQ(pom_cache_.at(Project("dir-parent/child/pom.xml")).Properties.at("child.marker"),
            "from-base-child");
  EXPECT_EQ(server_.Requests().size(), 0u);
}

TEST_F(ProjectBuilderTest, MismatchingLocalParentFallsBackToTheRepository) {
  Result<MavenProjectPtr> built = Builder()->BuildProject(Project("mismatch/child/pom.xml"));
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ((*built)->Coordinates.String(), "org.hollowmere:mismatch-child:jar:5");
  EXPECT_EQ(server_.CountRequests(kParentPom), 1u);
  EXPECT_EQ(pom_cache_.count(Project("mismatch/impostor/pom.xml")), 0u);
  EXPECT_EQ(pom_cache_.at(Project("mismatch/child/pom.xml")).Properties.at("parent.marker"),
            "from-parent");
}

TEST_F(ProjectBuilderTest, LocalCandidateChecks) {
  JavaCoordinates expected{"org.hollowmere", "hollow-parent", "5", ""};
  struct Case {
    std::string Path;
    std::string Error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"", "toValidLocalParentPomPath: parentPomPath is empty"},
      {Project("nowhere/pom.xml"),
       "stat " + Project("nowhere/pom.xml") + ": no such file or directory"},
      {Project("cycle"), "stat " + Project("cycle/pom.xml") + ": no such file or directory"},
      {Project("mismatch/impostor"),
       "toValidLocalParentPomPath: Local parent pom \"&{   org.hollowmere hollow-parent 4}\" "
       "doesn't match expected expectedCoordinates org.hollowmere:hollow-parent:jar:5'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    Result<std::string> got = ToValidLocalParentPomPath(c.Path, expected);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.Error);
  }
  fs::create_directories(Project("odd/pom.xml"));
  Result<std::string> dir = ToValidLocalParentPomPath(Project("odd"), expected);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().Text(),
            "toValidLocalParentPomPath: Artifact path is not a regular file: \"" +
                Project("odd/pom.xml") + "\"");

  JavaCoordinates base{"org.hollowmere.dir", "base", "7", ""};
  Result<std::string> ok = ToValidLocalParentPomPath(Project("dir-parent/base"), base);
  ASSERT_TRUE(ok.ok()) << ok.error().Text();
  EXPECT_EQ(*ok, Project("dir-parent/base/pom.xml"));
}

TEST_F(ProjectBuilderTest, ParentCycleIsCut) {
  Result<MavenProjectPtr> built = Builder()->BuildProject(Project("cycle/alpha/pom.xml"));
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ((*built)->Coordinates.String(), "org.hollowmere.cycle:alpha:pom:1");
  EXPECT_EQ(pom_cache_.count(Project("cycle/beta/pom.xml")), 1u);
  EXPECT_EQ(RepoTexts((*built)->Repositories),
            (std::vector<std::string>{"central=https://repo.maven.apache.org/maven2/"}));
  EXPECT_EQ(server_.Requests().size(), 0u);
}

TEST_F(ProjectBuilderTest, ARepositoryNamedCentralIsNotAddedAgain) {
  Result<MavenProjectPtr> built = Builder()->BuildProject(Project("own-central/pom.xml"));
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(RepoTexts((*built)->Repositories),
            (std::vector<std::string>{"hollow-snapshots=https://repo.hollowmere.invalid/snapshots",
                                      "central=https://nexus.hollowmere.invalid/central/"}));

  Result<MavenProjectPtr> plain = Builder()->BuildProject(Project("dir-parent/base/pom.xml"));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(RepoTexts((*plain)->Repositories),
            (std::vector<std::string>{"central=https://repo.maven.apache.org/maven2/"}));
  EXPECT_EQ((*plain)->Repositories[0].Name, "Central Repository");
}

TEST_F(ProjectBuilderTest, IncompleteParentIsWarnedAndIgnored) {
  LogCapture logs;
  Result<MavenProjectPtr> built = Builder()->BuildProject(Project("incomplete-parent/pom.xml"));
  std::string out = logs.Finish();
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_NE(out.find("[WARN] Failed to retrieve parent pom with incomplete coordinates "
                     "org.hollowmere:hollow-parent:jar:: invalid coordinates: [missing version]\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE((*built)->Dependencies.empty());
  EXPECT_EQ(server_.Requests().size(), 0u);
}

TEST_F(ProjectBuilderTest, UnreachableParentLeavesTheModuleWithoutParent) {
  server_.SetStatus(kParentPom, 404);
  LogCapture logs;
  Result<MavenProjectPtr> built = Builder()->BuildProject(Project("shared-parent/pom.xml"));
  std::string out = logs.Finish();
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_NE(out.find("[WARN] Error retrieving parent pom for file: \"" +
                     Project("shared-parent/pom.xml") +
                     "\". Err: DownloadMavenDependency: Failed to download dependency: error "
                     "downloading from repositories:\n - " +
                     server_.url() + "/ => Download: Non-Success http code (404) received"),
            std::string::npos)
      << out;
  EXPECT_TRUE((*built)->Dependencies.empty());
  EXPECT_EQ(Texts((*built)->DependencyManagement),
            (std::vector<std::string>{"org.hollowmere:hollow-json:jar:2.1"}));
  EXPECT_EQ(RepoTexts((*built)->Repositories),
            (std::vector<std::string>{"central=https://repo.maven.apache.org/maven2/"}));
}

TEST_F(ProjectBuilderTest, UnreadableOrBrokenPomFailsTheBuild) {
  const std::string missing = Project("absent/pom.xml");
  Result<MavenProjectPtr> built = Builder()->BuildProject(missing);
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().Text(), "BuildProject: failed to build project for pom file '" + missing +
                                      "': Couldn't read content of project file \"" + missing +
                                      "\": open " + missing + ": No such file or directory");

  const std::string broken = projects_.WriteFile("broken/pom.xml", "<project><groupId>");
  built = Builder()->BuildProject(broken);
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(
      built.error().Text().rfind("BuildProject: failed to build project for pom file '" + broken +
                                     "': ParsePomFile: Pom file couldn't be parsed: ",
                                 0),
      0u)
      << built.error().Text();
  EXPECT_EQ(pom_cache_.count(broken), 0u);
}

// POM number `level` of a chain whose POM number `last` has no parent. Each declares a managed
// dependency versioned by a property of its own, so that the completed model shows which
// ancestors were merged in. The parent is looked for in ../p<level+1> or, with an empty
// relative path, only in the repositories.
std::string ChainPom(const std::string& group, size_t level, size_t last, bool local) {
  const std::string n = std::to_string(level);
  std::string parent;
  if (level < last) {
    const std::string up = std::to_string(level + 1);
    parent = "<parent><groupId>" + group + "</groupId><artifactId>p" + up +
             "</artifactId><version>1</version><relativePath>" +
             (local ? "../p" + up + "/pom.xml" : "") + "</relativePath></parent>";
  }
  return "<project>" + parent + "<groupId>" + group + "</groupId><artifactId>p" + n +
         "</artifactId><version>1</version><packaging>pom</packaging><properties><v" + n + ">" + n +
         ".0</v" + n + "></properties><dependencyManagement><dependencies><dependency>" +
         "<groupId>org.managed</groupId><artifactId>m" + n + "</artifactId><version>${v" + n +
         "}</version></dependency></dependencies></dependencyManagement></project>";
}

TEST_F(ProjectBuilderTest, ParentChainsAreBoundedWhetherOnDiskOrServed) {
  struct Case {
    bool Local;
    size_t Poms;  // in the chain, the module included
  };
  for (const Case& c : {Case{true, kMaxParentDepth}, Case{true, kMaxParentDepth + 1},
                        Case{false, kMaxParentDepth}, Case{false, kMaxParentDepth + 1}}) {
    const std::string group =
        std::string("org.chain.") + (c.Local ? "local" : "served") + std::to_string(c.Poms);
    SCOPED_TRACE(group);
    const std::string group_path = "/org/chain/" + group.substr(10);
    const size_t last = c.Poms - 1;
    const std::string module =
        projects_.WriteFile(group + "/p0/pom.xml", ChainPom(group, 0, last, c.Local));
    for (size_t level = 1; level <= last; ++level) {
      const std::string pom = ChainPom(group, level, last, c.Local);
      const std::string n = std::to_string(level);
      if (c.Local) {
        projects_.WriteFile(group + "/p" + n + "/pom.xml", pom);
      } else {
        server_.SetContent(group_path + "/p" + n + "/1/p" + n + "-1.pom", pom);
      }
    }
    Result<MavenProjectPtr> built = Builder()->BuildProject(module);
    if (c.Poms <= kMaxParentDepth) {
      ASSERT_TRUE(built.ok()) << built.error().Text();
      const JavaDependencyList& managed = (*built)->DependencyManagement;
      ASSERT_EQ(managed.size(), c.Poms);
      EXPECT_EQ(managed.back()->String(),
                "org.managed:m" + std::to_string(last) + ":jar:" + std::to_string(last) + ".0");
      continue;
    }
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().Text(), "BuildProject: failed to build project for pom file '" +
                                        module + "': the parent chain of \"" + module +
                                        "\" is longer than 256 POMs");
    EXPECT_EQ(pom_cache_.count(module), 0u);
    // The POM past the limit is not even fetched.
    if (!c.Local) {
      const std::string n = std::to_string(last);
      EXPECT_EQ(server_.CountRequests(group_path + "/p" + n + "/1/p" + n + "-1.pom"), 0u);
    }
  }
}

TEST_F(ProjectBuilderTest, ChainEndingInTheCacheCountsTheCachedAncestors) {
  const std::string group = "org.chain.cached";
  const size_t last = kMaxParentDepth;
  for (size_t level = 0; level <= last; ++level) {
    projects_.WriteFile(group + "/p" + std::to_string(level) + "/pom.xml",
                        ChainPom(group, level, last, true));
  }
  // Built first on its own, p1 heads a chain of exactly 256 POMs and is cached with them; p0
  // on top of it makes one too many.
  const std::string first = projects_.Sub(group + "/p1/pom.xml");
  ASSERT_TRUE(Builder()->BuildProject(first).ok());
  ASSERT_EQ(pom_cache_.count(first), 1u);
  const std::string module = projects_.Sub(group + "/p0/pom.xml");
  Result<MavenProjectPtr> built = Builder()->BuildProject(module);
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().Text(), "BuildProject: failed to build project for pom file '" + module +
                                      "': the parent chain of \"" + module +
                                      "\" is longer than 256 POMs");
}

TEST(ProjectCompletionTest, KnownPropertiesAreReplacedInOnePass) {
  PropertyMap properties = {{"a", "A"}, {"b", "${a}"}, {"x", "X"}};
  struct Case {
    std::string In;
    std::string Out;
  };
  const std::vector<Case> cases = {
      {"${a}", "A"},       {"${a}${x}-${unknown}", "AX-${unknown}"},
      {"${b}", "${a}"},  // replaced text is not scanned again
      {"${${x}}", "${X}"}, {"${a", "${a"},
      {"$${a}}", "$A}"},   {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(ReplaceKnownProperties(c.In, properties), c.Out);
  }
}

TEST(ProjectCompletionTest, RawDependenciesAreConverted) {
  struct Case {
    std::string Scope;
    std::string Optional;
    std::string WantScope;
    std::string WantOptional;
  };
  const std::vector<Case> cases = {
      // No scope yet: dependency management may still give one.
      {"", "", "", ""},
      {" test ", "TRUE", "test", "true"},
      {"runtime", " false", "runtime", "false"},
      {"provided", "yes", "provided", ""},
      {"system", "", "system", ""},
      {"import", "", "import", ""},
      {"Test", "", "compile", ""},
      {"${the.scope}", "${opt}", "test", "true"},
  };
  PropertyMap properties = {{"the.scope", "test"}, {"opt", "True"}, {"v", " 1.0 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scope + "/" + c.Optional);
    PomXmlDependency raw;
    raw.GroupId = "g";
    raw.ArtifactId = "a";
    raw.Version = "${v}";
    raw.Set(&PomXmlDependencyDetails::Scope, c.Scope);
    raw.Set(&PomXmlDependencyDetails::Optional, c.Optional);
    raw.Set(&PomXmlDependencyDetails::Classifier, " tests ");
    raw.Set(&PomXmlDependencyDetails::Type, "test-jar");
    raw.Exclusions = {{"${v}", "*"}};
    JavaDependencyPtr d = ConvertPomXmlDependencyToJavaDependency(raw, properties);
    EXPECT_EQ(d->Scope, c.WantScope);
    EXPECT_EQ(d->Optional, c.WantOptional);
    EXPECT_EQ(d->Type, "EXTERNAL");
    EXPECT_EQ(d->Coordinates->Version, "1.0");
    EXPECT_EQ(d->Classifier, "tests");
    EXPECT_EQ(d->Coordinates->Type, "test-jar");
    ASSERT_EQ(d->Exclusions.size(), 1u);
    EXPECT_EQ(d->Exclusions[0]->GroupId, " 1.0 ");
    EXPECT_TRUE(d->IncludedBy.empty());
  }
}

TEST(ProjectCompletionTest, UuidCoversCoordinatesModulesRepositoriesAndDependencies) {
  MavenProject p;
  p.Coordinates = {"g", "a", "1", "pom"};
  p.Modules = {"m1", "m2"};
  p.Repositories = {CentralRepository()};
  auto d = std::make_shared<JavaDependency>();
  d->Coordinates = std::make_shared<JavaCoordinates>(JavaCoordinates{"x", "y", "2", ""});
  d->Scope = "test";
  p.Dependencies = {d};
  p.DependencyManagement = {d};
  EXPECT_EQ(p.Uuid(), StringToUniqueID(std::string("g:a:pom:1\nmod:m1,m2\n"
                                                   "repo:central Central Repository\n"
                                                   "x:y:jar:2:test\nx:y:jar:2:test\n")));
}

TEST(ProjectCompletionTest, ParentCoordinateChecks) {
  struct Case {
    JavaCoordinates Coordinates;
    bool Absent;
    bool Valid;
    std::vector<std::string> Errors;
  };
  const std::vector<Case> cases = {
      {{"", "", "", ""}, true, false, {}},
      {{"g", "a", "1", ""}, false, true, {}},
      {{"g", "a", "", ""}, false, false, {"missing version"}},
      {{"", "", "1", ""}, false, false, {"missing groupId", "missing artifactId"}},
  };
  for (const Case& c : cases) {
    const ParentCoordinatesCheck check = CheckParentPomCoordinates(c.Coordinates);
    EXPECT_EQ(check.Valid(), c.Valid);
    EXPECT_EQ(check.Absent, c.Absent);
    EXPECT_EQ(check.Errors, c.Errors);
  }
}

// Imports forming a cycle: real Maven refuses such a project ("The dependencies of type=pom and
// with scope=import form a cycle"); here the cycle is cut where it closes and the rest of the
// management is kept.
TEST(BomImportTest, ImportCyclesAreCutAndDeclaredEntriesWin) {
  TempDir repo;
  TempDir cache;
  TempDir project;
  auto pom = [](const std::string& artifact, const std::string& managed) {
    return "<project><groupId>t</groupId><artifactId>" + artifact +
           "</artifactId><version>1</version><packaging>pom</packaging><dependencyManagement>"
           "<dependencies>" +
           managed + "</dependencies></dependencyManagement></project>";
  };
  auto entry = [](const std::string& artifact, const std::string& version,
                  const std::string& extra = "") {
    return "<dependency><groupId>t</groupId><artifactId>" + artifact + "</artifactId><version>" +
           version + "</version>" + extra + "</dependency>";
  };
  const std::string import = "<type>pom</type><scope>import</scope>";
  repo.WriteFile("t/a/1/a-1.pom", pom("a", entry("x", "1") + entry("b", "1", import)));
  repo.WriteFile("t/b/1/b-1.pom", pom("b", entry("y", "2") + entry("a", "1", import)));
  const std::string module = project.WriteFile(
      "pom.xml", pom("m", entry("y", "3", "<scope>test</scope>") + entry("a", "1", import)));
  HttpServer server(repo.path());
  server.Start();
  SettingsInfo settings = NewSettingsInfo();
  settings.LocalMavenCache = cache.path();
  settings.Mirrors = {{"fixture", server.url() + "/", "*"}};
  auto builder = NewProjectBuilder(
      tw::testing::SystemEnv(), &settings,
      net::NewDownloader(tw::testing::CurlHttp(), net::NewDownloaderConnectionInfo(), 3), nullptr,
      {}, ShadedDependencies::kLeftOut);
  Result<MavenProjectPtr> built = builder->BuildProject(module);
  server.Stop();
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(Texts((*built)->DependencyManagement),
            (std::vector<std::string>{"t:y:jar:3:test", "t:x:jar:1"}));
}

// BOM imports are bounded like parents: a chain of imports past kMaxImportDepth is cut with a
// warning, and a BOM that many importers name (a fan-out of fan-outs) is fetched and worked out
// once, however many paths lead to it.
TEST(BomImportTest, ChainsAreBoundedAndEachBomIsWorkedOutOnce) {
  auto bom = [](const std::string& artifact, const std::string& managed) {
    return "<project><groupId>t</groupId><artifactId>" + artifact +
           "</artifactId><version>1</version><packaging>pom</packaging><dependencyManagement>"
           "<dependencies>" +
           managed + "</dependencies></dependencyManagement></project>";
  };
  auto entry = [](const std::string& artifact, bool import) {
    return "<dependency><groupId>t</groupId><artifactId>" + artifact +
           "</artifactId><version>1</version>" +
           (import ? "<type>pom</type><scope>import</scope>" : "") + "</dependency>";
  };
  auto build = [](const std::string& module, HttpServer& server) {
    TempDir cache;
    SettingsInfo settings = NewSettingsInfo();
    settings.LocalMavenCache = cache.path();
    settings.Mirrors = {{"fixture", server.url() + "/", "*"}};
    auto builder = NewProjectBuilder(
        tw::testing::SystemEnv(), &settings,
        net::NewDownloader(tw::testing::CurlHttp(), net::NewDownloaderConnectionInfo(), 3), nullptr,
        {}, ShadedDependencies::kLeftOut);
    return builder->BuildProject(module);
  };

  {
    SCOPED_TRACE("a chain of 300 imports");
    TempDir repo;
    TempDir project;
    constexpr int kChain = 300;
    for (int i = 0; i < kChain; ++i) {
      const std::string name = "c" + std::to_string(i);
      std::string managed = entry("x" + std::to_string(i), false);
      if (i + 1 < kChain) managed += entry("c" + std::to_string(i + 1), true);
      repo.WriteFile("t/" + name + "/1/" + name + "-1.pom", bom(name, managed));
    }
    const std::string module = project.WriteFile("pom.xml", bom("m", entry("c0", true)));
    HttpServer server(repo.path());
    server.Start();
    tw::testing::LogCapture capture;
    Result<MavenProjectPtr> built = build(module, server);
    const std::string log = capture.Finish();
    server.Stop();
    ASSERT_TRUE(built.ok()) << built.error().Text();
    // c0 .. c255 are imported, each bringing its own entry.
    EXPECT_EQ((*built)->DependencyManagement.size(), static_cast<size_t>(kMaxImportDepth));
    EXPECT_NE(log.find("[WARN] Skip import of dependency management t:c256:1: the chain of imports "
                       "is longer than 256 BOMs\n"),
              std::string::npos);
    EXPECT_EQ(server.CountRequests("/t/c257/1/c257-1.pom"), 0u);
  }
  {
    SCOPED_TRACE("twelve layers of four BOMs, each importing the whole next layer");
    TempDir repo;
    TempDir project;
    constexpr int kLayers = 12;
    auto name = [](int layer, int i) {
      return "f" + std::to_string(layer) + "_" + std::to_string(i);
    };
    for (int layer = 0; layer < kLayers; ++layer) {
      for (int i = 0; i < 4; ++i) {
        std::string managed = entry("y" + name(layer, i), false);
        for (int j = 0; layer + 1 < kLayers && j < 4; ++j)
          managed += entry(name(layer + 1, j), true);
        repo.WriteFile("t/" + name(layer, i) + "/1/" + name(layer, i) + "-1.pom",
                       bom(name(layer, i), managed));
      }
    }
    std::string top;
    for (int i = 0; i < 4; ++i) top += entry(name(0, i), true);
    const std::string module = project.WriteFile("pom.xml", bom("m", top));
    HttpServer server(repo.path());
    server.Start();
    Result<MavenProjectPtr> built = build(module, server);
    server.Stop();
    ASSERT_TRUE(built.ok()) << built.error().Text();
    // 4^12 paths lead through the layers; every BOM's own entry is there once.
    EXPECT_EQ((*built)->DependencyManagement.size(), static_cast<size_t>(4 * kLayers));
    EXPECT_EQ(server.CountRequests("/t/f11_3/1/f11_3-1.pom"), 1u);
  }
}

}  // namespace
}  // namespace tw::maven

namespace tw::maven {
namespace {

// The imports of a model whose versions only the parent's properties settle are hinted
// together, before the first of them is imported.
TEST(ProjectBuilderHintsTest, ImportsAreHintedTogetherOnceTheirVersionsAreSettled) {
  HttpServer server;
  for (const char* artifact : {"bom-a", "bom-b"}) {
    server.SetContent(std::string("/g/") + artifact + "/7/" + artifact + "-7.pom",
                      std::string("<project><groupId>g</groupId><artifactId>") + artifact +
                          "</artifactId><version>7</version><dependencyManagement><dependencies>"
                          "<dependency><groupId>g</groupId><artifactId>lib-" +
                          artifact +
                          "</artifactId><version>1</version></dependency></dependencies>"
                          "</dependencyManagement></project>");
  }
  server.Start();
  TempDir cache;
  TempDir projects;
  projects.WriteFile("pom.xml",
                     "<project><groupId>g</groupId><artifactId>parent</artifactId>"
                     "<version>1</version><packaging>pom</packaging>"
                     "<properties><boms.version>7</boms.version></properties></project>");
  auto import = [](const std::string& artifact) {
    return "<dependency><groupId>g</groupId><artifactId>" + artifact +
           "</artifactId><version>${boms.version}</version><type>pom</type>"
           "<scope>import</scope></dependency>";
  };
  const std::string child = projects.WriteFile(
      "child/pom.xml",
      "<project><parent><groupId>g</groupId><artifactId>parent</artifactId><version>1</version>"
      "</parent><artifactId>child</artifactId><dependencyManagement><dependencies>" +
          import("bom-a") + import("bom-b") + "</dependencies></dependencyManagement></project>");
  SettingsInfo settings = NewSettingsInfo();
  settings.LocalMavenCache = cache.path();
  settings.Mirrors = {{"m", server.url() + "/", "*"}};
  net::CurlHttpClientFactory http(tw::testing::SystemEnv(), true);
  auto downloader = net::NewDownloader(http, net::NewDownloaderConnectionInfo(), 3);
  // The run has asked for a file already: hints are taken.
  EXPECT_EQ(net::HttpStatusOf(downloader->DownloadData(server.url() + "/first", "", std::nullopt)),
            404);
  PomCache pom_cache;
  auto builder = NewProjectBuilder(tw::testing::SystemEnv(), &settings, downloader, &pom_cache, {},
                                   ShadedDependencies::kLeftOut);
  LogCapture logs;
  Result<MavenProjectPtr> built = builder->BuildProject(child);
  std::string out = logs.Finish();
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(Texts((*built)->DependencyManagement),
            (std::vector<std::string>{"g:lib-bom-a:jar:1", "g:lib-bom-b:jar:1"}));
  const std::string second = "Prefetching " + server.url() + "/g/bom-b/7/bom-b-7.pom";
  const std::string first_asked = "Http GET: " + server.url() + "/g/bom-a/7/bom-a-7.pom";
  ASSERT_NE(out.find(second), std::string::npos) << out;
  ASSERT_NE(out.find(first_asked), std::string::npos) << out;
  EXPECT_LT(out.find(second), out.find(first_asked));
  EXPECT_EQ(server.CountRequests("/g/bom-b/7/bom-b-7.pom"), 1u);
  server.Stop();
}

}  // namespace
}  // namespace tw::maven
