#include "maven/shading.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "maven/shading_internal.h"
#include "support/environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/limits.h"

namespace tw::maven {
namespace {

namespace fs = std::filesystem;
using ::tw::testing::LogCapture;
using tw::testing::ReadFile;
using tw::testing::TempDir;

// Built from the source directory given at compile time, so the tests do not depend on the
// directory they are started in.
const std::string kFixtures = std::string(TW_SOURCE_DIR) + "/tests/fixtures/maven-repo";
const std::string kBundleDir = "org/hollowmere/hollow-bundle/4.0";
// The group id stays one dotted directory name here, while kBundleDir splits it at the dots into
// org/hollowmere. The two layouts must not be mixed up.
const std::string kFullPomEntry = "META-INF/maven/org.hollowmere/hollow-bundle/pom.xml";

// Writes a zip archive holding the given entries, names stored as given.
void WriteJar(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  // The ASSERT macros below return from this helper only; the calling test carries on after a
  // failure and then works with a missing or incomplete jar.
  int error = 0;
  // ZIP_TRUNCATE discards an archive already at this path, which lets a test write the same jar
  // name several times without old entries showing through.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "zip_open " << error;
  for (const auto& [name, content] : entries) {
    // libzip reads the bytes at zip_close; `entries` outlives that.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    ASSERT_NE(source, nullptr);
    // Once zip_file_add succeeds the archive owns the source, so nothing is freed here. The
    // content itself stays with the caller, because the last argument of zip_source_buffer is 0.
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0)
        << zip_strerror(archive);
  }
  // libzip writes the file at this point; until zip_close succeeds there is no finished jar to
  // read.
  ASSERT_EQ(zip_close(archive), 0);
}

// Returns a new record on each call. Tests that check ResolvedPath keep the pointer they passed
// in, since the build reports the jar's path by writing to that record.
JavaDependencyPtr BundleDependency() {
  auto d = std::make_shared<JavaDependency>();
  d->Coordinates = std::make_shared<JavaCoordinates>(
      JavaCoordinates{"org.hollowmere", "hollow-bundle", "4.0", ""});
  d->Type = "EXTERNAL";
  d->Scope = "compile";
  return d;
}

std::vector<std::string> Texts(const JavaDependencyList& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d->String());
  return out;
}

// Lists direct children only and in no fixed order, so compare the result for emptiness or sort it
// first.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

TEST(FullPomFromJarTest, ChoosesTheCompletePomEntry) {
  TempDir dir;
  const std::string jar = dir.Sub("bundle.jar");
  struct Case {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Entries;
    std::string Want;  // empty: not found
  };
  const std::vector<Case> cases = {
      {"plain",
       {{"org/x/Main.class", "c"}, {kFullPomEntry, "full"}, {"META-INF/MANIFEST.MF", "m"}},
       "full"},
      {"file name compared ignoring case",
       {{"META-INF/maven/org.hollowmere/hollow-bundle/POM.XML", "upper"}},
       "upper"},
      {"backslashes as separators",
       {{"META-INF\\maven\\org.hollowmere\\hollow-bundle\\pom.xml", "back"}},
       "back"},
      {"the first match wins, deeper entries included",
       {{"META-INF/maven/org.hollowmere/hollow-bundle/sub/pom.xml", "deep"},
        {kFullPomEntry, "full"}},
       "deep"},
      {"a climbing entry is skipped even when it would match",
       {{"META-INF/maven/org.hollowmere/hollow-bundle/../hollow-bundle/pom.xml", "climb"},
        {kFullPomEntry, "full"}},
       "full"},
      {"only a climbing entry",
       {{"../META-INF/maven/org.hollowmere/hollow-bundle/pom.xml", "x"}},
       ""},
      {"directory names are case-sensitive",
       {{"META-INF/Maven/org.hollowmere/hollow-bundle/pom.xml", "x"}},
       ""},
      {"another artifact", {{"META-INF/maven/org.hollowmere/hollow-log/pom.xml", "x"}}, ""},
      {"not a pom", {{"META-INF/maven/org.hollowmere/hollow-bundle/pom.properties", "x"}}, ""},
      {"too short", {{"META-INF/maven/org.hollowmere/pom.xml", "x"}}, ""},
      {"no file name", {{"META-INF/maven/org.hollowmere/hollow-bundle/", ""}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteJar(jar, c.Entries);
    Result<std::string> got = GetFullPomFromJar(jar, *BundleDependency());
    if (c.Want.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(),
                "getFullPomFromJar: could not find full pom.xml file for dependency");
    } else {
      ASSERT_TRUE(got.ok()) << got.error().Text();
      EXPECT_EQ(*got, c.Want);
    }
  }
}

TEST(FullPomFromJarTest, TheEntryIsReadUpToTheDocumentLimit) {
  TempDir dir;
  const std::string jar = dir.Sub("bundle.jar");
  WriteJar(jar, {{kFullPomEntry, std::string(kMaxDocumentSize, ' ')}});
  Result<std::string> got = GetFullPomFromJar(jar, *BundleDependency());
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->size(), kMaxDocumentSize);
  WriteJar(jar, {{kFullPomEntry, std::string(kMaxDocumentSize + 1, ' ')}});
  got = GetFullPomFromJar(jar, *BundleDependency());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "getFullPomFromJar: zip entry '" + std::string(kFullPomEntry) +
                                    "' inflates to more than 67108864 bytes");
}

