#include "maven/repository_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "maven/repository_access_internal.h"
#include "maven/update_check.h"
#include "maven/update_check_internal.h"
#include "net/admission.h"
#include "support/environment.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/environment.h"
#include "util/limits.h"

namespace tw::maven {
namespace {

namespace fs = std::filesystem;
using tw::testing::HttpServer;
using tw::testing::TempDir;

const std::string kFixtureRepo = std::string(TW_SOURCE_DIR) + "/tests/fixtures/maven-repo/remote";

JavaRepository Repo(std::string id, std::string url) { return {std::move(id), "", std::move(url)}; }

MavenRepositoryMirror Mirror(std::string id, std::string url, std::string mirror_of) {
  return {std::move(id), std::move(url), std::move(mirror_of)};
}

JavaCoordinates Coords(std::string g, std::string a, std::string v, std::string type = "") {
  return {std::move(g), std::move(a), std::move(v), std::move(type)};
}

JavaDependency Dep(std::string g, std::string a, std::string v, std::string type = "") {
  JavaDependency d;
  d.Coordinates = std::make_shared<JavaCoordinates>(Coords(g, a, v, type));
  d.Type = "EXTERNAL";
  d.Scope = "compile";
  return d;
}

// The requests for files themselves, without those for their checksums (.sha1, .md5).
size_t FileRequests(const HttpServer& server) {
  size_t count = 0;
  for (const auto& request : server.Requests()) {
    const std::string& p = request.Path;
    const bool checksum = (p.size() > 5 && p.compare(p.size() - 5, 5, ".sha1") == 0) ||
                          (p.size() > 4 && p.compare(p.size() - 4, 4, ".md5") == 0);
    if (!checksum) ++count;
  }
  return count;
}

std::vector<std::string> Urls(const std::vector<JavaRepository>& repositories) {
  std::vector<std::string> urls;
  for (const JavaRepository& r : repositories) urls.push_back(r.Id + "=" + r.Url);
  return urls;
}

std::shared_ptr<CachingRepositoryAccess> Make(
    std::optional<std::vector<JavaRepository>> repositories, const std::string& cache,
    std::shared_ptr<net::Downloader> downloader = nullptr,
    const std::vector<MavenRepositoryMirror>& mirrors = {},
    const std::vector<MavenRepositoryProxy>& proxies = {},
    const std::vector<std::string>& blessed = {}) {
  if (downloader == nullptr)
    downloader = net::NewDownloader(tw::testing::CurlHttp(), net::NewDownloaderConnectionInfo(), 3);
  auto made = NewRepositoryAccess(downloader, std::move(repositories), mirrors, proxies, cache,
                                  blessed, nullptr);
  auto typed = std::dynamic_pointer_cast<CachingRepositoryAccess>(made);
  EXPECT_NE(typed, nullptr);
  return typed;
}

// A downloader that answers nothing and records what it was asked.
class RecordingDownloader : public net::Downloader {
 public:
  struct Call {
    std::string Url;
    std::string Target;
    std::string ServerKey;
    std::optional<net::DownloaderProxy> Proxy;
  };
  std::shared_ptr<net::DownloaderConnectionInfo> ConnectionInfo() override { return info_; }
  Result<std::string> DownloadData(const std::string&, const std::string&,
                                   const std::optional<net::DownloaderProxy>&) override {
    return Error("not used");
  }
  Status DownloadFile(const std::string& url, const std::string& target, const std::string& key,
                      const std::optional<net::DownloaderProxy>& proxy) override {
    Calls.push_back({url, target, key, proxy});
    return Error(std::make_shared<net::HttpStatusError>(
        Error("Download: Non-Success http code (404) received"), 404));
  }
  std::vector<Call> Calls;

