#include "nuget/remote_package_source.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "net/net_test_util.h"
#include "nuget/nuget_test_util.h"
#include "nuget/package_archive.h"
#include "support/fake_environment.h"
#include "support/nuget_feed.h"
#include "support/temp_dir.h"

namespace tw::nuget {
namespace {

using tw::nuget::testing::MakeDownloader;
using tw::nuget::testing::Tree;
using tw::nuget::testing::V;
using tw::nuget::testing::VersionTexts;
using tw::testing::BuildNupkg;
using tw::testing::BuildZip;
using tw::testing::NugetFeed;
using tw::testing::ReadFile;
using tw::testing::TempDir;

using Texts = std::vector<std::string>;
using Pages = NugetFeed::Pages;

class RemoteSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    feed_.AddPackage("Newtonsoft.Json", "12.0.3",
                     BuildNupkg("Newtonsoft.Json", "12.0.3", {"net45"}));
    feed_.AddPackage("Newtonsoft.Json", "13.0.1",
                     BuildNupkg("Newtonsoft.Json", "13.0.1", {"net45", "netstandard2.0"},
                                {{"lib\\net45\\Newtonsoft.Json.xml", "<doc/>"}}));
    feed_.AddPackage("Newtonsoft.Json", "9.0.1-Beta1",
                     BuildNupkg("Newtonsoft.Json", "9.0.1-Beta1", {"net40"}));
    feed_.Start();
  }

  std::shared_ptr<NugetPackagesSourceRemote> Make(const std::string& url) {
    auto source = NewNugetPackagesSourceRemote(env_, cache(), url, downloader_);
    EXPECT_TRUE(source.ok()) << source.error().Text();
    return source.ok() ? *source : nullptr;
  }
  Error MakeError(const std::string& url) {
    auto source = NewNugetPackagesSourceRemote(env_, cache(), url, downloader_);
    EXPECT_FALSE(source.ok());
    return source.ok() ? Error("made") : source.error();
  }
  std::string cache() const { return dir_.Sub("packages"); }
  // Requests to both servers, as "feed <path>" and "archives <path>".
  Texts Requests() {
    Texts out;
    for (const auto& r : feed_.server().Requests()) out.push_back("feed " + r.Path);
    for (const auto& r : feed_.archives().Requests()) out.push_back("archives " + r.Path);
    return out;
  }
  void ClearRequests() {
    feed_.server().ClearRequests();
    feed_.archives().ClearRequests();
  }

  TempDir dir_{"tw-remote-"};
  tw::testing::FakeEnvironment env_;
  std::shared_ptr<net::Downloader> downloader_ = MakeDownloader();
  NugetFeed feed_;
};

TEST_F(RemoteSourceTest, ServiceIndexChoosesTheResource) {
  const std::string flat = feed_.FlatContainerUrl();
  const std::string reg = feed_.RegistrationsUrl();
  struct Case {
    std::vector<std::pair<std::string, std::string>> Resources;
    int Protocol;  // -1: error
    std::string Base;
  };
  const std::vector<Case> cases = {
      {{{"PackageBaseAddress/3.0.0", flat}, {"RegistrationsBaseUrl/3.6.0", reg}}, 0, flat},
      {{{"RegistrationsBaseUrl/3.6.0", reg}}, -1, ""},
      {{{"RegistrationsBaseUrl/3.4.0", reg + "a"}, {"RegistrationsBaseUrl/3.0.0-rc", reg + "b"}},
       2,
       reg + "a/"},
      {{{"RegistrationsBaseUrl", reg}}, 1, reg},
      {{{"PackageBaseAddress/3.0.0", flat + "first/"}, {"PackageBaseAddress", flat + "last"}},
       0,
       flat + "last/"},
      {{{"PackageBaseAddress/3.0.0", ""}, {"RegistrationsBaseUrl/3.0.0-beta", reg}}, 1, reg},
      {{{"PackageBaseAddress/4.0.0", flat}, {"SearchQueryService", flat}}, -1, ""},
  };
  for (const Case& c : cases) {
    feed_.SetResources(c.Resources);
    feed_.Publish();
    auto source = NewNugetPackagesSourceRemote(env_, cache(), feed_.ServiceIndexUrl(), downloader_);
    if (c.Protocol < 0) {
      ASSERT_FALSE(source.ok());
      EXPECT_EQ(source.error().Text(),
                "NewNugetPackagesSourceRemote: Missing package base address and registrations "
                "base URL in index");
      continue;
    }
    ASSERT_TRUE(source.ok()) << source.error().Text();
    EXPECT_EQ((*source)->Protocol, c.Protocol);
    EXPECT_EQ((*source)->String(), c.Base);
    EXPECT_FALSE((*source)->IsLocal());
  }
}

