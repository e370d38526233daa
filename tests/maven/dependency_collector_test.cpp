#include "maven/dependency_collector.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "maven/dependency_collector_internal.h"
#include "maven/project_builder.h"
#include "support/environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/limits.h"

namespace tw::maven {
namespace {

using tw::testing::TempDir;

// ---------------------------------------------------------------------------------------------
// A small repository of POMs (and jars where needed) written into a temporary directory, read
// through the real repository access and project builder. Every repository of every POM is
// mirrored to it, so nothing leaves the machine.

struct DepSpec {
  DepSpec(std::string coords, std::string scope = "", bool optional = false,  // NOLINT
          std::string exclusions = "", std::string type = "", std::string classifier = "")
      : Coords(std::move(coords)),
        Scope(std::move(scope)),
        Optional(optional),
        Exclusions(std::move(exclusions)),
        Type(std::move(type)),
        Classifier(std::move(classifier)) {}
  DepSpec(const char* coords) : DepSpec(std::string(coords)) {}  // NOLINT

  std::string Coords;  // "group:artifact:version"
  std::string Scope;
  bool Optional;
  std::string Exclusions;  // "g:a,g:a"
  std::string Type;
  std::string Classifier;
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

std::string DepXml(const DepSpec& d) {
  auto c = Split(d.Coords, ':');
  std::string s =
      "<dependency><groupId>" + c[0] + "</groupId><artifactId>" + c[1] + "</artifactId>";
  if (c.size() > 2 && !c[2].empty()) s += "<version>" + c[2] + "</version>";
  if (!d.Type.empty()) s += "<type>" + d.Type + "</type>";
  if (!d.Classifier.empty()) s += "<classifier>" + d.Classifier + "</classifier>";
  if (!d.Scope.empty()) s += "<scope>" + d.Scope + "</scope>";
  if (d.Optional) s += "<optional>true</optional>";
  if (!d.Exclusions.empty()) {
    s += "<exclusions>";
    for (const std::string& e : Split(d.Exclusions, ',')) {
      auto ga = Split(e, ':');
      s += "<exclusion><groupId>" + ga[0] + "</groupId><artifactId>" + ga[1] +
           "</artifactId></exclusion>";
    }
    s += "</exclusions>";
  }
  return s + "</dependency>";
}

std::string PomXml(const std::string& coords, const std::vector<DepSpec>& deps,
                   const std::vector<DepSpec>& managed = {}, bool shade = false) {
  auto c = Split(coords, ':');
  std::string s = "<project><modelVersion>4.0.0</modelVersion><groupId>" + c[0] +
                  "</groupId><artifactId>" + c[1] + "</artifactId><version>" + c[2] + "</version>";
  if (!managed.empty()) {
    s += "<dependencyManagement><dependencies>";
    for (const DepSpec& d : managed) s += DepXml(d);
    s += "</dependencies></dependencyManagement>";
  }
  s += "<dependencies>";
  for (const DepSpec& d : deps) s += DepXml(d);
  s += "</dependencies>";
  if (shade) {
    s += "<build><plugins><plugin><artifactId>maven-shade-plugin</artifactId></plugin></plugins>"
         "</build>";
  }
  return s + "</project>\n";
}

void WriteZip(const std::string& path, const std::map<std::string, std::string>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, content] : entries) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

class FixtureRepository {
 public:
  FixtureRepository() : repo_(dir_.MakeDir("repo")), cache_(dir_.MakeDir("cache")) {
    settings_.LocalMavenCache = cache_;
    settings_.Mirrors = {{"fixture", "file://" + repo_ + "/", "*"}};
  }

  std::string ArtifactDir(const std::string& coords) const {
    auto c = Split(coords, ':');
    std::string group = c[0];
    for (char& ch : group) {
      if (ch == '.') ch = '/';
    }
    return "repo/" + group + "/" + c[1] + "/" + c[2];
  }

  // The same POM in the local cache, as a download left it.
  void CachedPom(const std::string& coords, const std::vector<DepSpec>& deps) {
    auto c = Split(coords, ':');
    dir_.WriteFile("cache" + ArtifactDir(coords).substr(4) + "/" + c[1] + "-" + c[2] + ".pom",
                   PomXml(coords, deps, {}));
  }

  void Pom(const std::string& coords, const std::vector<DepSpec>& deps,
           const std::vector<DepSpec>& managed = {}) {
    auto c = Split(coords, ':');
    dir_.WriteFile(ArtifactDir(coords) + "/" + c[1] + "-" + c[2] + ".pom",
                   PomXml(coords, deps, managed));
  }

  // A jar built with the shade plugin: the published POM lists `published`, the complete POM
  // inside the jar lists `full`.
  void ShadedJar(const std::string& coords, const std::vector<DepSpec>& published,
                 const std::vector<DepSpec>& full, bool in_cache = false) {
    auto c = Split(coords, ':');
    std::string dir = ArtifactDir(coords);
    if (in_cache) dir = "cache" + dir.substr(4);
    std::string base = dir + "/" + c[1] + "-" + c[2];
    dir_.WriteFile(base + ".pom", PomXml(coords, published, {}, true));
    WriteZip(dir_.Sub(base + ".jar"), {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                       {"META-INF/maven/" + c[0] + "/" + c[1] + "/pom.xml",
                                        PomXml(coords, full, {}, true)}});
  }