 private:
  std::shared_ptr<net::DownloaderConnectionInfo> info_ = net::NewDownloaderConnectionInfo();
};

// ---------------------------------------------------------------------------------------------
// Mirrors, blessed repositories, proxies

TEST(MirrorsTest, ChooseTheRepositoryUrl) {
  struct Case {
    std::string Name;
    std::vector<JavaRepository> Repositories;
    std::vector<MavenRepositoryMirror> Mirrors;
    std::vector<std::string> Expected;
  };
  const std::vector<Case> cases = {
      {"star with an exclusion",
       {Repo("central", "https://c/"), Repo("internal", "https://i/"), Repo("other", "https://o/")},
       {Mirror("all", "http://m/", "*,!internal")},
       {"central=http://m/", "internal=https://i/", "other=http://m/"}},
      {"external:* spares local repositories",
       {Repo("a", "http://localhost:8080/r/"), Repo("b", "http://127.0.0.1/r/"),
        Repo("c", "file:///srv/r/"), Repo("d", "https://remote.example/r/")},
       {Mirror("ext", "http://m/", "external:*")},
       {"a=http://localhost:8080/r/", "b=http://127.0.0.1/r/", "c=file:///srv/r/", "d=http://m/"}},
      {"an exact id wins over patterns listed before it",
       {Repo("central", "https://c/")},
       {Mirror("pattern", "http://p/", "*"), Mirror("exact", "http://e/", "central")},
       {"central=http://e/"}},
      {"a list of ids with blanks",
       {Repo("one", "https://1/"), Repo("two", "https://2/"), Repo("three", "https://3/")},
       {Mirror("some", "http://s/", " one , three ,")},
       {"one=http://s/", "two=https://2/", "three=http://s/"}},
      {"an exclusion drops the mirror even after a match",
       {Repo("x", "https://x/")},
       {Mirror("first", "http://f/", "*,!x"), Mirror("second", "http://s/", "*")},
       {"x=http://s/"}},
      {"no mirror for an empty id",
       {Repo(" ", "https://blank/")},
       {Mirror("all", "http://m/", "*")},
       {" =https://blank/"}},
      {"the last of several repositories with one id is mirrored by id",
       {Repo("dup", "https://first/"), Repo("dup", "https://second/")},
       {Mirror("exact", "http://e/", "dup")},
       {"dup=http://e/", "dup=http://e/"}},
      {"no match leaves the URL",
       {Repo("central", "https://c/")},
       {Mirror("m", "http://m/", "snapshots")},
       {"central=https://c/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<JavaRepository> original = c.Repositories;
    EXPECT_EQ(Urls(ApplyMirrors(c.Repositories, c.Mirrors)), c.Expected);
    EXPECT_EQ(Urls(c.Repositories), Urls(original));  // the caller's records stay unchanged
  }
}

TEST(MirrorsTest, BlessedUrlsReplaceRemoteRepositoriesAndDropProxies) {
  TempDir cache;
  MavenRepositoryProxy proxy;
  proxy.Id = "corp";
  proxy.Active = true;
  proxy.Protocol = "http";
  proxy.Host = "proxy.example";
  proxy.Port = 3128;
  auto access =
      Make(std::vector<JavaRepository>{Repo("central", "https://c/"),
                                       Repo("local", "file:///srv/local/"),
                                       Repo("corp", "http://corp/")},
           cache.path(), nullptr, {}, {proxy}, {"http://blessed-1/repo/", "http://blessed-2/repo"});
  ASSERT_TRUE(access->repositories().has_value());
  EXPECT_EQ(Urls(*access->repositories()),
            (std::vector<std::string>{"local=file:///srv/local/",
                                      "__blessedRepoUrl0=http://blessed-1/repo/",
                                      "__blessedRepoUrl1=http://blessed-2/repo"}));
  EXPECT_EQ((*access->repositories())[1].Name, "__blessedRepoUrl0");
  EXPECT_TRUE(access->proxies().empty());
}

MavenRepositoryProxy Proxy(std::string id, bool active, std::string host,
                           std::vector<std::string> non_proxy = {}) {
  MavenRepositoryProxy p;
  p.Id = std::move(id);
  p.Active = active;
  p.Protocol = "http";
  p.Host = std::move(host);
  p.Port = 3128;
  p.Username = "u";
  p.Password = "secret";
  p.HasCredentials = true;
  p.NonProxyHostsPatterns = std::move(non_proxy);
  return p;
}

TEST(ProxiesTest, MatchRepositoriesByHost) {
  std::vector<JavaRepository> repositories = {
      Repo("inside", "https://repo.corp.example/maven/"),
      Repo("lookalike", "https://repoXcorpYexample/maven/"),
      Repo("outside", "https://repo.public.example:8443/maven/"),
      Repo("outside-too", "http://repo.public.example/other/"),
  };
  std::map<std::string, net::DownloaderProxy> table = MatchProxies(
      repositories, {Proxy("off", false, "off.example"),
                     Proxy("corp", true, "proxy.corp.example", {"*.corp.example", "[bad"})});
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.count("inside"), 0u);
  for (const std::string id : {"lookalike", "outside", "outside-too"}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(table.count(id), 1u);
    EXPECT_EQ(table[id].ProxyUrl, "http://proxy.corp.example:3128");
    EXPECT_EQ(table[id].Username, "u");
    EXPECT_EQ(table[id].Password, "secret");
    EXPECT_TRUE(table[id].HasCredentials);
  }
}

TEST(ProxiesTest, NonProxyPatternsBecomeAnchoredExpressions) {
  EXPECT_EQ(ProxyPatternToRegexp(" *.corp.example "), "^.*\\.corp\\.example$");
  EXPECT_EQ(ProxyPatternToRegexp("localhost"), "^localhost$");
}

TEST(ProxiesTest, AProxyWithABadHostIsNotUsedAndWarnedPerRepository) {
  std::vector<JavaRepository> repositories = {Repo("a", "https://a.example/"),
                                              Repo("b", "https://a.example/b/")};
  ::tw::testing::LogCapture logs;
  std::map<std::string, net::DownloaderProxy> table =
      MatchProxies(repositories, {Proxy("broken", true, "bad host")});
  std::string out = logs.Finish();
  EXPECT_TRUE(table.empty());
  const std::string warn = "[WARN] Invalid proxy with id \"broken\" won't be used. err: ";
  size_t first = out.find(warn);
  ASSERT_NE(first, std::string::npos) << out;
  size_t second = out.find(warn, first + 1);
  EXPECT_NE(second, std::string::npos) << out;
  EXPECT_EQ(out.find(warn, second + 1), std::string::npos) << out;
}

TEST(ProxiesTest, TheDownloadGoesThroughTheRepositoryProxyWithTheRepositoryAsServerKey) {
  TempDir cache;
  auto recorder = std::make_shared<RecordingDownloader>();
  auto access =
      Make(std::vector<JavaRepository>{Repo("corp", "http://repo.corp.example/maven"),
                                       Repo("direct", "http://direct.example/m/")},
           cache.path(), recorder, {}, {Proxy("p", true, "proxy.example", {"direct.example"})});
  JavaDependency dep = Dep("org.x", "lib", "1.0");
  Result<MavenDownload> got = access->DownloadMavenDependency(dep);
  EXPECT_FALSE(got.ok());
  ASSERT_EQ(recorder->Calls.size(), 2u);
  EXPECT_EQ(recorder->Calls[0].Url, "http://repo.corp.example/maven/org/x/lib/1.0/lib-1.0.jar");
  EXPECT_EQ(recorder->Calls[0].Target, cache.path() + "/org/x/lib/1.0/lib-1.0.jar");
  EXPECT_EQ(recorder->Calls[0].ServerKey, "http://repo.corp.example/maven/");
  ASSERT_TRUE(recorder->Calls[0].Proxy.has_value());
  EXPECT_EQ(recorder->Calls[0].Proxy->ProxyUrl, "http://proxy.example:3128");
  EXPECT_EQ(recorder->Calls[1].ServerKey, "http://direct.example/m/");
  EXPECT_FALSE(recorder->Calls[1].Proxy.has_value());
}

// ---------------------------------------------------------------------------------------------
// Downloads against a repository server

class RepositoryServerTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.Start(); }
  void TearDown() override { server_.Stop(); }
  std::string RepoUrl() const { return server_.url() + "/"; }