TEST_F(RemoteSourceTest, FeedUrlsThatAreNotServiceIndexes) {
  auto flat = Make(feed_.FlatContainerUrl());
  EXPECT_EQ(flat->Protocol, 0);
  auto bare = Make(feed_.server().url());
  EXPECT_EQ(bare->Protocol, 0);
  EXPECT_EQ(bare->String(), feed_.server().url());
  EXPECT_TRUE(Requests().empty());

  struct Case {
    std::string Url;
    std::string Error;
  };
  const std::vector<Case> cases = {
      {"ftp://host/v3/index.json",
       "NewNugetPackagesSourceRemote: Remote source must use http or https"},
      {"relative/index.json", "NewNugetPackagesSourceRemote: Remote source must use http or https"},
      {"http://host:port/x",
       "NewNugetPackagesSourceRemote: parse \"http://host:port/x\": invalid "
       "URL at position 16"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeError(c.Url).Text(), c.Error);

  feed_.SetResources({{"PackageBaseAddress/3.0.0", "file:///srv/feed"}});
  feed_.Publish();
  EXPECT_EQ(MakeError(feed_.ServiceIndexUrl()).Text(),
            "NewNugetPackagesSourceRemote: Invalid package base address in index");
  feed_.SetResources({{"RegistrationsBaseUrl/3.4.0", "ftp://x/"}});
  feed_.Publish();
  EXPECT_EQ(MakeError(feed_.ServiceIndexUrl()).Text(),
            "NewNugetPackagesSourceRemote: Invalid registrations base URL in index");

  feed_.server().SetStatus("/v3/index.json", 404);
  EXPECT_EQ(MakeError(feed_.ServiceIndexUrl()).Text(),
            "NewNugetPackagesSourceRemote: getHttpJson: Download: Non-Success http code (404) "
            "received");
  // The 404 holds for the rest of the run: the changed feed is seen by the next run.
  EXPECT_EQ(MakeError(feed_.ServiceIndexUrl()).Text(),
            "NewNugetPackagesSourceRemote: getHttpJson: Download: Non-Success http code (404) "
            "received");
  downloader_ = MakeDownloader();
  feed_.server().SetContent("/v3/index.json", "{\"resources\": [");
  EXPECT_EQ(MakeError(feed_.ServiceIndexUrl()).Text(),
            "NewNugetPackagesSourceRemote: getHttpJson: invalid JSON at byte 16");
}

TEST_F(RemoteSourceTest, FlatContainerListsAndDownloads) {
  auto source = Make(feed_.ServiceIndexUrl());
  auto versions = source->GetAvailableVersions("Newtonsoft.JSON");
  ASSERT_TRUE(versions.ok()) << versions.error().Text();
  EXPECT_EQ(VersionTexts(*versions), (Texts{"9.0.1-Beta1", "12.0.3", "13.0.1"}));

  auto unknown = source->GetAvailableVersions("Unknown.Package");
  ASSERT_TRUE(unknown.ok()) << unknown.error().Text();
  EXPECT_TRUE(unknown->empty());

  ClearRequests();
  auto folder = source->GetDependencyDir("Newtonsoft.Json", (*versions)[2]);
  ASSERT_TRUE(folder.ok()) << folder.error().Text();
  EXPECT_EQ(*folder, cache() + "/newtonsoft.json/13.0.1");
  EXPECT_EQ(Requests(),
            (Texts{"feed /v3-flatcontainer/newtonsoft.json/13.0.1/newtonsoft.json.13.0.1.nupkg"}));
  EXPECT_EQ(Tree(*folder),
            (Texts{".nupkg.metadata", "lib/", "lib/net45/", "lib/net45/Newtonsoft.Json.dll",
                   "lib/net45/Newtonsoft.Json.xml", "lib/netstandard2.0/",
                   "lib/netstandard2.0/Newtonsoft.Json.dll", "newtonsoft.json.13.0.1.nupkg",
                   "newtonsoft.json.13.0.1.nupkg.sha512", "newtonsoft.json.nuspec"}));
  const std::string sha512 = ReadFile(*folder + "/newtonsoft.json.13.0.1.nupkg.sha512");
  EXPECT_EQ(sha512.size(), 88u);
  // As NuGet writes it: the archive's hash and the feed it came from.
  EXPECT_EQ(ReadFile(*folder + "/.nupkg.metadata"), "{\n  \"version\": 2,\n  \"contentHash\": \"" +
                                                        sha512 + "\",\n  \"source\": \"" +
                                                        feed_.ServiceIndexUrl() + "\"\n}");
  Result<std::string> named = ReadPackageSource(*folder);
  ASSERT_TRUE(named.ok()) << named.error().Text();
  EXPECT_EQ(*named, feed_.ServiceIndexUrl());

  // The prerelease label is lower-cased in the request and the folder.
  auto beta = source->GetDependencyDir("Newtonsoft.Json", (*versions)[0]);
  ASSERT_TRUE(beta.ok()) << beta.error().Text();
  EXPECT_EQ(*beta, cache() + "/newtonsoft.json/9.0.1-beta1");

  // A folder that exists is returned without network access, even when it is empty.
  std::filesystem::create_directories(cache() + "/newtonsoft.json/12.0.3");
  ClearRequests();
  auto present = source->GetDependencyDir("Newtonsoft.Json", V("12.0.3"));
  ASSERT_TRUE(present.ok());
  EXPECT_TRUE(Requests().empty());
}

TEST_F(RemoteSourceTest, ListingFailures) {
  auto source = Make(feed_.ServiceIndexUrl());
  feed_.server().SetContent(NugetFeed::FlatIndexPath("bad"),
                            R"({"versions": ["1.0.0", "not.a.version!"]})");
  auto bad = source->GetAvailableVersions("Bad");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(),
            "NugetPackagesSourceRemote.GetAvailableVersions: "
            "NugetPackagesSourceRemote.GetAvailableVersions: Invalid format for version string: "
            "\"not.a.version!\"");

  feed_.server().SetStatus(NugetFeed::FlatIndexPath("broken"), 500);
  auto broken = source->GetAvailableVersions("Broken");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().Text(),
            "NugetPackagesSourceRemote.GetAvailableVersions: "
            "NugetPackagesSourceRemote.getAvailableVersionsPBA: getHttpJson: Download: "
            "Non-Success http code (500) received");
  EXPECT_FALSE(IsNotFound(broken.error()));

  // JSON keys are matched without regard to case.
  feed_.server().SetContent(NugetFeed::FlatIndexPath("cased"), R"({"Versions": ["2.0.0"]})");
  auto cased = source->GetAvailableVersions("cased");
  ASSERT_TRUE(cased.ok());
  EXPECT_EQ(VersionTexts(*cased), Texts{"2.0.0"});

  feed_.server().SetContent(NugetFeed::FlatIndexPath("typed"), R"({"versions": "1.0.0"})");
  auto typed = source->GetAvailableVersions("typed");
  ASSERT_FALSE(typed.ok());
  EXPECT_EQ(typed.error().Text(),
            "NugetPackagesSourceRemote.GetAvailableVersions: "
            "NugetPackagesSourceRemote.getAvailableVersionsPBA: getHttpJson: json: cannot "
            "unmarshal string into field versions of type list");
}