  void Metadata(const std::string& group_artifact, const std::string& release,
                const std::vector<std::string>& versions) {
    auto c = Split(group_artifact, ':');
    std::string s = "<metadata><groupId>" + c[0] + "</groupId><artifactId>" + c[1] +
                    "</artifactId><versioning>";
    if (!release.empty()) s += "<release>" + release + "</release>";
    s += "<versions>";
    for (const std::string& v : versions) s += "<version>" + v + "</version>";
    s += "</versions></versioning></metadata>";
    dir_.WriteFile("repo/" + c[0] + "/" + c[1] + "/maven-metadata.xml", s);
  }

  std::string WriteFile(const std::string& relative, const std::string& content) {
    return dir_.WriteFile(relative, content);
  }

  std::vector<JavaRepository> Repositories() const {
    return {{"central", "Central Repository", "https://repo.example.invalid/maven2/"}};
  }

  std::shared_ptr<DependencyCollector> Resolver(ProjectDependencyProvider provider = nullptr,
                                                KnownPoms* known = nullptr) {
    auto downloader =
        net::NewDownloader(tw::testing::CurlHttp(), net::NewDownloaderConnectionInfo(), 3);
    auto access =
        NewRepositoryAccess(downloader, Repositories(), settings_.Mirrors, {}, cache_, {}, nullptr);
    auto builder = NewProjectBuilder(tw::testing::SystemEnv(), &settings_, downloader, &pom_cache_,
                                     {}, ShadedDependencies::kIncluded);
    auto resolver = std::make_shared<DependencyCollector>(access, builder, std::move(provider));
    resolver->Known = known;
    return resolver;
  }

  const std::string& root() const { return dir_.path(); }
  const PomCache* Poms() const { return &pom_cache_; }