TEST(FullPomFromJarTest, AClimbingEntryIsLoggedAndNeverOpened) {
  TempDir dir;
  const std::string jar = dir.Sub("bundle.jar");
  const std::string climbing = "META-INF/maven/org.hollowmere/hollow-bundle/../../../../pom.xml";
  WriteJar(jar, {{climbing, "x"}});
  LogCapture logs;
  Result<std::string> got = GetFullPomFromJar(jar, *BundleDependency());
  std::string out = logs.Finish();
  EXPECT_FALSE(got.ok());
  EXPECT_NE(
      out.find("[DEBUG] Illegal occurrence of \"..\" in zip entry name, skipping..." + climbing),
      std::string::npos)
      << out;
}

TEST(FullPomFromJarTest, NotAnArchive) {
  TempDir dir;
  const std::string path = dir.WriteFile("bundle.jar", "not a zip");
  Result<std::string> got = GetFullPomFromJar(path, *BundleDependency());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text().rfind("getFullPomFromJar: failed to open jar file '" + path +
                                         "' for shade property inspection: ",
                                     0),
            0u)
      << got.error().Text();
}

// A file repository holding the published POM of hollow-bundle (and the rest of the fixture
// repository); the jar is written by each test.
class ShadingStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(kFixtures + "/remote", repo_.path(), fs::copy_options::recursive);
    settings_ = NewSettingsInfo();
    settings_.LocalMavenCache = cache_.path();
    settings_.Mirrors = {{"files", "file://" + repo_.path() + "/", "*"}};
    env_.TempDirPath = tmp_.path();
  }

  // This path is also the key under which the build stores the POM in pom_cache_, as the tests
  // below rely on.
  std::string PublishedPom() const { return repo_.Sub(kBundleDir + "/hollow-bundle-4.0.pom"); }
  std::string Jar() const { return repo_.Sub(kBundleDir + "/hollow-bundle-4.0.jar"); }
  std::string FullPom() const { return ReadFile(kFixtures + "/shaded/hollow-bundle-4.0-full.pom"); }

  Result<ConstMavenProjectPtr> Build(const JavaDependencyPtr& dependency,
                                     bool include_shaded = true) {
    auto builder = NewProjectBuilder(
        env_, &settings_, net::NewDownloader(tw::testing::CurlHttp(), nullptr, 3), &pom_cache_, {},
        include_shaded ? ShadedDependencies::kIncluded : ShadedDependencies::kLeftOut);
    return builder->BuildProjectForDep(PublishedPom(), dependency);
  }

  TempDir repo_;
  TempDir cache_;
  TempDir tmp_;
  SettingsInfo settings_;
  PomCache pom_cache_;
  // Temporary files go to tmp_.
  tw::testing::FakeEnvironment env_;
};