TEST_F(RemoteSourceTest, RegistrationPagesInEveryShape) {
  for (Pages pages : {Pages::kInline, Pages::kLinked, Pages::kLinkedWrapped}) {
    SCOPED_TRACE(static_cast<int>(pages));
    TempDir cache_dir("tw-remote-cache-");
    feed_.SetResources({{"RegistrationsBaseUrl/3.4.0", feed_.RegistrationsUrl()}});
    feed_.SetPages(pages);
    feed_.SetPageSize(2);
    feed_.Publish();
    auto made =
        NewNugetPackagesSourceRemote(env_, cache_dir.path(), feed_.ServiceIndexUrl(), downloader_);
    ASSERT_TRUE(made.ok()) << made.error().Text();
    auto source = *made;
    ClearRequests();
    auto versions = source->GetAvailableVersions("newtonsoft.json");
    ASSERT_TRUE(versions.ok()) << versions.error().Text();
    EXPECT_EQ(VersionTexts(*versions), (Texts{"9.0.1-Beta1", "12.0.3", "13.0.1"}));
    Texts expected = {"feed /v3/registration/newtonsoft.json/index.json"};
    if (pages != Pages::kInline) {
      expected.push_back("feed /v3/registration/newtonsoft.json/page0.json");
      expected.push_back("feed /v3/registration/newtonsoft.json/page1.json");
    }
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(source->PackageContentUrl["newtonsoft.json"]["9.0.1-beta1"],
              feed_.archives().url() + "/packages/newtonsoft.json.9.0.1-beta1.nupkg");

    // The archive comes from the listed packageContent URL, on the other server.
    ClearRequests();
    auto folder = source->GetDependencyDir("Newtonsoft.Json", V("13.0.1"));
    ASSERT_TRUE(folder.ok()) << folder.error().Text();
    EXPECT_EQ(Requests(), (Texts{"archives /packages/newtonsoft.json.13.0.1.nupkg"}));
    EXPECT_TRUE(std::filesystem::exists(*folder + "/newtonsoft.json.nuspec"));

    auto unknown = source->GetAvailableVersions("Unknown");
    ASSERT_TRUE(unknown.ok());
    EXPECT_TRUE(unknown->empty());

    // Another source of the same run (another project's) is given the feed's 404 again without
    // a request, and makes the same of it.
    ClearRequests();
    auto other =
        NewNugetPackagesSourceRemote(env_, cache_dir.path(), feed_.ServiceIndexUrl(), downloader_);
    ASSERT_TRUE(other.ok()) << other.error().Text();
    auto again = (*other)->GetAvailableVersions("Unknown");
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->empty());
    EXPECT_EQ(Requests(), (Texts{"feed /v3/index.json"}));
  }
}