  HttpServer server_{kFixtureRepo};
  TempDir cache_;
};

TEST_F(RepositoryServerTest, MirroredCentralDownloadsIntoTheCacheThenServesFromIt) {
  auto access = Make(std::vector<JavaRepository>{Repo("central", "https://repo.invalid/maven2/")},
                     cache_.path(), nullptr, {Mirror("local-mirror", RepoUrl(), "*")});
  const std::string pom_path = "/org/hollowmere/hollow-log/1.7.5/hollow-log-1.7.5.pom";

  Result<MavenDownload> first =
      access->DownloadArtifactDescriptor(Coords("org.hollowmere", "hollow-log", "1.7.5"));
  ASSERT_TRUE(first.ok()) << first.error().Text();
  EXPECT_EQ(first->Source, "REMOTE");
  EXPECT_EQ(first->Path, cache_.path() + pom_path);
  EXPECT_EQ(tw::testing::ReadFile(first->Path), tw::testing::ReadFile(kFixtureRepo + pom_path));
  EXPECT_EQ(server_.CountRequests(pom_path), 1u);

  // A new access over the same cache finds the file without any request.
  auto again = Make(std::vector<JavaRepository>{Repo("central", "https://repo.invalid/maven2/")},
                    cache_.path(), nullptr, {Mirror("local-mirror", RepoUrl(), "*")});
  Result<MavenDownload> second =
      again->DownloadArtifactDescriptor(Coords("org.hollowmere", "hollow-log", "1.7.5"));
  EXPECT_TRUE(second.ok());
  EXPECT_EQ(second->Source, "CACHED");
  EXPECT_EQ(second->Path, cache_.path() + pom_path);
  EXPECT_EQ(FileRequests(server_), 1u);
}

TEST_F(RepositoryServerTest, BlessedUrlIsAskedInsteadOfThePomRepositories) {
  auto access = Make(std::vector<JavaRepository>{Repo("central", "http://127.0.0.1:1/never/")},
                     cache_.path(), nullptr, {}, {}, {server_.url()});
  JavaDependency dep = Dep("org.hollowmere", "hollow-log", "1.7.5");
  Result<MavenDownload> got = access->DownloadMavenDependency(dep);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Source, "REMOTE");
  EXPECT_EQ(dep.ResolvedPath,
            cache_.path() + "/org/hollowmere/hollow-log/1.7.5/hollow-log-1.7.5.jar");
  EXPECT_EQ(dep.ExpectedLocationInRep, "org/hollowmere/hollow-log/1.7.5/hollow-log-1.7.5.jar");
  // The "/" appended to the blessed URL stays on the repository record.
  EXPECT_EQ((*access->repositories())[0].Url, server_.url() + "/");
}

TEST_F(RepositoryServerTest, MissingEverywhereListsEveryRepositoryOnePerLine) {
  TempDir empty_repo;
  const std::string file_url = "file://" + empty_repo.path() + "/";
  auto access =
      Make(std::vector<JavaRepository>{Repo("http-repo", RepoUrl()), Repo("file-repo", file_url),
                                       Repo("ftp-repo", "ftp://ftp.example/pub"),
                                       Repo("bad", "http://bad host/")},
           cache_.path());
  JavaDependency dep = Dep("org.hollowmere", "absent", "1");
  Result<MavenDownload> got = access->DownloadMavenDependency(dep);
  EXPECT_EQ(dep.ResolvedPath, "");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(),
            "DownloadMavenDependency: Failed to download dependency: error downloading from "
            "repositories:\n - " +
                RepoUrl() + " => Download: Non-Success http code (404) received\n - " + file_url +
                " => FindLocally: Artifact \"" + empty_repo.path() +
                "/org/hollowmere/absent/1/absent-1.jar\" does not exist\n"
                " - ftp://ftp.example/pub/ => URL Scheme \"ftp\" not supported\n"
                " - http://bad host/ => parse \"http://bad host/\": invalid URL at position 10");
  ASSERT_NE(got.error().Cause(), std::nullopt);
  const auto* list = got.error().Cause()->As<RepositoryAccessError>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->errors().size(), 4u);
  // Nothing partial is left in the cache.
  EXPECT_FALSE(fs::exists(cache_.path() + "/org/hollowmere/absent/1/absent-1.jar"));
}

TEST_F(RepositoryServerTest, ARepositoryThatIsDownIsSkippedAfterThreeFailures) {
  const std::vector<std::string> artifacts = {"a", "b", "c", "d"};
  for (const std::string& a : artifacts) {
    server_.SetStatus("/org/down/" + a + "/1/" + a + "-1.jar", 500);
  }
  auto downloader =
      net::NewDownloader(tw::testing::CurlHttp(), net::NewDownloaderConnectionInfo(), 3);
  std::vector<std::string> errors;
  for (const std::string& a : artifacts) {
    // Every dependency gets a new access, as the collector's callers do; the failure record is
    // the downloader's.
    auto access =
        Make(std::vector<JavaRepository>{Repo("flaky", RepoUrl())}, cache_.path(), downloader);
    JavaDependency dep = Dep("org.down", a, "1");
    Result<MavenDownload> got = access->DownloadMavenDependency(dep);
    EXPECT_FALSE(got.ok());
    errors.push_back(got.error().Text());
  }
  EXPECT_EQ(server_.Requests().size(), 3u);
  const std::string prefix =
      "DownloadMavenDependency: Failed to download dependency: error downloading from "
      "repositories:\n - " +
      RepoUrl() + " => ";
  EXPECT_EQ(errors[0], prefix + "Download: Non-Success http code (500) received");
  EXPECT_EQ(errors[3],
            prefix + "Maximum connection failures exceeded, skipping server \"" + RepoUrl() + "\"");
  EXPECT_EQ(downloader->ConnectionInfo()->ConnectionFailures[RepoUrl()].size(), 3u);
}

TEST_F(RepositoryServerTest, FileRepositoryIsReadInPlace) {
  auto access =
      Make(std::vector<JavaRepository>{Repo("files", "file://" + kFixtureRepo)}, cache_.path());
  JavaDependency dep = Dep("org.hollowmere", "hollow-log", "1.7.5");
  Result<MavenDownload> got = access->DownloadMavenDependency(dep);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Source, "FILE");
  const std::string expected =
      kFixtureRepo + "/org/hollowmere/hollow-log/1.7.5/hollow-log-1.7.5.jar";
  EXPECT_EQ(got->Path, expected);
  EXPECT_EQ(dep.ResolvedPath, expected);
  EXPECT_TRUE(fs::is_empty(cache_.path()));
}