TEST_F(ShadingStepTest, TheCompletePomAddsTheShadedArtifacts) {
  WriteJar(Jar(), {{"org/hollowmere/bundle/Main.class", "c"}, {kFullPomEntry, FullPom()}});
  JavaDependencyPtr bundle = BundleDependency();
  // The bundle's Uuid is part of the expected text of each shaded artifact, after "shadedBy:",
  // which ties the artifact to the jar that contains it.
  const std::string uuid = bundle->Uuid();

  Result<ConstMavenProjectPtr> built = Build(bundle);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  const MavenProject& p = **built;
  // The model's own dependencies are those of the published POM. The complete POM's test and
  // provided dependencies do not ship in the jar: they are not in the shaded list.
  EXPECT_EQ(Texts(p.Dependencies),
            (std::vector<std::string>{"org.hollowmere:hollow-log:jar:1.7.5:compile"}));
  EXPECT_EQ(
      Texts(p.DependenciesWithShaded),
      (std::vector<std::string>{"org.hollowmere:hollow-log:jar:1.7.5:compile",
                                "org.hollowmere:hollow-json:jar:2.1:compile-shadedBy:" + uuid,
                                "org.hollowmere:hollow-yaml:jar:1.3:compile-shadedBy:" + uuid}));
  // The first entry is the model's own dependency and names no shading jar; the entries after it
  // are the ones added from the complete POM.
  EXPECT_EQ(p.DependenciesWithShaded[0]->ShadedBy, "");
  EXPECT_EQ(p.DependenciesWithShaded[2]->Type, "EXTERNAL");
  EXPECT_EQ(Texts(p.DependencyManagementForShaded),
            (std::vector<std::string>{"org.hollowmere:hollow-yaml:jar:1.3"}));
  // The jar was read in place from the file repository.
  EXPECT_EQ(bundle->ResolvedPath, Jar());

  // No temporary file and no cache entry for it are left; the published POM's entry carries
  // the shaded lists and the complete POM's properties.
  EXPECT_TRUE(FilesIn(tmp_.path()).empty());
  // Asserted before the lookup: a second entry would mean that the temporary copy of the complete
  // POM was left in the cache.
  ASSERT_EQ(pom_cache_.size(), 1u);
  const PartialMavenProject& cached = pom_cache_.at(PublishedPom());
  EXPECT_EQ(cached.DependenciesWithShaded.size(), 3u);
  EXPECT_EQ(cached.Properties.at("bundle.json.version"), "2.1");
  // The cache holds its own copies.
  p.DependenciesWithShaded[1]->IncludedBy.push_back("someone");
  // The change above went through the returned record. Were the pointer shared with the cache,
  // "someone" would turn up in later builds that use this entry.
  EXPECT_TRUE(cached.DependenciesWithShaded[1]->IncludedBy.empty());
}

TEST_F(ShadingStepTest, AJarMetAgainIsNotReadAgain) {
  WriteJar(Jar(), {{"org/hollowmere/bundle/Main.class", "c"}, {kFullPomEntry, FullPom()}});
  // The first reading replaces the cache entry, the second one is kept with it.
  Result<ConstMavenProjectPtr> first = Build(BundleDependency());
  Result<ConstMavenProjectPtr> second = Build(BundleDependency());
  ASSERT_TRUE(first.ok() && second.ok());
  // With the jar gone, the third build can show the shaded artifacts only if they come from the
  // cache.
  fs::remove(Jar());
  JavaDependencyPtr bundle = BundleDependency();
  Result<ConstMavenProjectPtr> third = Build(bundle);
  ASSERT_TRUE(third.ok());
  for (const auto* built : {&second, &third}) {
    EXPECT_EQ(Texts((**built)->Dependencies), Texts((*first)->Dependencies));
    EXPECT_EQ(Texts((**built)->DependenciesWithShaded), Texts((*first)->DependenciesWithShaded));
    EXPECT_EQ(Texts((**built)->DependencyManagementForShaded),
              Texts((*first)->DependencyManagementForShaded));
  }
  // The path is filled in on the new record even though the file has been removed, so it too was
  // remembered and not found again on disk.
  EXPECT_EQ(bundle->ResolvedPath, Jar());
  // Each caller's shaded records are its own.
  EXPECT_NE((*third)->DependenciesWithShaded[1], (*second)->DependenciesWithShaded[1]);
}