TEST_F(RemoteSourceTest, RegistrationPageFailures) {
  feed_.SetResources({{"RegistrationsBaseUrl/3.0.0-rc", feed_.RegistrationsUrl()}});
  feed_.SetPages(Pages::kLinked);
  feed_.Publish();
  auto source = Make(feed_.ServiceIndexUrl());
  ASSERT_TRUE(source);
  const std::string page = NugetFeed::RegistrationPagePath("newtonsoft.json", 0);

  feed_.server().SetContent(page, R"({"items": [{"items": []}, {"items": []}]})");
  auto count = source->GetAvailableVersions("Newtonsoft.Json");
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error().Text(),
            "NugetPackagesSourceRemote.GetAvailableVersions: NugetPackagesSourceRemote."
            "GetAvailableVersions: incorrect registration page count 2 for package "
            "Newtonsoft.Json");

  feed_.server().SetStatus(page, 404);
  auto missing = source->GetAvailableVersions("Newtonsoft.Json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(),
            "NugetPackagesSourceRemote.GetAvailableVersions: NugetPackagesSourceRemote."
            "GetAvailableVersions: fetching registration page: getHttpJson: Download: "
            "Non-Success http code (404) received");

  // The 404 holds for the rest of the run: the changed page is seen by the next run.
  downloader_ = MakeDownloader();
  source = Make(feed_.ServiceIndexUrl());
  ASSERT_TRUE(source);
  feed_.server().SetContent(
      page, R"({"lower": "1.0.0", "items": [{"catalogEntry": {"version": "1.0.0.0.0"}}]})");
  auto bad = source->GetAvailableVersions("Newtonsoft.Json");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(),
            "NugetPackagesSourceRemote.GetAvailableVersions: NugetPackagesSourceRemote."
            "GetAvailableVersions: Invalid format for version string: \"1.0.0.0.0\"");

  auto unlisted = source->GetDependencyDir("Newtonsoft.Json", V("1.2.3"));
  ASSERT_FALSE(unlisted.ok());
  EXPECT_EQ(unlisted.error().Text(),
            "NugetPackagesSourceRemote.GetDependencyDir: "
            "NugetPackagesSourceRemote.GetAvailableVersions: Invalid format for version string: "
            "\"1.0.0.0.0\"");

  feed_.Publish();
  auto absent = source->GetDependencyDir("Newtonsoft.Json", V("1.2.3"));
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().Text(),
            "NugetPackagesSourceRemote.GetDependencyDir: unable to locate package "
            "Newtonsoft.Json version 1.2.3");
}