TEST_F(RepositoryServerTest, FileRepositoryInADirectoryWithABlank) {
  TempDir root;
  const std::string jar = "org/x/lib/2/lib-2.jar";
  root.WriteFile("my repo/" + jar, "jar");
  for (const std::string& url :
       {"file://" + root.path() + "/my repo", "file://" + root.path() + "/my%20repo/"}) {
    SCOPED_TRACE(url);
    auto access = Make(std::vector<JavaRepository>{Repo("files", url)}, cache_.path());
    JavaDependency dep = Dep("org.x", "lib", "2");
    Result<MavenDownload> got = access->DownloadMavenDependency(dep);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->Path, root.path() + "/my repo/" + jar);
  }
}

TEST_F(RepositoryServerTest, RecordedPathsAndSystemPathsAreUsedFirst) {
  TempDir files;
  const std::string jar = files.WriteFile("lib.jar", "x");
  auto access = Make(std::vector<JavaRepository>{Repo("r", RepoUrl())}, cache_.path());

  JavaDependency resolved = Dep("org.x", "lib", "1");
  resolved.ResolvedPath = jar;
  Result<MavenDownload> got = access->DownloadMavenDependency(resolved);
  EXPECT_EQ(got->Source, "CACHED");
  EXPECT_EQ(got->Path, jar);

  JavaDependency system = Dep("org.x", "lib", "1");
  system.ResolvedPath = files.path() + "/gone.jar";
  system.SystemDependencyPath = jar;
  got = access->DownloadMavenDependency(system);
  EXPECT_EQ(got->Source, "FILE");
  EXPECT_EQ(got->Path, jar);
  EXPECT_EQ(system.ResolvedPath, jar);

  // A system path that is a directory is not taken; the repositories are asked.
  JavaDependency dir = Dep("org.hollowmere", "hollow-log", "1.7.5");
  dir.SystemDependencyPath = files.path();
  got = access->DownloadMavenDependency(dir);
  EXPECT_EQ(got->Source, "REMOTE");
  EXPECT_EQ(FileRequests(server_), 1u);
}

TEST_F(RepositoryServerTest, WithoutRepositoriesOrLocation) {
  auto none = Make(std::nullopt, cache_.path());
  JavaDependency dep = Dep("org.x", "lib", "1");
  Result<MavenDownload> got = none->DownloadMavenDependency(dep);
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(),
            "DownloadMavenDependency: Failed to download dependency org.x:lib:jar:1");

  auto empty = Make(std::vector<JavaRepository>{}, cache_.path());
  got = empty->DownloadMavenDependency(dep);
  EXPECT_EQ(got.error().Text(),
            "DownloadMavenDependency: Failed to download dependency: error downloading from "
            "repositories");

  JavaDependency no_version = Dep("org.x", "lib", "");
  got = empty->DownloadMavenDependency(no_version);
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(),
            "DownloadMavenDependency: No expected location in repository for dependency "
            "\"org.x:lib:jar:\": version is empty");

  // A location that climbs out of the cache is refused before anything is written.
  JavaDependency climbing = Dep("org.x", "lib", "1");
  climbing.ExpectedLocationInRep = "../../outside.jar";
  got = empty->DownloadMavenDependency(climbing);
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(server_.Requests().size(), 0u);
}

// A POM that names a parent and imports BOMs, served with them.
class NamedPomsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pom = [](const std::string& artifact, const std::string& inside) {
      return "<project><groupId>g</groupId><artifactId>" + artifact +
             "</artifactId><version>1</version>" + inside + "</project>";
    };
    auto parent = [](const std::string& artifact) {
      return "<parent><groupId>g</groupId><artifactId>" + artifact +
             "</artifactId><version>1</version></parent>";
    };
    auto import = [](const std::string& artifact, const std::string& version) {
      return "<dependency><groupId>g</groupId><artifactId>" + artifact + "</artifactId><version>" +
             version +
             "</version><type>pom</type><scope>import</scope>"
             "</dependency>";
    };
    server_.SetContent(
        Path("child"),
        pom("child", parent("parent") +
                         "<properties><bom.version>1</bom.version></properties>"
                         "<dependencyManagement><dependencies>" +
                         import("bom", "${bom.version}") + import("unsettled", "${elsewhere}") +
                         import("literal", "1") +
                         "<dependency><groupId>g</groupId><artifactId>plain</artifactId>"
                         "<version>1</version></dependency></dependencies>"
                         "</dependencyManagement>"));
    server_.SetContent(Path("parent"), pom("parent", parent("grand")));
    for (const char* artifact : {"grand", "bom", "literal", "plain", "unsettled"}) {
      server_.SetContent(Path(artifact), pom(artifact, ""));
    }
    server_.Start();
  }
  void TearDown() override { server_.Stop(); }

  static std::string Path(const std::string& artifact) {
    return "/g/" + artifact + "/1/" + artifact + "-1.pom";
  }

  SystemEnvironment system_;
  HttpServer server_;
  TempDir cache_;
};

TEST_F(NamedPomsTest, PomTheWalkFetchedItselfHasItsParentAndSettledImportsHinted) {
  net::CurlHttpClientFactory http(system_, true);
  auto downloader = net::NewDownloader(http, net::NewDownloaderConnectionInfo(), 3);
  auto access =
      Make(std::vector<JavaRepository>{Repo("r", server_.url() + "/")}, cache_.path(), downloader);
  Result<MavenDownload> child = access->DownloadArtifactDescriptor(Coords("g", "child", "1"));
  ASSERT_TRUE(child.ok()) << child.error().Text();
  EXPECT_EQ(child->Source, "REMOTE");
  // The parent, its own parent (named by the parent fetched ahead) and the imports whose
  // versions the text settles are fetched ahead, without a download asking for them.
  for (const char* artifact : {"parent", "grand", "bom", "literal"}) {
    while (server_.CountRequests(Path(artifact)) == 0) http.Fetcher()->Progress();
  }
  // The downloads then find the answers waiting.
  for (const char* artifact : {"parent", "grand", "bom", "literal"}) {
    Result<MavenDownload> got = access->DownloadArtifactDescriptor(Coords("g", artifact, "1"));
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->Source, "REMOTE");
    EXPECT_EQ(server_.CountRequests(Path(artifact)), 1u) << artifact;
  }
  // Neither an import the text cannot settle nor a managed dependency is hinted.
  EXPECT_EQ(server_.CountRequests(Path("unsettled")), 0u);
  EXPECT_EQ(server_.CountRequests(Path("plain")), 0u);
}