 private:
  TempDir dir_;
  std::string repo_;
  std::string cache_;
  SettingsInfo settings_;
  PomCache pom_cache_;
};

JavaDependencyPtr Dep(const DepSpec& spec) {
  auto c = Split(spec.Coords, ':');
  auto d = std::make_shared<JavaDependency>();
  d->Coordinates = std::make_shared<JavaCoordinates>(
      JavaCoordinates{c[0], c[1], c.size() > 2 ? c[2] : "", spec.Type});
  d->Type = "EXTERNAL";
  d->Scope = spec.Scope.empty() ? "compile" : spec.Scope;
  d->Classifier = spec.Classifier;
  d->Optional = spec.Optional ? "true" : "";
  if (!spec.Exclusions.empty()) {
    for (const std::string& e : Split(spec.Exclusions, ',')) {
      auto ga = Split(e, ':');
      d->Exclusions.push_back(
          std::make_shared<JavaDependencyExclusion>(JavaDependencyExclusion{ga[0], ga[1]}));
    }
  }
  return d;
}

JavaDependencyList Deps(const std::vector<DepSpec>& specs) {
  JavaDependencyList list;
  for (const DepSpec& s : specs) list.push_back(Dep(s));
  return list;
}

// "text <- includer, includer" per entry; includers are shown by their text (or as written
// when they are not among the results). Shaded entries show "shaded by" the jar.
std::vector<std::string> Describe(const std::vector<DependencyDownload>& entries,
                                  const CollectResults& all) {
  std::map<std::string, std::string> texts;
  for (const auto* list : {&all.CollectedDependencies, &all.UncollectedDependencies}) {
    for (const DependencyDownload& e : *list) texts[e.Dependency->Uuid()] = e.Dependency->String();
  }
  std::vector<std::string> out;
  for (const DependencyDownload& e : entries) {
    std::string line = e.Dependency->String() + " <-";
    for (const std::string& includer : e.Dependency->IncludedBy) {
      auto found = texts.find(includer);
      line += " " + (found == texts.end() ? includer : found->second);
    }
    out.push_back(line);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

struct CollectCase {
  std::string Name;
  std::vector<DepSpec> Direct;
  std::vector<DepSpec> Managed;
  std::vector<std::string> Collected;
  std::vector<std::string> Uncollected;
};

void PrintTo(const CollectCase& c, std::ostream* os) { *os << c.Name; }

class CollectDependenciesTest : public ::testing::TestWithParam<CollectCase> {
 protected:
  static void SetUpTestSuite() {
    repo_ = new FixtureRepository();
    FixtureRepository& r = *repo_;
    r.Pom("t:a:1.0", {{"t:lib:1.0"}});
    r.Pom("t:b:1.0", {{"t:lib:2.0"}});
    r.Pom("t:lib:1.0", {});
    r.Pom("t:lib:2.0", {});
    r.Pom("t:lib:3.0", {});
    r.Pom("t:c:1.0", {{"t:d:1.0"}});
    r.Pom("t:d:1.0", {{"t:e:1.0"}});
    r.Pom("t:e:1.0", {});
    r.Pom("t:f:1.0",
          {{"t:g:1.0", "", true}, {"t:h:1.0", "test"}, {"t:i:1.0", "provided"}, {"t:j:1.0"}});
    r.Pom("t:j:1.0", {{"t:k:1.0", "runtime"}});
    r.Pom("t:k:1.0", {});
    r.Pom("t:k:3.1", {});
    r.Metadata("t:k", "3.1", {"1.0", "3.1"});
    r.Pom("t:x:1.0", {});
    r.Pom("t:deep:1.0", {{"t:c:1.0", "", false, "t:e"}});
    r.Pom("t:deep2:1.0", {{"t:c:1.0", "", false, "t:d"}});
    // A shading jar s whose published dependency u shades another artifact itself.
    r.ShadedJar("t:s:1.0", {{"t:u:1.0"}}, {{"t:u:1.0"}, {"t:extra:1.0"}, {"t:tst:1.0", "test"}});
    r.ShadedJar("t:u:1.0", {}, {{"t:extra2:1.0"}});
    r.Pom("t:extra:1.0", {{"t:extra-child:1.0"}});
    r.Pom("t:extra-child:1.0", {});
    r.Pom("t:extra2:1.0", {});
    r.Pom("t:tst:1.0", {});
    // A shading jar reached under other scopes: directly, and below test and compile paths.
    r.ShadedJar("t:ts:1.0", {{"t:lib:1.0"}}, {{"t:lib:1.0"}, {"t:extra:1.0"}});
    r.Pom("t:wt:1.0", {{"t:ts:1.0"}});
    r.Pom("t:wc:1.0", {{"t:mid:1.0"}});
    r.Pom("t:mid:1.0", {{"t:ts:1.0"}});
  }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  static FixtureRepository* repo_;
};

FixtureRepository* CollectDependenciesTest::repo_ = nullptr;

TEST_P(CollectDependenciesTest, Collects) {
  const CollectCase& c = GetParam();
  auto resolver = repo_->Resolver();
  Result<CollectResults> results =
      resolver->CollectDependencies(Deps(c.Direct), Deps(c.Managed), repo_->Repositories());
  ASSERT_TRUE(results.ok()) << results.error().Text();
  EXPECT_EQ(Describe(results->CollectedDependencies, *results), c.Collected);
  EXPECT_EQ(Describe(results->UncollectedDependencies, *results), c.Uncollected);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, CollectDependenciesTest,
    ::testing::Values(
        // The nearer version wins; the loser's includer is added to the winner's.
        CollectCase{"Diamond",
                    {{"t:a:1.0"}, {"t:b:1.0"}},
                    {},
                    {"t:a:jar:1.0:compile <- DIRECT", "t:b:jar:1.0:compile <- DIRECT",
                     "t:lib:jar:1.0:compile <- t:a:jar:1.0:compile t:b:jar:1.0:compile"},
                    {}},
        // Managed versions override transitive ones but only fill gaps in direct ones.
        CollectCase{"ManagedTransitive",
                    {{"t:a:1.0"}, {"t:b:1.0"}},
                    {{"t:lib:3.0"}},
                    {"t:a:jar:1.0:compile <- DIRECT", "t:b:jar:1.0:compile <- DIRECT",
                     "t:lib:jar:3.0:compile <- t:a:jar:1.0:compile t:b:jar:1.0:compile"},
                    {}},
        CollectCase{"ManagedDirectKeepsItsVersion",
                    {{"t:lib:1.0"}},
                    {{"t:lib:3.0"}},
                    {"t:lib:jar:1.0:compile <- DIRECT"},
                    {}},
        CollectCase{"WildcardExclusion",
                    {{"t:c:1.0", "", false, "*:*"}},
                    {},
                    {"t:c:jar:1.0:compile <- DIRECT"},
                    {}},
        // An exclusion declared below the top applies to its grandchildren.
        CollectCase{
            "NestedExclusion",
            {{"t:deep:1.0"}},
            {},
            {"t:deep:jar:1.0:compile <- DIRECT", "t:c:jar:1.0:compile <- t:deep:jar:1.0:compile",
             "t:d:jar:1.0:compile <- t:c:jar:1.0:compile"},
            {}},
        // An exclusion declared on a transitive dependency removes that dependency's own
        // children too, not only deeper ones.
        CollectCase{
            "ExclusionOfATransitiveDependency",
            {{"t:deep2:1.0"}},
            {},
            {"t:deep2:jar:1.0:compile <- DIRECT", "t:c:jar:1.0:compile <- t:deep2:jar:1.0:compile"},
            {}},
        // Test and optional direct dependencies are collected; below them test, provided and
        // optional ones are not followed.
        CollectCase{"ScopesAndOptional",
                    {{"t:f:1.0", "test", true}},
                    {},
                    // Below a test dependency everything is test (Maven's scope table).
                    {"t:f:jar:1.0:test <- DIRECT", "t:j:jar:1.0:test <- t:f:jar:1.0:test",
                     "t:k:jar:1.0:test <- t:j:jar:1.0:test"},
                    {}},
        // A missing version and a range are settled through the metadata's release.
        CollectCase{"LatestVersionFromMetadata",
                    {{"t:k"}, {"t:k:[1.0,4.0)", "", false, "", "", "sources"}},
                    {},
                    {"t:k:jar:3.1:compile <- DIRECT", "t:k:jar:sources:3.1:compile <- DIRECT"},
                    {}},
        // A range takes the highest version the metadata lists inside it, as Maven does.
        CollectCase{"RangeTakesTheHighestVersionInside",
                    {{"t:k:[1.0,3.0)"}},
                    {},
                    {"t:k:jar:1.0:compile <- DIRECT"},
                    {}},
        // Underscores and plus signs are part of a version as Maven writes them: such a
        // version is taken as written, not settled through the metadata.
        CollectCase{"VersionsWithUnderscoreOrPlusAsWritten",
                    {{"t:k:1.0_b"}, {"t:k:1.0+", "", false, "", "", "sources"}},
                    {},
                    {"t:k:jar:1.0_b:compile <- DIRECT", "t:k:jar:sources:1.0+:compile <- DIRECT"},
                    {}},
        CollectCase{"UndefinedProperty",
                    {{"t:m:${undefined.version}"}, {"t:x:1.0"}},
                    {},
                    {"t:x:jar:1.0:compile <- DIRECT"},
                    {"t:m:jar:${undefined.version}:compile <- DIRECT"}},
        // A version that would take the path out of the repository layout is not collected.
        CollectCase{
            "VersionLeavingTheLayout", {{"t:x:.."}}, {}, {}, {"t:x:jar:..:compile <- DIRECT"}},
        // A jar and its sources variant are different artifacts (Maven's conflict key holds the
        // classifier).
        CollectCase{"ClassifiersAreDifferentArtifacts",
                    {{"t:x:1.0", "", false, "", "", "sources"}, {"t:x:1.0"}},
                    {},
                    {"t:x:jar:sources:1.0:compile <- DIRECT", "t:x:jar:1.0:compile <- DIRECT"},
                    {}},
        // The shaded artifacts are reported once each, marked with their jar, whatever the
        // number of paths to the jar; their own dependencies and test ones are not reported.
        CollectCase{"ShadedTrees",
                    {{"t:s:1.0"}, {"t:u:1.0"}},
                    {},
                    {"t:s:jar:1.0:compile <- DIRECT",
                     "t:extra2:jar:1.0:compile-shadedBy:" + Dep({"t:u:1.0"})->Uuid() + " <-",
                     "t:extra:jar:1.0:compile-shadedBy:" + Dep({"t:s:1.0"})->Uuid() + " <-",
                     "t:u:jar:1.0:compile <- DIRECT t:s:jar:1.0:compile"},
                    {}},
        // A shaded artifact is on the class paths of the jar that bundles it: it takes that
        // jar's scope, as the jar's scope is at the end of the walk.
        CollectCase{"ShadedTakeTheScopeOfTheirJar",
                    {{"t:ts:1.0", "test"}},
                    {},
                    {"t:ts:jar:1.0:test <- DIRECT",
                     "t:extra:jar:1.0:test-shadedBy:" + Dep({"t:ts:1.0", "test"})->Uuid() + " <-",
                     "t:lib:jar:1.0:test <- t:ts:jar:1.0:test"},
                    {}},
        CollectCase{"ShadedTakeTheWidenedScopeOfTheirJar",
                    {{"t:wt:1.0", "test"}, {"t:wc:1.0"}},
                    {},
                    {"t:wt:jar:1.0:test <- DIRECT", "t:wc:jar:1.0:compile <- DIRECT",
                     "t:ts:jar:1.0:compile <- t:wt:jar:1.0:test t:mid:jar:1.0:compile",
                     "t:extra:jar:1.0:compile-shadedBy:" + Dep({"t:ts:1.0"})->Uuid() + " <-",
                     "t:mid:jar:1.0:compile <- t:wc:jar:1.0:compile",
                     "t:lib:jar:1.0:compile <- t:ts:jar:1.0:compile"},
                    {}}),
    [](const ::testing::TestParamInfo<CollectCase>& info) { return info.param.Name; });

// An optional jar's shaded artifacts are optional too.
TEST(CollectDependencies, ShadedTakeTheOptionalFlagOfTheirJar) {
  FixtureRepository repo;
  repo.ShadedJar("t:ts:1.0", {}, {{"t:extra:1.0"}});
  repo.Pom("t:extra:1.0", {});
  for (const bool optional : {true, false}) {
    auto results = repo.Resolver()->CollectDependencies(Deps({{"t:ts:1.0", "", optional}}), {},
                                                        repo.Repositories());
    ASSERT_TRUE(results.ok());
    ASSERT_EQ(results->CollectedDependencies.size(), 2u);
    const JavaDependency& shaded = *results->CollectedDependencies[1].Dependency;
    EXPECT_EQ(shaded.String(), "t:extra:jar:1.0:compile-shadedBy:" +
                                   results->CollectedDependencies[0].Dependency->Uuid());
    EXPECT_EQ(shaded.Optional, optional ? "true" : "");
  }
}

// The models of the POM cache are shared by every collection of a run (one per module): what one
// collection finds (includers, managed versions, module references) must not reach the next.
TEST(CollectDependencies, CollectionsSharingTheCacheDoNotSeeEachOther) {
  FixtureRepository repo;
  repo.Pom("t:a:1.0", {{"t:lib:1.0"}, {"t:core:1.0"}});
  repo.Pom("t:b:1.0", {{"t:lib:2.0"}});
  repo.Pom("t:lib:1.0", {});
  repo.Pom("t:lib:2.0", {});
  repo.Pom("t:core:1.0", {});
  auto module = std::make_shared<MavenProject>();
  module->PomFile = "/src/core/pom.xml";
  module->Coordinates = {"t", "core", "1.0", ""};
  auto provider = NewCoordinatesDependencyProvider({{"t:core:1.0", module}});

  auto collect = [&](const std::vector<DepSpec>& direct, const std::vector<DepSpec>& managed,
                     ProjectDependencyProvider with) {
    auto results =
        repo.Resolver(with)->CollectDependencies(Deps(direct), Deps(managed), repo.Repositories());
    EXPECT_TRUE(results.ok());
    return Describe(results->CollectedDependencies, *results);
  };
  const std::vector<std::string> first = collect({{"t:a:1.0"}, {"t:b:1.0"}}, {}, nullptr);
  EXPECT_EQ(first, (std::vector<std::string>{
                       "t:a:jar:1.0:compile <- DIRECT", "t:b:jar:1.0:compile <- DIRECT",
                       "t:lib:jar:1.0:compile <- t:a:jar:1.0:compile t:b:jar:1.0:compile",
                       "t:core:jar:1.0:compile <- t:a:jar:1.0:compile"}));
  // Another module: managed lib, core is a module of the tree, b not reached.
  EXPECT_EQ(collect({{"t:a:1.0"}}, {{"t:lib:3.0"}}, provider),
            (std::vector<std::string>{"t:a:jar:1.0:compile <- DIRECT",
                                      "t:lib:jar:3.0:compile <- t:a:jar:1.0:compile",
                                      "t:core:jar:1.0:compile <- t:a:jar:1.0:compile"}));
  EXPECT_EQ(collect({{"t:b:1.0"}}, {}, nullptr),
            (std::vector<std::string>{"t:b:jar:1.0:compile <- DIRECT",
                                      "t:lib:jar:2.0:compile <- t:b:jar:1.0:compile"}));
  // The first module again: the same answer.
  EXPECT_EQ(collect({{"t:a:1.0"}, {"t:b:1.0"}}, {}, nullptr), first);
}

// Walks that share the memo of POMs found in the local cache collect what they collect without
// it and log the same lines; relocated POMs and shading jars are asked for again every time.
TEST(CollectDependencies, WalksSharingKnownPomsCollectWhatTheyWouldAlone) {
  FixtureRepository repo;
  // Most POMs are in the local cache; those of the file repository are answered from there.
  repo.CachedPom("t:a:1.0", {{"t:lib:1.0"}, {"t:old:1.0"}, {"t:s:1.0"}});
  repo.CachedPom("t:b:1.0", {{"t:lib:2.0"}, {"t:a:1.0", "runtime"}});
  repo.CachedPom("t:lib:1.0", {{"t:leaf:1.0"}});
  repo.Pom("t:lib:2.0", {});
  repo.CachedPom("t:lib:3.0", {{"t:leaf:1.0", "", false, "t:gone"}});
  repo.CachedPom("t:leaf:1.0", {});
  repo.WriteFile(repo.ArtifactDir("t:old:1.0") + "/old-1.0.pom",
                 "<project><modelVersion>4.0.0</modelVersion><groupId>t</groupId>"
                 "<artifactId>old</artifactId><version>1.0</version><distributionManagement>"
                 "<relocation><artifactId>leaf</artifactId></relocation>"
                 "</distributionManagement></project>\n");
  repo.ShadedJar("t:s:1.0", {{"t:lib:1.0"}}, {{"t:lib:1.0"}, {"t:extra:1.0"}}, true);
  repo.Pom("t:extra:1.0", {});

  KnownPoms known;
  known.Poms = repo.Poms();
  struct Walk {
    std::vector<DepSpec> Direct;
    std::vector<DepSpec> Managed;
  };
  const std::vector<Walk> walks = {
      {{{"t:a:1.0"}, {"t:b:1.0"}}, {}},
      {{{"t:b:1.0"}}, {{"t:lib:3.0"}}},
      {{{"t:a:1.0"}, {"t:leaf:1.0", "test"}}, {{"t:extra:1.0", "provided"}}},
      {{{"t:a:1.0"}, {"t:b:1.0"}}, {}},
  };
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < walks.size(); ++i) {
      std::vector<std::string> described[2];
      std::string logs[2];
      for (int with = 0; with < 2; ++with) {
        // At the usual level: a debug run leaves the memo alone.
        ::tw::testing::LogCapture capture(logging::Mode::kNormal);
        auto results = repo.Resolver(nullptr, with ? &known : nullptr)
                           ->CollectDependencies(Deps(walks[i].Direct), Deps(walks[i].Managed),
                                                 repo.Repositories());
        logs[with] = capture.Finish();
        ASSERT_TRUE(results.ok());
        described[with] = Describe(results->CollectedDependencies, *results);
        for (const auto& u : Describe(results->UncollectedDependencies, *results)) {
          described[with].push_back("uncollected " + u);
        }
      }
      EXPECT_EQ(described[1], described[0]) << "walk " << i << ", round " << round;
      EXPECT_EQ(logs[1], logs[0]) << "walk " << i << ", round " << round;
    }
  }
  EXPECT_EQ(known.Models.count("t:lib:1.0"), 1u);
  EXPECT_EQ(known.Models.count("t:a:1.0"), 1u);
  EXPECT_EQ(known.Models.count("t:lib:2.0"), 0u);  // answered by the file repository
  EXPECT_EQ(known.Models.count("t:old:1.0"), 0u);  // relocated
  EXPECT_EQ(known.Models.count("t:s:1.0"), 0u);    // built with the shading step
  // A memo without the POM cache to check against remembers nothing.
  KnownPoms unchecked;
  ::tw::testing::LogCapture quiet(logging::Mode::kNormal);
  ASSERT_TRUE(repo.Resolver(nullptr, &unchecked)
                  ->CollectDependencies(Deps({{"t:a:1.0"}}), {}, repo.Repositories())
                  .ok());
  EXPECT_TRUE(unchecked.Models.empty());
}

TEST(CollectDependencies, NoDirectDependenciesGivesEmptyResults) {
  FixtureRepository repo;
  auto results = repo.Resolver()->CollectDependencies({}, {}, repo.Repositories());
  ASSERT_TRUE(results.ok());
  EXPECT_TRUE(results->CollectedDependencies.empty());
  EXPECT_TRUE(results->UncollectedDependencies.empty());
}

TEST(CollectDependencies, SystemDependencyIsTakenAsIs) {
  FixtureRepository repo;
  std::string jar = repo.WriteFile("lib/vendor.jar", "jar");
  auto direct = Dep({"t:vendor:1.0"});
  direct->SystemDependencyPath = jar;
  auto results = repo.Resolver()->CollectDependencies({direct}, {}, repo.Repositories());
  ASSERT_TRUE(results.ok());
  ASSERT_EQ(results->CollectedDependencies.size(), 1u);
  EXPECT_EQ(results->CollectedDependencies[0].Dependency->ResolvedPath, jar);
  EXPECT_EQ(results->CollectedDependencies[0].Repositories->size(), 1u);
}

TEST(CollectDependencies, ModuleDependencyIsFollowedThroughItsModel) {
  FixtureRepository repo;
  repo.Pom("t:a:1.0", {{"t:lib:1.0"}});
  repo.Pom("t:lib:1.0", {});
  auto module = std::make_shared<MavenProject>();
  module->PomFile = "/src/core/pom.xml";
  module->Coordinates = {"t", "core", "1.0", ""};
  module->Dependencies = Deps({{"t:a:1.0"}, {"t:check:1.0", "test"}});
  module->Repositories = {{"extra", "", "https://extra.example.invalid/"}};
  auto provider = NewCoordinatesDependencyProvider({{"t:core:1.0", module}});

  auto direct = Dep({"t:core:1.0"});
  ASSERT_TRUE(LooselyIdentifyProjectDependency(*direct, nullptr, provider));
  EXPECT_EQ(direct->ProjectDependencyFilePath, "/src/core/pom.xml");

  auto results = repo.Resolver(provider)->CollectDependencies({direct}, {}, repo.Repositories());
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(Describe(results->CollectedDependencies, *results),
            (std::vector<std::string>{"t:core:jar:1.0:compile <- DIRECT",
                                      "t:a:jar:1.0:compile <- t:core:jar:1.0:compile",
                                      "t:lib:jar:1.0:compile <- t:a:jar:1.0:compile"}));
  const auto& entries = results->CollectedDependencies;
  EXPECT_TRUE(entries[0].Repositories->empty());
  // The module's own repositories are searched for its dependencies, after the given ones.
  ASSERT_EQ(entries[1].Repositories->size(), 2u);
  EXPECT_EQ((*entries[1].Repositories)[1].Id, "extra");
}

TEST(CollectDependencies, UnknownModuleIsCollectedWithAWarning) {
  FixtureRepository repo;
  auto direct = Dep({"t:gone:1.0"});
  direct->Type = "PROJECT";
  direct->ProjectDependencyFilePath = "/src/gone/pom.xml";
  ::tw::testing::LogCapture capture;
  auto results = repo.Resolver()->CollectDependencies({direct}, {}, repo.Repositories());
  std::string log = capture.Finish();
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(results->CollectedDependencies.size(), 1u);
  EXPECT_NE(log.find("[WARN] Skip project dependency t:gone:jar:1.0:compile: expected project "
                     "to exist  \"/src/gone/pom.xml\""),
            std::string::npos)
      << log;
}

// Relocations that come back to an artifact already passed stop there with a warning (real Maven
// refuses such a descriptor: "Artifact relocations form a cycle"); a relocation naming the POM's
// own coordinates moves nothing.
TEST(CollectDependencies, RelocationCyclesStop) {
  struct Case {
    std::string Direct;
    std::vector<std::string> Collected;
    std::string Warning;
  };
  const auto relocated = [](const std::string& coords, const std::string& to_artifact) {
    auto c = Split(coords, ':');
    return "<project><modelVersion>4.0.0</modelVersion><groupId>" + c[0] +
           "</groupId><artifactId>" + c[1] + "</artifactId><version>" + c[2] +
           "</version><distributionManagement><relocation><artifactId>" + to_artifact +
           "</artifactId><message>moved</message></relocation></distributionManagement>"
           "<dependencies><dependency><groupId>t</groupId><artifactId>child-of-" +
           c[1] + "</artifactId><version>1.0</version></dependency></dependencies></project>\n";
  };
  FixtureRepository repo;
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"a", "b"}, {"b", "c"}, {"c", "a"}, {"self", "self"}}) {
    repo.WriteFile(repo.ArtifactDir("t:" + from + ":1.0") + "/" + from + "-1.0.pom",
                   relocated("t:" + from + ":1.0", to));
    repo.Pom("t:child-of-" + from + ":1.0", {});
  }
  for (const Case& c : std::vector<Case>{
           {"t:a:1.0",
            {"t:c:jar:1.0:compile <- DIRECT",
             "t:child-of-c:jar:1.0:compile <- t:c:jar:1.0:compile"},
            "[WARN] Relocations of t:a:jar:1.0:compile form a cycle at t:a:jar:1.0, stopping at "
            "t:c:jar:1.0\n"},
           {"t:self:1.0",
            {"t:self:jar:1.0:compile <- DIRECT",
             "t:child-of-self:jar:1.0:compile <- t:self:jar:1.0:compile"},
            ""},
       }) {
    ::tw::testing::LogCapture capture;
    auto results =
        repo.Resolver()->CollectDependencies(Deps({{c.Direct}}), {}, repo.Repositories());
    std::string log = capture.Finish();
    ASSERT_TRUE(results.ok()) << results.error().Text();
    EXPECT_EQ(Describe(results->CollectedDependencies, *results), c.Collected) << c.Direct;
    std::string warnings;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("[WARN]", 0) == 0) warnings += line + "\n";
    }
    EXPECT_EQ(warnings, c.Warning) << log;
  }
}