TEST_F(RemoteSourceTest, LearnedArchiveUrlsAreBoundedToTenIds) {
  for (int i = 0; i < 11; ++i) {
    const std::string id = "Pkg" + std::to_string(i);
    feed_.AddPackage(id, "1.0.0", BuildNupkg(id, "1.0.0", {"net45"}));
  }
  feed_.SetResources({{"RegistrationsBaseUrl/3.0.0-rc", feed_.RegistrationsUrl()}});
  feed_.Publish();
  auto source = Make(feed_.ServiceIndexUrl());
  for (int i = 0; i < 11; ++i) {
    auto listed = source->GetAvailableVersions("Pkg" + std::to_string(i));
    ASSERT_TRUE(listed.ok());
    EXPECT_LE(source->PackageContentUrl.size(), NugetPackagesSourceRemote::kMaxLearnedIds);
  }
  EXPECT_EQ(source->PackageContentUrl.size(), 10u);
  EXPECT_EQ(source->PackageContentUrl.count("pkg0"), 0u);

  // A dropped id is listed again before its archive is fetched; a kept one is not.
  ClearRequests();
  ASSERT_TRUE(source->GetDependencyDir("Pkg5", V("1.0.0")).ok());
  ASSERT_TRUE(source->GetDependencyDir("Pkg0", V("1.0.0")).ok());
  EXPECT_EQ(Requests(),
            (Texts{"feed /v3/registration/pkg0/index.json", "archives /packages/pkg5.1.0.0.nupkg",
                   "archives /packages/pkg0.1.0.0.nupkg"}));
  EXPECT_EQ(source->PackageContentUrl.size(), 10u);
}

struct FaultCase {
  std::string Name;
  std::function<void(tw::testing::HttpServer&, const std::string& path)> Inject;
  std::string Error;  // after "NugetPackagesSourceRemote.GetDependencyDir: downloadNugetPackage: "
};

TEST_F(RemoteSourceTest, FailedDownloadsLeaveNothingBehind) {
  const std::string path = NugetFeed::FlatArchivePath("newtonsoft.json", "13.0.1");
  const std::string url = feed_.server().url() + path;
  const std::vector<FaultCase> cases = {
      {"500", [](auto& s, auto& p) { s.SetStatus(p, 500); },
       "Download: Non-Success http code (500) received"},
      {"404", [](auto& s, auto& p) { s.SetStatus(p, 404); },
       "Download: Non-Success http code (404) received"},
      {"drop", [](auto& s, auto& p) { s.SetDrop(p); },
       "Download: Couldn't download file \"" + url + "\": Get \"" + url +
           "\": Empty reply from server"},
      {"short", [](auto& s, auto& p) { s.SetShortBody(p, "PK\x03\x04", 1000); }, ""},
      {"not a zip", [](auto& s, auto& p) { s.SetContent(p, "garbage"); }, ""},
      {"hostile",
       [](auto& s, auto& p) {
         s.SetContent(p, BuildZip({{"a.nuspec", "x"}, {"..\\..\\evil.dll", "x"}}));
       },
       "extractZipEntry: Illegal occurrence of \"..\" in zip entry name: ..\\..\\evil.dll"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.Name);
    feed_.server().ClearBehaviour(path);
    c.Inject(feed_.server(), path);
    // A fresh failure record per case, so that the count of server failures does not matter.
    auto source =
        NewNugetPackagesSourceRemote(env_, cache(), feed_.FlatContainerUrl(), MakeDownloader());
    ASSERT_TRUE(source.ok());
    auto folder = (*source)->GetDependencyDir("Newtonsoft.Json", V("13.0.1"));
    ASSERT_FALSE(folder.ok());
    const std::string prefix = "NugetPackagesSourceRemote.GetDependencyDir: downloadNugetPackage: ";
    if (!c.Error.empty()) {
      EXPECT_EQ(folder.error().Text(), prefix + c.Error);
    } else {
      EXPECT_EQ(folder.error().Text().rfind(prefix, 0), 0u) << folder.error().Text();
    }
    EXPECT_EQ(Tree(cache()), (Texts{"newtonsoft.json/"}));
  }
  feed_.Publish();
  auto source = Make(feed_.FlatContainerUrl());
  auto folder = source->GetDependencyDir("Newtonsoft.Json", V("13.0.1"));
  EXPECT_TRUE(folder.ok()) << folder.error().Text();
}