TEST_F(NamedPomsTest, NothingIsHintedWithoutFetchingAhead) {
  auto access = Make(std::vector<JavaRepository>{Repo("r", server_.url() + "/")}, cache_.path());
  Result<MavenDownload> child = access->DownloadArtifactDescriptor(Coords("g", "child", "1"));
  ASSERT_TRUE(child.ok()) << child.error().Text();
  std::vector<std::string> asked;
  for (const auto& request : server_.Requests()) asked.push_back(request.Path);
  // The POM and, after it, its checksums (none published).
  EXPECT_EQ(asked, (std::vector<std::string>{Path("child"), Path("child") + ".sha1",
                                             Path("child") + ".md5"}));
}

TEST_F(RepositoryServerTest, MetadataIsStoredPerRepositoryAndTheLocalCopyWins) {
  JavaCoordinates log = Coords("org.hollowmere", "hollow-log", "");
  const std::string dir = cache_.path() + "/org/hollowmere/hollow-log";
  auto access = Make(std::vector<JavaRepository>{Repo("missing", RepoUrl() + "nothing-here/"),
                                                 Repo("fixture", RepoUrl())},
                     cache_.path());

  Result<MavenDownload> got = access->DownloadArtifactMetadata(&log);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Source, "REMOTE");
  EXPECT_EQ(got->Path, dir + "/maven-metadata-fixture.xml");
  EXPECT_EQ(server_.CountRequests("/org/hollowmere/hollow-log/maven-metadata.xml"), 1u);
  EXPECT_EQ(server_.CountRequests("/nothing-here/org/hollowmere/hollow-log/maven-metadata.xml"),
            1u);

  // The second time the first repository is asked again (it has no copy in the cache), the
  // second one's copy is found in the cache. In the same run the first one's 404 is
  // remembered; the next run sends the request again.
  got = access->DownloadArtifactMetadata(&log);
  EXPECT_EQ(got->Source, "CACHED");
  EXPECT_EQ(got->Path, dir + "/maven-metadata-fixture.xml");
  EXPECT_EQ(server_.CountRequests("/nothing-here/org/hollowmere/hollow-log/maven-metadata.xml"),
            1u);
  auto next_run = Make(std::vector<JavaRepository>{Repo("missing", RepoUrl() + "nothing-here/"),
                                                   Repo("fixture", RepoUrl())},
                       cache_.path());
  got = next_run->DownloadArtifactMetadata(&log);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Source, "CACHED");
  EXPECT_EQ(got->Path, dir + "/maven-metadata-fixture.xml");
  EXPECT_EQ(server_.CountRequests("/nothing-here/org/hollowmere/hollow-log/maven-metadata.xml"),
            2u);
  EXPECT_EQ(server_.CountRequests("/org/hollowmere/hollow-log/maven-metadata.xml"), 1u);
  server_.ClearRequests();
  auto only_fixture = Make(std::vector<JavaRepository>{Repo("fixture", RepoUrl())}, cache_.path());
  got = only_fixture->DownloadArtifactMetadata(&log);
  EXPECT_EQ(got->Source, "CACHED");
  EXPECT_EQ(got->Path, dir + "/maven-metadata-fixture.xml");
  EXPECT_EQ(server_.Requests().size(), 0u);

  // maven-metadata-local.xml wins over every repository.
  cache_.WriteFile("org/hollowmere/hollow-log/maven-metadata-local.xml", "<metadata/>");
  got = access->DownloadArtifactMetadata(&log);
  EXPECT_EQ(got->Source, "CACHED");
  EXPECT_EQ(got->Path, dir + "/maven-metadata-local.xml");
  EXPECT_EQ(server_.Requests().size(), 0u);
}

TEST_F(RepositoryServerTest, MetadataFailures) {
  auto access = Make(std::vector<JavaRepository>{Repo("fixture", RepoUrl())}, cache_.path());
  Result<MavenDownload> got = access->DownloadArtifactMetadata(nullptr);
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "DownloadArtifactMetadata: Failed to download metadata.");

  JavaCoordinates no_group = Coords("", "a", "1");
  got = access->DownloadArtifactMetadata(&no_group);
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(),
            "DownloadArtifactMetadata: Failed to download metadata.: group id is empty");

  JavaCoordinates absent = Coords("org.absent", "nothing", "");
  got = access->DownloadArtifactMetadata(&absent);
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(),
            "DownloadArtifactMetadata: Failed to download metadata: error downloading from "
            "repositories:\n - " +
                RepoUrl() + " => Download: Non-Success http code (404) received");

  auto none = Make(std::nullopt, cache_.path());
  got = none->DownloadArtifactMetadata(&absent);
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(),
            "DownloadArtifactMetadata: Failed to download metadata org.absent:nothing:jar:");
}