TEST(CollectDependencies, AGraphWithoutEndFailsPastItsBounds) {
  // A chain that goes on (n0 -> n1 -> ...), and a fan-out (each of eight POMs names the eight
  // of the next layer): past its bound of nodes or of edges the collection fails, naming it.
  FixtureRepository repo;
  for (int i = 0; i < 60; ++i) {
    repo.Pom("t:n" + std::to_string(i) + ":1.0", {{"t:n" + std::to_string(i + 1) + ":1.0"}});
  }
  for (int layer = 0; layer < 4; ++layer) {
    for (int i = 0; i < 8; ++i) {
      std::vector<DepSpec> next;
      for (int j = 0; layer < 3 && j < 8; ++j) {
        next.push_back({"t:f" + std::to_string(layer + 1) + "_" + std::to_string(j) + ":1.0"});
      }
      repo.Pom("t:f" + std::to_string(layer) + "_" + std::to_string(i) + ":1.0", next);
    }
  }
  struct Case {
    std::string Direct;
    size_t Nodes;
    size_t Edges;
    std::string Error;  // empty: collected
  } cases[] = {
      {"t:n0:1.0", 50, kMaxGraphEdges,
       "CollectDependencies: the dependency graph has more than 50 nodes"},
      {"t:f0_0:1.0", kMaxGraphNodes, 100,
       "CollectDependencies: the dependency graph has more than 100 edges"},
      {"t:f0_0:1.0", kMaxGraphNodes, kMaxGraphEdges, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Direct + " " + std::to_string(c.Nodes) + " " + std::to_string(c.Edges));
    auto resolver = repo.Resolver();
    resolver->MaxNodes = c.Nodes;
    resolver->MaxEdges = c.Edges;
    auto results = resolver->CollectDependencies(Deps({{c.Direct}}), {}, repo.Repositories());
    if (c.Error.empty()) {
      ASSERT_TRUE(results.ok()) << results.error().Text();
      EXPECT_EQ(results->CollectedDependencies.size(), 25u);  // f0_0 and three layers of eight
    } else {
      ASSERT_FALSE(results.ok());
      EXPECT_EQ(results.error().Text(), c.Error);
    }
  }
}