// The same jar reached under two scopes by turns (one module's test dependency, another's
// compile one) is read until each has its kept model, and then never again.
TEST_F(ShadingStepTest, AJarMetUnderTwoScopesByTurnsIsNotReadAgain) {
  WriteJar(Jar(), {{"org/hollowmere/bundle/Main.class", "c"}, {kFullPomEntry, FullPom()}});
  auto in_scope = [](const std::string& scope) {
    JavaDependencyPtr d = BundleDependency();
    d->Scope = scope;
    return d;
  };
  LogCapture capture;
  for (int round = 0; round < 4; ++round) {
    for (const char* scope : {"compile", "test"}) {
      Result<ConstMavenProjectPtr> built = Build(in_scope(scope));
      ASSERT_TRUE(built.ok());
      EXPECT_EQ((**built).DependenciesWithShaded.size(), 3u) << scope;
    }
  }
  const std::string log = capture.Finish();
  size_t reads = 0;
  for (size_t at = log.find("retrieving full pom.xml from jar file"); at != std::string::npos;
       at = log.find("retrieving full pom.xml from jar file", at + 1)) {
    ++reads;
  }
  // The first reading replaces the published POM's entry; then each scope is read once more.
  EXPECT_EQ(reads, 3u) << log;
}

// Both entries hold a usable POM under a name that must be refused, one for the capital letter in
// Maven and one for the "..". Finding no complete POM is not a build error: the published model is
// returned with empty shaded lists.
TEST_F(ShadingStepTest, WithoutACompletePomInTheJarThePublishedPomIsUsed) {
  WriteJar(Jar(),
           {{"META-INF/Maven/org.hollowmere/hollow-bundle/pom.xml", FullPom()},
            {"META-INF/maven/org.hollowmere/hollow-bundle/../hollow-bundle/pom.xml", FullPom()}});
  Result<ConstMavenProjectPtr> built = Build(BundleDependency());
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(Texts((*built)->Dependencies),
            (std::vector<std::string>{"org.hollowmere:hollow-log:jar:1.7.5:compile"}));
  EXPECT_TRUE((*built)->DependenciesWithShaded.empty());
  EXPECT_TRUE((*built)->DependencyManagementForShaded.empty());
  EXPECT_TRUE(FilesIn(tmp_.path()).empty());
}

// No jar is written here, so the fetch fails. The build still succeeds, and ResolvedPath stays
// empty because there is no file to point to.
TEST_F(ShadingStepTest, AJarThatCannotBeFetchedLeavesThePublishedModel) {
  JavaDependencyPtr bundle = BundleDependency();
  Result<ConstMavenProjectPtr> built = Build(bundle);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_TRUE((*built)->DependenciesWithShaded.empty());
  EXPECT_EQ(bundle->ResolvedPath, "");
}

TEST_F(ShadingStepTest, ACompletePomThatDoesNotBuildLeavesThePublishedModel) {
  // The XML stops inside an open element, so the entry is found in the jar but no project can be
  // built from it.
  WriteJar(Jar(), {{kFullPomEntry, "<project><dependencies>"}});
  Result<ConstMavenProjectPtr> built = Build(BundleDependency());
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_TRUE((*built)->DependenciesWithShaded.empty());
  EXPECT_TRUE(FilesIn(tmp_.path()).empty());
  // Only the published POM may be cached; the failed attempt must leave neither a temporary file
  // nor an entry of its own.
  ASSERT_EQ(pom_cache_.size(), 1u);
  EXPECT_EQ(pom_cache_.count(PublishedPom()), 1u);
}

TEST_F(ShadingStepTest, NothingIsFetchedWhenShadedJarsAreNotRead) {
  WriteJar(Jar(), {{kFullPomEntry, FullPom()}});
  JavaDependencyPtr bundle = BundleDependency();
  Result<ConstMavenProjectPtr> built = Build(bundle, /*include_shaded=*/false);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_TRUE((*built)->DependenciesWithShaded.empty());
  // An empty path shows that the jar was not even fetched, although a readable one with a complete
  // POM lies in the repository.
  EXPECT_EQ(bundle->ResolvedPath, "");
}

TEST_F(ShadingStepTest, APomWithoutTheShadePluginIsNotInspected) {
  auto log = std::make_shared<JavaDependency>();
  log->Coordinates = std::make_shared<JavaCoordinates>(
      JavaCoordinates{"org.hollowmere", "hollow-log", "1.7.5", ""});
  auto builder =
      NewProjectBuilder(env_, &settings_, net::NewDownloader(tw::testing::CurlHttp(), nullptr, 3),
                        &pom_cache_, {}, ShadedDependencies::kIncluded);
  Result<ConstMavenProjectPtr> built = builder->BuildProjectForDep(
      repo_.Sub("org/hollowmere/hollow-log/1.7.5/hollow-log-1.7.5.pom"), log);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  EXPECT_EQ(log->ResolvedPath, "");
}

}  // namespace
}  // namespace tw::maven