TEST_F(RepositoryServerTest, ABadAnswerIsNotCachedAndTheNextRepositoryIsAsked) {
  const std::string pom_path = "/org/hollowmere/hollow-log/1.7.5/hollow-log-1.7.5.pom";
  const std::string pom = tw::testing::ReadFile(kFixtureRepo + pom_path);
  struct Case {
    std::string Name;
    std::function<void(HttpServer&)> Misbehave;
    std::string Error;  // the bad repository's error, after "<url> => "
  } cases[] = {
      {"an HTML page answered with 200",
       [&](HttpServer& s) { s.SetContent(pom_path, "<html><body>Sign in</body></html>"); },
       "DownloadFile: the answer from \"@URL@\" is not usable: the document's root element is "
       "\"html\", not \"project\""},
      {"a body cut short",
       [&](HttpServer& s) { s.SetShortBody(pom_path, pom.substr(0, 40), pom.size()); },
       "DownloadFile: Couldn't write downloaded data to the target file"},
      {"a document that is not XML",
       [&](HttpServer& s) { s.SetContent(pom_path, "Service unavailable"); },
       "DownloadFile: the answer from \"@URL@\" is not usable: XML syntax error on line 1: "
       "syntax error"},
      {"a POM just past the size limit",
       [&](HttpServer& s) {
         s.SetContent(pom_path, pom + std::string(kMaxDocumentSize + 1 - pom.size(), ' '));
       },
       "DownloadFile: Couldn't write downloaded data to the target file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    HttpServer bad;
    c.Misbehave(bad);
    bad.Start();
    TempDir cache;
    const std::string bad_url = bad.url() + "/";
    const std::string cached = cache.path() + pom_path;

    // Alone, the bad repository fails the download and leaves nothing in the cache.
    auto alone = Make(std::vector<JavaRepository>{Repo("bad", bad_url)}, cache.path());
    Result<MavenDownload> got =
        alone->DownloadArtifactDescriptor(Coords("org.hollowmere", "hollow-log", "1.7.5"));
    ASSERT_FALSE(got.ok());
    std::string want = c.Error;
    if (size_t at = want.find("@URL@"); at != std::string::npos) {
      want.replace(at, 5, bad.url() + pom_path);
    }
    EXPECT_NE(got.error().Text().find(bad_url + " => " + want), std::string::npos)
        << got.error().Text();
    EXPECT_FALSE(fs::exists(cached));
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(cache.path())) {
      if (e.is_regular_file()) left.push_back(e.path().string());
    }
    EXPECT_TRUE(left.empty()) << left.front();

    // With a healthy repository after it, the POM is fetched from there.
    auto both = Make(std::vector<JavaRepository>{Repo("bad", bad_url), Repo("good", RepoUrl())},
                     cache.path());
    got = both->DownloadArtifactDescriptor(Coords("org.hollowmere", "hollow-log", "1.7.5"));
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->Source, "REMOTE");
    EXPECT_EQ(tw::testing::ReadFile(cached), pom);
    bad.Stop();
  }
}

TEST_F(RepositoryServerTest, APomAtTheSizeLimitIsCached) {
  const std::string pom_path = "/org/hollowmere/hollow-log/1.7.5/hollow-log-1.7.5.pom";
  const std::string pom = tw::testing::ReadFile(kFixtureRepo + pom_path);
  server_.SetContent(pom_path, pom + std::string(kMaxDocumentSize - pom.size(), ' '));
  auto access = Make(std::vector<JavaRepository>{Repo("fixture", RepoUrl())}, cache_.path());
  Result<MavenDownload> got =
      access->DownloadArtifactDescriptor(Coords("org.hollowmere", "hollow-log", "1.7.5"));
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(fs::file_size(got->Path), kMaxDocumentSize);
}

TEST_F(RepositoryServerTest, StaleTemporaryDownloadsAreRemoved) {
  const std::string dir = cache_.path() + "/org/hollowmere/hollow-log/1.7.5";
  const std::string stale =
      cache_.WriteFile("org/hollowmere/hollow-log/1.7.5/hollow-log-1.7.5.pom.tw-download-123", "x");
  const std::string recent =
      cache_.WriteFile("org/hollowmere/hollow-log/1.7.5/hollow-log-1.7.5.jar.tw-download-456", "x");
  const std::string other = cache_.WriteFile("org/hollowmere/hollow-log/1.7.5/notes.txt", "x");
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(stale, old_time);
  fs::last_write_time(other, old_time);
  auto access = Make(std::vector<JavaRepository>{Repo("fixture", RepoUrl())}, cache_.path());
  Result<MavenDownload> got =
      access->DownloadArtifactDescriptor(Coords("org.hollowmere", "hollow-log", "1.7.5"));
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(RepositoryServerTest, FileRepositoryMetadataIsReadInPlace) {
  JavaCoordinates log = Coords("org.hollowmere", "hollow-log", "");
  auto access = Make(std::vector<JavaRepository>{Repo("files", "file://" + kFixtureRepo + "/")},
                     cache_.path());
  Result<MavenDownload> got = access->DownloadArtifactMetadata(&log);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Source, "FILE");
  EXPECT_EQ(got->Path, kFixtureRepo + "/org/hollowmere/hollow-log/maven-metadata.xml");
}

TEST(RepositoryAccessTest, FindLocally) {
  TempDir dir;
  const std::string file = dir.WriteFile("a.jar", "x");
  EXPECT_TRUE(FindLocally(nullptr, file).ok());
  EXPECT_EQ(FindLocally(nullptr, "").error().Text(), "FindLocally: artifact path is empty");
  EXPECT_EQ(FindLocally(nullptr, dir.path() + "/b.jar").error().Text(),
            "FindLocally: Artifact \"" + dir.path() + "/b.jar\" does not exist");
  EXPECT_EQ(FindLocally(nullptr, dir.path()).error().Text(),
            "FindLocally: Artifact path is not a regular file: \"" + dir.path() + "\"");
}

TEST(RepositoryAccessTest, RepositoryUrlsWithCredentialsAreNotShownInErrors) {
  TempDir cache;
  auto recorder = std::make_shared<RecordingDownloader>();
  auto access =
      Make(std::vector<JavaRepository>{Repo("private", "https://me:hunter2@repo.example/m/")},
           cache.path(), recorder);
  JavaDependency dep = Dep("org.x", "lib", "1");
  Result<MavenDownload> got = access->DownloadMavenDependency(dep);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text().find("hunter2"), std::string::npos) << got.error().Text();
  // The request itself still carries them.
  ASSERT_EQ(recorder->Calls.size(), 1u);
  EXPECT_EQ(recorder->Calls[0].Url, "https://me:hunter2@repo.example/m/org/x/lib/1/lib-1.jar");
  // The server key, which appears in messages, does not.
  EXPECT_EQ(recorder->Calls[0].ServerKey, "https://me:xxxxx@repo.example/m/");
}

}  // namespace
}  // namespace tw::maven