TEST(CollectDependencies, LogsTellWhatHappened) {
  FixtureRepository repo;
  repo.Pom("t:f:1.0", {{"t:h:1.0", "test"}});
  ::tw::testing::LogCapture capture;
  auto results =
      repo.Resolver()->CollectDependencies(Deps({{"t:f:1.0"}, {"t:m:${nope}"}, {"t:lib:1.0"}}),
                                           Deps({{"t:lib:3.0", "runtime"}}), repo.Repositories());
  std::string log = capture.Finish();
  ASSERT_TRUE(results.ok());
  for (const char* line : {
           "[WARN] Skip direct dependency t:m:jar:${nope}:compile: invalid coordinates: "
           "[version: contains property reference]",
           "[DEBUG] Latest version couldn't be identified for t:m:jar:${nope}: err: "
           "DependencyCollector.GetLatestVersion: Failed to lookup the latest version: ",
           "[DEBUG] Filter dependency \"t:h:jar:1.0:test\", because dependency rejected, external "
           "dependency has test scope",
           "[INFO] Manage dependency: <t:lib:jar:1.0:compile> -> <t:lib:jar:1.0:compile>",
           "[WARN] Skip transitive dependencies of t:lib:jar:1.0:compile: error resolving pom. "
           "Reason: DownloadMavenDependency: Failed to download dependency: ",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n--- log:\n" << log;
  }
}

TEST(CollectDependencies, ExclusionFilterMessage) {
  auto filter = NewExclusionsFilter(
      {std::make_shared<JavaDependencyExclusion>(JavaDependencyExclusion{"*", "lib"})});
  auto dependency = Dep({"t:lib:1.0"});
  EXPECT_TRUE(filter->AcceptDependency(*dependency).ok());  // not active at its own level
  Status answer = filter->ChildFilter()->AcceptDependency(*dependency);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().Text(),
            "dependency t:lib:jar:1.0:compile rejected by exclusion criteria - gid: *, aid: lib");
}