TEST_F(RemoteSourceTest, FailuresAreCountedPerHostAcrossSources) {
  auto info = net::NewDownloaderConnectionInfo();
  auto shared = MakeDownloader(info);
  feed_.server().SetStatus(NugetFeed::FlatIndexPath("a"), 503);
  auto first = NewNugetPackagesSourceRemote(env_, cache(), feed_.FlatContainerUrl(), shared);
  auto second = NewNugetPackagesSourceRemote(env_, cache(), feed_.FlatContainerUrl(), shared);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_FALSE((*first)->GetAvailableVersions("a").ok());
  EXPECT_FALSE((*first)->GetAvailableVersions("a").ok());
  // 404 does not count against the server.
  EXPECT_TRUE((*second)->GetAvailableVersions("unknown").ok());
  EXPECT_FALSE((*second)->GetAvailableVersions("a").ok());
  const std::string host = "127.0.0.1:" + std::to_string(feed_.server().port());
  EXPECT_EQ(info->ConnectionFailures[host].size(), 3u);
  feed_.server().ClearRequests();
  auto skipped = (*first)->GetAvailableVersions("newtonsoft.json");
  ASSERT_FALSE(skipped.ok());
  EXPECT_EQ(skipped.error().Text(),
            "NugetPackagesSourceRemote.GetAvailableVersions: "
            "NugetPackagesSourceRemote.getAvailableVersionsPBA: getHttpJson: Maximum connection "
            "failures exceeded, skipping server \"" +
                host + "\"");
  EXPECT_TRUE(feed_.server().Requests().empty());
}

TEST_F(RemoteSourceTest, AStalledServerFailsWithinTheTimeLimit) {
  // The source's downloader gets clients with the short limit, so neither request waits for the
  // real one.
  tw::net::testing::ShortTimeLimit limit(std::chrono::milliseconds(500));
  auto downloader = MakeDownloader(net::NewDownloaderConnectionInfo(), limit);
  feed_.server().SetStall(NugetFeed::FlatIndexPath("slow"));
  feed_.server().SetStallBody(NugetFeed::FlatArchivePath("newtonsoft.json", "13.0.1"), "PK", 5000);
  auto made = NewNugetPackagesSourceRemote(env_, cache(), feed_.FlatContainerUrl(), downloader);
  ASSERT_TRUE(made.ok()) << made.error().Text();
  auto source = *made;
  auto slow = source->GetAvailableVersions("slow");
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().Text().rfind("NugetPackagesSourceRemote.GetAvailableVersions: "
                                      "NugetPackagesSourceRemote.getAvailableVersionsPBA: "
                                      "getHttpJson: Download: Couldn't download file \"",
                                      0),
            0u)
      << slow.error().Text();
  auto stalled = source->GetDependencyDir("Newtonsoft.Json", V("13.0.1"));
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(Tree(cache()), (Texts{"newtonsoft.json/"}));
}

TEST_F(RemoteSourceTest, PasswordsInFeedUrlsAreMasked) {
  const std::string port = std::to_string(feed_.server().port());
  const std::string feed = "http://me:s3cret@127.0.0.1:" + port + "/v3-flatcontainer/";
  auto source = Make(feed);
  EXPECT_EQ(source->String(), "http://me:xxxxx@127.0.0.1:" + port + "/v3-flatcontainer/");
  EXPECT_EQ(source->BaseUrl.GoString(),
            "url.URL{Scheme:\"http\", User:\"me:xxxxx\", Host:\"127.0.0.1:" + port +
                "\", Path:\"/v3-flatcontainer/\", RawQuery:\"\", Fragment:\"\"}");
  auto versions = source->GetAvailableVersions("Newtonsoft.Json");
  ASSERT_TRUE(versions.ok()) << versions.error().Text();
  // The credentials reach the server as Basic authorization.
  auto requests = feed_.server().Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().Header("Authorization"), "Basic bWU6czNjcmV0");

  feed_.server().SetDrop(NugetFeed::FlatIndexPath("dropped"));
  auto dropped = source->GetAvailableVersions("dropped");
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error().Text().find("s3cret"), std::string::npos) << dropped.error().Text();
  EXPECT_NE(dropped.error().Text().find("me:xxxxx@"), std::string::npos);

  auto bad =
      NewNugetPackagesSourceRemote(env_, cache(), "http://me:s3cret@host:port/x", downloader_);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(),
            "NewNugetPackagesSourceRemote: parse \"http://me:xxxxx@host:port/x\": invalid URL at "
            "position 22");
}

}  // namespace
}  // namespace tw::nuget