namespace tw::maven {
namespace {

// What a repository did not have is remembered in `<file>.lastUpdated`, as Maven records it,
// and asked again only when the repository's update policy allows; the run's clock decides.
class AbsenceMemoryTest : public ::testing::Test {
 protected:
  AbsenceMemoryTest() {
    server_.Start();
    clock_.Time->UnixSeconds = 1800000000;  // 2027-01-15 08:00:00 UTC
    updates_.Clock = &clock_;
  }

  // One run's lookup of the missing jar through a fresh access (each run has its own), with
  // the repository's release policy `policy`; returns the requests the server saw for it.
  size_t Lookup(const std::string& policy, const std::vector<MavenRepositoryMirror>& mirrors = {}) {
    JavaRepository repository = Repo("central", server_.url() + "/");
    repository.Releases.UpdatePolicy = policy;
    auto made = NewRepositoryAccess(
        net::NewDownloader(tw::testing::CurlHttp(), net::NewDownloaderConnectionInfo(), 3),
        std::vector<JavaRepository>{repository}, mirrors, {}, cache_.path(), {}, nullptr,
        &updates_);
    JavaDependency missing = Dep("org.gone", "gone", "1.0");
    const size_t before = server_.CountRequests(kJar);
    EXPECT_FALSE(made->DownloadMavenDependency(missing).ok());
    return server_.CountRequests(kJar) - before;
  }

  void Advance(int64_t seconds) { clock_.Time->UnixSeconds += seconds; }
  std::string Record() const {
    return tw::testing::ReadFile(cache_.path() + "/org/gone/gone/1.0/gone-1.0.jar.lastUpdated");
  }

  static constexpr char kJar[] = "/org/gone/gone/1.0/gone-1.0.jar";
  HttpServer server_;
  TempDir cache_;
  tw::testing::FakeEnvironment clock_;
  UpdateCheck updates_;
};

TEST_F(AbsenceMemoryTest, RecordIsMavensAndKeepsOtherRepositories) {
  const std::string record = cache_.path() + "/org/gone/gone/1.0/gone-1.0.jar.lastUpdated";
  tw::testing::TempDir other;
  fs::create_directories(cache_.path() + "/org/gone/gone/1.0");
  // What Maven wrote for another repository stays.
  {
    std::FILE* f = std::fopen(record.c_str(), "w");
    std::fputs(
        "#NOTE: written by Maven\nhttps\\://repo.example/m2/.lastUpdated=1700000000000\n"
        "https\\://repo.example/m2/.error=Could not transfer\n",
        f);
    std::fclose(f);
  }
  EXPECT_EQ(Lookup(""), 1u);
  const std::string port = std::to_string(server_.port());
  EXPECT_EQ(Record(),
            "#NOTE: This is a Maven Resolver internal implementation file, its format can be "
            "changed without prior notice.\n"
            "#Fri Jan 15 08:00:00 UTC 2027\n"
            "http\\://127.0.0.1\\:" +
                port +
                "/.error=\n"
                "http\\://127.0.0.1\\:" +
                port +
                "/.lastUpdated=1800000000000\n"
                "https\\://repo.example/m2/.error=Could not transfer\n"
                "https\\://repo.example/m2/.lastUpdated=1700000000000\n");
  std::map<std::string, std::string> parsed = ParseJavaProperties(Record());
  EXPECT_EQ(parsed["http://127.0.0.1:" + port + "/.lastUpdated"], "1800000000000");
  // Nothing else is left beside the file.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(cache_.path() + "/org/gone/gone/1.0")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"gone-1.0.jar.lastUpdated"});
}

struct PolicyCase {
  std::string Name;
  std::string Policy;
  int64_t LaterSeconds;  // how long after the first lookup the second one is made
  size_t AskedAgain;
};

void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.Name; }

class UpdatePolicyTest : public AbsenceMemoryTest,
                         public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(UpdatePolicyTest, SecondLookupAsksOnlyWhenThePolicyAllows) {
  const PolicyCase& c = GetParam();
  EXPECT_EQ(Lookup(c.Policy), 1u);
  EXPECT_EQ(Lookup(c.Policy), c.Policy == "always" ? 1u : 0u);
  Advance(c.LaterSeconds);
  EXPECT_EQ(Lookup(c.Policy), c.AskedAgain);
}

INSTANTIATE_TEST_SUITE_P(Policies, UpdatePolicyTest,
                         ::testing::Values(PolicyCase{"DailySameDay", "", 15 * 3600, 0},
                                           PolicyCase{"DailyNextDay", "daily", 16 * 3600 + 1, 1},
                                           PolicyCase{"IntervalNotYet", "interval:60", 59 * 60, 0},
                                           PolicyCase{"IntervalPassed", "interval:60", 61 * 60, 1},
                                           PolicyCase{"Never", "never", 400 * 86400, 0},
                                           PolicyCase{"Always", "always", 1, 1},
                                           PolicyCase{"UnknownIsDaily", "hourly", 3600, 0}),
                         [](const auto& info) { return info.param.Name; });

TEST_F(AbsenceMemoryTest, MirrorPolicyAndForcedLookups) {
  // The mirror's own policy stands for the repository's.
  MavenRepositoryMirror mirror = Mirror("m", server_.url() + "/", "*");
  mirror.Releases.UpdatePolicy = "interval:5";
  EXPECT_EQ(Lookup("never", {mirror}), 1u);
  Advance(6 * 60);
  EXPECT_EQ(Lookup("never", {mirror}), 1u);
  // A forced run asks again at once, as mvn -U does.
  updates_.ForceUpdate = true;
  EXPECT_EQ(Lookup("never", {mirror}), 1u);
  tw::testing::FakeEnvironment env;
  env.Vars[kForceUpdateVariable] = "1";
  EXPECT_TRUE(UpdateCheck::FromEnvironment(env).ForceUpdate);
  env.Vars[kForceUpdateVariable] = "0";
  EXPECT_FALSE(UpdateCheck::FromEnvironment(env).ForceUpdate);
}

TEST_F(AbsenceMemoryTest, FoundFileDropsTheRecordAndTransferErrorsAreAskedAgain) {
  EXPECT_EQ(Lookup(""), 1u);
  server_.SetContent(kJar, tw::testing::TinyZip());
  Advance(86400);
  JavaRepository repository = Repo("central", server_.url() + "/");
  auto made = NewRepositoryAccess(
      net::NewDownloader(tw::testing::CurlHttp(), net::NewDownloaderConnectionInfo(), 3),
      std::vector<JavaRepository>{repository}, {}, {}, cache_.path(), {}, nullptr, &updates_);
  JavaDependency found = Dep("org.gone", "gone", "1.0");
  ASSERT_TRUE(made->DownloadMavenDependency(found).ok());
  EXPECT_FALSE(fs::exists(cache_.path() + "/org/gone/gone/1.0/gone-1.0.jar.lastUpdated"));

  // A server error is not a "not found": nothing is recorded, the next run asks again.
  fs::remove_all(cache_.path() + "/org");
  server_.SetStatus(kJar, 500);
  EXPECT_EQ(Lookup(""), 1u);
  EXPECT_EQ(Lookup(""), 1u);
  EXPECT_FALSE(fs::exists(cache_.path() + "/org"));
}

TEST(UpdatePolicy, TextsAndDays) {
  EXPECT_EQ(UpdatePolicy::Parse("interval:90").Text(), "interval:90");
  EXPECT_EQ(UpdatePolicy::Parse(" always ").Text(), "always");
  EXPECT_EQ(UpdatePolicy::Parse("interval:x").Text(), "daily");
  // Daily goes by the local day: 23:30 and 00:30 the next day in UTC+2 are two days.
  TimeValue now;
  now.UtcOffsetSeconds = 7200;
  now.UnixSeconds = 1800000000 - 8 * 3600 + 22 * 3600 + 1800;  // 00:30 local, Jan 16
  const int64_t before_midnight_ms = (now.UnixSeconds - 3600) * 1000;
  EXPECT_TRUE(UpdateDue(UpdatePolicy::Parse("daily"), before_midnight_ms, now));
  EXPECT_FALSE(UpdateDue(UpdatePolicy::Parse("daily"), (now.UnixSeconds - 60) * 1000, now));
  JavaRepository repository;
  repository.Releases.UpdatePolicy = "never";
  repository.Snapshots.UpdatePolicy = "always";
  EXPECT_EQ(UpdatePolicyFor(repository, "1.0").Text(), "never");
  EXPECT_EQ(UpdatePolicyFor(repository, "1.0-SNAPSHOT").Text(), "always");
}

}  // namespace
}  // namespace tw::maven