// The quick answer of a filter is the answer of its full check, at every level.
TEST(CollectDependencies, FilterAnswersAgree) {
  auto exclusions = [](const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::shared_ptr<JavaDependencyExclusion>> list{nullptr};
    for (const auto& [group, artifact] : pairs) {
      list.push_back(
          std::make_shared<JavaDependencyExclusion>(JavaDependencyExclusion{group, artifact}));
    }
    return list;
  };
  const std::vector<DependencyFilterPtr> filters = {
      NewTransitiveDependencyFilter(),
      NewExclusionsFilter(exclusions({{"*", "lib"}})),
      NewExclusionsFilter(exclusions({{"t", "*"}, {"u", "other"}})),
      NewUnionFilter(NewTransitiveDependencyFilter(),
                     NewExclusionsFilter(exclusions({{"u", "lib"}}))),
      NewUnionFilter(nullptr, NewTransitiveDependencyFilter()),
  };
  const std::vector<DepSpec> dependencies = {
      {"t:lib:1.0"},           {"u:lib:1.0", "runtime"}, {"u:other:1.0", "test"},
      {"v:x:1.0", "provided"}, {"v:y:1.0", "", true},    {"v:z:1.0", "system"},
  };
  for (size_t f = 0; f < filters.size(); ++f) {
    DependencyFilterPtr filter = filters[f];
    for (int level = 0; level < 3; ++level, filter = filter->ChildFilter()) {
      for (const DepSpec& spec : dependencies) {
        auto dependency = Dep(spec);
        EXPECT_EQ(filter->Accepts(*dependency), filter->AcceptDependency(*dependency).ok())
            << "filter " << f << ", level " << level << ", " << dependency->String();
      }
    }
  }
  // Rejections happen, so the table means something.
  auto excluded = Dep({"t:lib:1.0"});
  EXPECT_FALSE(filters[1]->ChildFilter()->Accepts(*excluded));
  EXPECT_FALSE(filters[0]->ChildFilter()->Accepts(*Dep({"v:y:1.0", "", true})));
}

TEST(CollectDependencies, ConflictKeys) {
  struct Case {
    DepSpec Spec;
    std::string Key;
  };
  for (const Case& c : std::vector<Case>{
           {{"g:a:1.0"}, "g:a::jar"},
           {{"g:a:2.0", "", false, "", "", "sources"}, "g:a:sources:jar"},
           {{"g:a:1.0", "", false, "", "test-jar", "more-tests"}, "g:a:more-tests:jar"},
           {{"g:a:1.0", "", false, "", "test-jar"}, "g:a:tests:jar"},
           {{"g:a:1.0", "", false, "", "pom"}, "g:a::pom"},
           {{"g:a:1.0", "", false, "", "zip"}, "g:a::zip"},
       }) {
    EXPECT_EQ(ConflictIdKey(*Dep(c.Spec)), c.Key) << c.Spec.Coords << " " << c.Spec.Type;
  }
}

TEST(CollectDependencies, LatestVersionLookupRule) {
  struct Case {
    std::string Version;
    bool Look;
  };
  for (const Case& c : std::vector<Case>{{"", true},
                                         {"[1.0,2.0)", true},
                                         {"${v}", true},
                                         {"1.0+", true},
                                         {"1.0 ", true},
                                         {"1.0-SNAPSHOT", false},
                                         {"LATEST", false},
                                         {"RELEASE", false},
                                         {"2.0.0-M1.a-Z9", false},
                                         {"1.0_b", true},
                                         {"1,0", true},
                                         {"1.0/x", true},
                                         {"1.0\xC3\xA9", true},
                                         // Not UTF-8: the expression finds no character.
                                         {"1.0\xFF", false}}) {
    EXPECT_EQ(ShouldLookForLatestVersion(Dep({"g:a:" + c.Version}).get()), c.Look) << c.Version;
  }
  auto project = Dep({"g:a:"});
  project->Type = "PROJECT";
  EXPECT_FALSE(ShouldLookForLatestVersion(project.get()));
  EXPECT_FALSE(ShouldLookForLatestVersion(Dep({"${g}:a:"}).get()));
  EXPECT_FALSE(ShouldLookForLatestVersion(nullptr));
}