namespace tw::maven {
namespace {

struct ChecksumCase {
  std::string Name;
  std::string Policy;     // the repository's checksumPolicy
  std::string Published;  // the .sha1 the repository serves ("" none; "right" the file's own)
  bool Kept;              // the jar is placed in the cache
  bool Warned;            // a WARN names the file
};

void PrintTo(const ChecksumCase& c, std::ostream* os) { *os << c.Name; }

class ChecksumPolicyTest : public ::testing::TestWithParam<ChecksumCase> {
 protected:
  void SetUp() override { server_.Start(); }
  HttpServer server_;
  TempDir cache_;
};

TEST_P(ChecksumPolicyTest, ChecksumIsComparedUnderThePolicy) {
  const ChecksumCase& c = GetParam();
  const std::string jar_path = "/org/sum/lib/1.0/lib-1.0.jar";
  const std::string jar = tw::testing::TinyZip("the jar");
  server_.SetContent(jar_path, jar);
  TempDir scratch;
  const std::string local = scratch.WriteFile("lib.jar", jar);
  const std::string digest = *net::FileDigestHex(local, "sha1");
  if (c.Published == "right") {
    server_.SetContent(jar_path + ".sha1", digest + "  lib-1.0.jar\n");
  } else if (!c.Published.empty()) {
    server_.SetContent(jar_path + ".sha1", c.Published);
  }
  JavaRepository repository = Repo("sums", server_.url() + "/");
  repository.Releases.ChecksumPolicy = c.Policy;
  auto access = NewRepositoryAccess(
      net::NewDownloader(tw::testing::CurlHttp(), net::NewDownloaderConnectionInfo(), 3),
      std::vector<JavaRepository>{repository}, {}, {}, cache_.path(), {}, nullptr);
  ::tw::testing::LogCapture logs;
  JavaDependency dep = Dep("org.sum", "lib", "1.0");
  Result<MavenDownload> got = access->DownloadMavenDependency(dep);
  const std::string log = logs.Finish();
  EXPECT_EQ(got.ok(), c.Kept) << (got.ok() ? "" : got.error().Text());
  EXPECT_EQ(fs::exists(cache_.path() + jar_path), c.Kept);
  const std::string warning = "[WARN] Checksum validation failed for \"" + server_.url() +
                              jar_path + "\": the repository's sha1 is ";
  EXPECT_EQ(log.find(warning) != std::string::npos, c.Warned) << log;
  if (!c.Kept) {
    EXPECT_NE(got.error().Text().find("checksum validation failed"), std::string::npos)
        << got.error().Text();
  }
  // Under ignore no checksum is asked for.
  EXPECT_EQ(server_.CountRequests(jar_path + ".sha1"), c.Policy == "ignore" ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Policies, ChecksumPolicyTest,
    ::testing::Values(ChecksumCase{"RightUnderFail", "fail", "right", true, false},
                      ChecksumCase{"WrongUnderFail", "fail",
                                   "0000000000000000000000000000000000000000", false, false},
                      ChecksumCase{"NoneUnderFail", "fail", "", false, false},
                      ChecksumCase{"WrongUnderWarn", "", "0000000000000000000000000000000000000000",
                                   true, true},
                      ChecksumCase{"NoneUnderWarn", "warn", "", true, false},
                      ChecksumCase{"WrongIgnored", "ignore",
                                   "0000000000000000000000000000000000000000", true, false}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tw::maven