TEST(CollectDependencies, GetLatestVersionWithoutAnyVersionInTheMetadata) {
  FixtureRepository repo;
  repo.Metadata("t:empty", "", {});
  auto version = repo.Resolver()->GetLatestVersion(*Dep({"t:empty:"}));
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.error().Text(),
            "DependencyCollector.GetLatestVersion: No last version found in Metadata: "
            "{t empty  {  { 0 false} []  []}}");
}

TEST(CollectDependencies, ModuleMapAndLooseIdentification) {
  auto a = std::make_shared<MavenProject>();
  a->PomFile = "/src/a/pom.xml";
  a->Coordinates = {"t", "a", "1.0", ""};
  auto a2 = std::make_shared<MavenProject>();
  a2->PomFile = "/src/a2/pom.xml";
  a2->Coordinates = {"t", "a", "2.0", ""};
  auto b = std::make_shared<MavenProject>();
  b->PomFile = "/src/b/pom.xml";
  b->Coordinates = {"t", "b", "1.0", ""};
  b->Dependencies = Deps({{"t:a:9.9"}, {"t:b:1.0"}, {"t:zzz:1.0"}, {"t:a:1.0"}});
  b->DependencyManagement = Deps({{"t:a:1.0"}});
  auto nameless = std::make_shared<MavenProject>();
  nameless->PomFile = "/src/nameless/pom.xml";

  auto a_again = std::make_shared<MavenProject>();
  a_again->PomFile = "/src/a-again/pom.xml";
  a_again->Coordinates = {"t", "a", "2.0", ""};

  auto map = CreateProjectCoordinateMap({a, a2, b, nameless, a_again});
  EXPECT_EQ(map.size(), 3u);
  LooselyIdentifyProjectDependencies({b}, NewCoordinatesDependencyProvider(map));
  // Only the module of the group, artifact and version asked for stands for a dependency (the
  // later one of two with the same coordinates); t:a:9.9, of a version no module has, comes
  // from the repositories; a module's reference to itself stays external.
  EXPECT_EQ(b->Dependencies[0]->Type, "EXTERNAL");
  EXPECT_EQ(b->Dependencies[0]->ProjectDependencyFilePath, "");
  EXPECT_EQ(b->Dependencies[1]->Type, "EXTERNAL");
  EXPECT_EQ(b->Dependencies[2]->Type, "EXTERNAL");
  EXPECT_EQ(b->Dependencies[3]->ProjectDependencyFilePath, "/src/a/pom.xml");
  EXPECT_EQ(b->DependencyManagement[0]->Type, "PROJECT");
  EXPECT_EQ(b->DependencyManagement[0]->ProjectDependencyFilePath, "/src/a/pom.xml");
  auto two = Dep({"t:a:2.0"});
  EXPECT_TRUE(
      LooselyIdentifyProjectDependency(*two, nullptr, NewCoordinatesDependencyProvider(map)));
  EXPECT_EQ(two->ProjectDependencyFilePath, "/src/a-again/pom.xml");

  auto by_file = NewProjectFileDependencyProvider({{"/src/b/pom.xml", b}});
  auto dependency = Dep({"t:b:1.0"});
  EXPECT_EQ(by_file(*dependency), nullptr);
  dependency->ProjectDependencyFilePath = "/src/b/pom.xml";
  EXPECT_EQ(by_file(*dependency), b);
}

}  // namespace
}  // namespace tw::maven
