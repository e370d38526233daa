#include "net/parallel_fetcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "net/downloader.h"
#include "net/net_test_util.h"
#include "support/fake_environment.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "util/environment.h"

namespace tw::net {
namespace {

using tw::testing::HttpServer;
using tw::testing::ReadFile;
using tw::testing::TempDir;

namespace fs = std::filesystem;

template <class T>
std::string ErrorText(const Result<T>& outcome) {
  return outcome.ok() ? "" : outcome.error().Text();
}
// The body a download got: empty when it failed.
std::string BodyOf(const Result<std::string>& outcome) { return outcome.ok() ? *outcome : ""; }

const char kPom[] = "<project><artifactId>x</artifactId></project>";

// One fault of the server and what a download of the path gives.
struct FaultCase {
  std::string Name;
  std::function<void(HttpServer&)> Inject;
};

// What one download gave, in full.
struct Outcome {
  int Status = 0;
  std::string Error;
  bool Placed = false;
  std::string Content;
  std::vector<std::string> Failures;

  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << o.Status << " [" << o.Error << "] placed=" << o.Placed
      << " failures=" << o.Failures.size();
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.Name; }

class ParallelFetcherTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override { server_.Start(); }
  void TearDown() override { server_.Stop(); }

  // Downloads /item.pom as a document through a downloader of `http`, with `hint` first.
  Outcome Download(HttpClientFactory& http, bool hint, const std::string& target) {
    auto info = NewDownloaderConnectionInfo();
    auto downloader = NewDownloader(http, info, 3);
    const std::string url = server_.url() + "/item.pom";
    if (hint) {
      EXPECT_EQ(downloader->Prefetch(url, "repo", std::nullopt, nullptr), PrefetchStart::kQueued);
      // Nothing is counted before a download takes the answer.
      while (server_.CountRequests("/item.pom") == 0) http.Fetcher()->Progress();
      EXPECT_TRUE(info->ConnectionFailures.empty());
    }
    DocumentCheck check;
    check.MaxSize = 64;
    Status result = downloader->DownloadDocument(url, target, "repo", std::nullopt, check);
    std::string error = ErrorText(result);
    // The temporary file's name is random.
    if (size_t marker = error.find(kDownloadTempMarker); marker != std::string::npos) {
      size_t digits = marker + std::string(kDownloadTempMarker).size();
      size_t end = error.find_first_not_of("0123456789", digits);
      error.erase(digits, end == std::string::npos ? std::string::npos : end - digits);
    }
    Outcome outcome{HttpStatusOf(result), error, fs::exists(target), "",
                    info->ConnectionFailures["repo"]};
    if (outcome.Placed) outcome.Content = ReadFile(target);
    // A failed download removes the folder it made for the file.
    const fs::path folder = fs::path(target).parent_path();
    EXPECT_EQ(fs::exists(folder), outcome.Placed);
    for (const auto& entry : fs::directory_iterator(folder, fs::directory_options::none, ec_)) {
      EXPECT_EQ(entry.path().filename().string().find(kDownloadTempMarker), std::string::npos);
    }
    return outcome;
  }

  // The machine's environment without proxy variables.
  tw::testing::FakeEnvironment system_ = tw::testing::NoProxyEnvironment();
  std::error_code ec_;
  TempDir dir_{"tw-fetch-"};
  HttpServer server_;
};

TEST_P(ParallelFetcherTest, AnswerFetchedAheadGivesWhatADownloadGives) {
  GetParam().Inject(server_);
  CurlHttpClientFactory sequential(system_, false);
  const std::string target = dir_.Sub("cache/item.pom");
  Outcome expected = Download(sequential, false, target);
  fs::remove(target);
  CurlHttpClientFactory parallel(system_, true);
  EXPECT_EQ(Download(parallel, true, target), expected);
  fs::remove(target);
  EXPECT_EQ(Download(parallel, false, target), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ParallelFetcherTest,
    ::testing::Values(
        FaultCase{"Found", [](HttpServer& s) { s.SetContent("/item.pom", kPom); }},
        FaultCase{"Missing", [](HttpServer&) {}},
        FaultCase{"ServerError", [](HttpServer& s) { s.SetStatus("/item.pom", 500, "oops"); }},
        FaultCase{"ShortBody", [](HttpServer& s) { s.SetShortBody("/item.pom", "<project>", 40); }},
        FaultCase{"TooLarge",
                  [](HttpServer& s) { s.SetContent("/item.pom", std::string(100, 'x')); }},
        FaultCase{"Dropped", [](HttpServer& s) { s.SetDrop("/item.pom"); }},
        FaultCase{"Redirected",
                  [](HttpServer& s) {
                    s.SetRedirect("/item.pom", "/moved.pom");
                    s.SetContent("/moved.pom", kPom);
                  }}),
    [](const auto& info) { return info.param.Name; });

class FetcherRunTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.Start(); }
  void TearDown() override { server_.Stop(); }

  // The machine's environment without proxy variables.
  tw::testing::FakeEnvironment system_ = tw::testing::NoProxyEnvironment();
  std::error_code ec_;
  TempDir dir_{"tw-fetch-"};
  HttpServer server_;
};

TEST_F(FetcherRunTest, SkippedServerIsNotFetchedAhead) {
  CurlHttpClientFactory http(system_, true);
  auto info = NewDownloaderConnectionInfo();
  info->ConnectionFailures["repo"] = {"a", "b", "c"};
  auto downloader = NewDownloader(http, info, 3);
  EXPECT_EQ(downloader->Prefetch(server_.url() + "/a.pom", "repo", std::nullopt, nullptr),
            PrefetchStart::kSkipped);
  EXPECT_EQ(downloader->Prefetch(server_.url() + "/a.pom", "other", std::nullopt, nullptr),
            PrefetchStart::kQueued);
  EXPECT_EQ(downloader->Prefetch(server_.url() + "/a.pom", "other", std::nullopt, nullptr),
            PrefetchStart::kKnown);
  CurlHttpClientFactory sequential(system_, false);
  EXPECT_EQ(NewDownloader(sequential, info, 3)
                ->Prefetch(server_.url() + "/a.pom", "other", std::nullopt, nullptr),
            PrefetchStart::kUnsupported);
}

TEST_F(FetcherRunTest, HintsQueuedForAServerGivenUpMeanwhileAreNotFetched) {
  CurlHttpClientFactory http(system_, true);
  auto info = NewDownloaderConnectionInfo();
  auto downloader = NewDownloader(http, info, 3);
  server_.SetStatus("/s0", 500);
  // The answer to /s0 waits until the server is given up, so that /s1 and /s2 cannot be started
  // behind it before that, whatever the machine's load.
  server_.HoldAnswers("/s0");
  std::vector<std::string> told;
  // Few hints: the server is asked one file at a time, so /s1 and /s2 wait behind /s0.
  for (const std::string path : {"/s0", "/s1", "/s2"}) {
    server_.SetContent(path == "/s0" ? "/unused" : path, kPom);
    EXPECT_EQ(downloader->Prefetch(server_.url() + path, "repo", std::nullopt,
                                   [&told, path](bool found, std::string_view) {
                                     told.push_back(path + " " + std::to_string(found));
                                   }),
              PrefetchStart::kQueued);
  }
  // The run gives the server up meanwhile (its downloads failed three times).
  info->ConnectionFailures["repo"] = {"a", "b", "c"};
  server_.ReleaseAnswers("/s0");
  while (told.size() < 3) http.Fetcher()->Progress();
  EXPECT_EQ(told, (std::vector<std::string>{"/s0 0", "/s1 0", "/s2 0"}));
  EXPECT_EQ(server_.CountRequests("/s0"), 1u);
  EXPECT_EQ(server_.CountRequests("/s1"), 0u);
  EXPECT_EQ(server_.CountRequests("/s2"), 0u);
  // A download under another key for the same URL makes its own transfer.
  EXPECT_EQ(HttpStatusOf(downloader->DownloadData(server_.url() + "/s1", "", std::nullopt)), 200);
  EXPECT_EQ(server_.CountRequests("/s1"), 1u);
}

TEST_F(FetcherRunTest, FileTheServerHasNotGotIsNotFetchedAheadAgain) {
  CurlHttpClientFactory http(system_, true);
  auto info = NewDownloaderConnectionInfo();
  auto downloader = NewDownloader(http, info, 3);
  const std::string gone = server_.url() + "/gone.pom";
  EXPECT_EQ(HttpStatusOf(downloader->DownloadData(gone, "repo", std::nullopt)), 404);
  // Every downloader of the run knows the answer; the hint is not fetched.
  EXPECT_EQ(NewDownloader(http, info, 3)->Prefetch(gone, "repo", std::nullopt, nullptr),
            PrefetchStart::kNotHere);
  EXPECT_EQ(HttpStatusOf(downloader->DownloadData(gone, "repo", std::nullopt)), 404);
  EXPECT_EQ(server_.CountRequests("/gone.pom"), 1u);
  // A 404 fetched ahead is remembered once a download has taken it.
  const std::string also_gone = server_.url() + "/also-gone.pom";
  EXPECT_EQ(downloader->Prefetch(also_gone, "repo", std::nullopt, nullptr), PrefetchStart::kQueued);
  EXPECT_EQ(HttpStatusOf(downloader->DownloadData(also_gone, "repo", std::nullopt)), 404);
  EXPECT_EQ(HttpStatusOf(downloader->DownloadData(also_gone, "repo", std::nullopt)), 404);
  EXPECT_EQ(server_.CountRequests("/also-gone.pom"), 1u);
  EXPECT_TRUE(info->ConnectionFailures.empty());
}

TEST_F(FetcherRunTest, CompletionTellsWhetherTheFileWasFound) {
  server_.SetContent("/here.pom", kPom);
  CurlHttpClientFactory http(system_, true);
  auto downloader = NewDownloader(http, nullptr, 3);
  std::vector<std::string> told;
  for (const std::string path : {"/here.pom", "/gone.pom"}) {
    downloader->Prefetch(
        server_.url() + path, "", std::nullopt, [&told, path](bool found, std::string_view body) {
          told.push_back(path + " " + std::to_string(found) + " " + std::string(body));
        });
  }
  while (told.size() < 2) http.Fetcher()->Progress();
  EXPECT_EQ(told, (std::vector<std::string>{std::string("/here.pom 1 ") + kPom, "/gone.pom 0 "}));
}

TEST_F(FetcherRunTest, DownloadsOfARunShareOneConnection) {
  server_.SetContent("/x.pom", kPom);
  CurlHttpClientFactory http(system_, true);
  for (int i = 0; i < 3; ++i) {
    // A downloader per module, as the run makes them.
    auto downloader = NewDownloader(http, nullptr, 3);
    for (const std::string path : {"/x.pom", "/missing.pom"}) {
      Result<std::string> result = downloader->DownloadData(server_.url() + path, "", std::nullopt);
      EXPECT_EQ(HttpStatusOf(result), path == "/x.pom" ? 200 : 404);
    }
    // A few hints, fewer than make the fetcher open more connections.
    downloader->Prefetch(server_.url() + "/h" + std::to_string(i), "", std::nullopt, nullptr);
  }
  std::set<int> connections;
  for (const auto& request : server_.Requests()) connections.insert(request.Connection);
  EXPECT_EQ(connections, std::set<int>{1});
}

TEST_F(FetcherRunTest, HintsAreTakenOnceADownloadHasAsked) {
  server_.SetContent("/x.pom", kPom);
  CurlHttpClientFactory http(system_, true);
  auto downloader = NewDownloader(http, nullptr, 3);
  // Until the run's first download a run has found everything in its local cache.
  EXPECT_FALSE(downloader->CanPrefetch());
  EXPECT_EQ(HttpStatusOf(downloader->DownloadData(server_.url() + "/x.pom", "", std::nullopt)),
            200);
  EXPECT_TRUE(downloader->CanPrefetch());
  // The same for every downloader of the run.
  EXPECT_TRUE(NewDownloader(http, nullptr, 3)->CanPrefetch());
  CurlHttpClientFactory sequential(system_, false);
  auto one_at_a_time = NewDownloader(sequential, nullptr, 3);
  EXPECT_EQ(HttpStatusOf(one_at_a_time->DownloadData(server_.url() + "/x.pom", "", std::nullopt)),
            200);
  EXPECT_FALSE(one_at_a_time->CanPrefetch());
}

TEST_F(FetcherRunTest, LaterHintsWaitForTheFirstOnes) {
  CurlHttpClientFactory http(system_, true);
  auto downloader = NewDownloader(http, nullptr, 3);
  std::vector<std::string> told;
  std::function<void(const std::string&, PrefetchOrder)> hint;
  hint = [&](const std::string& path, PrefetchOrder order) {
    server_.SetContent(path, kPom);
    downloader->Prefetch(
        server_.url() + path, "", std::nullopt,
        [&, path](bool, std::string_view) {
          told.push_back(path);
          if (path != "/a.jar") return;
          // Given while the fetcher runs its completions, these wait together for the server's
          // one transfer (few hints: one file at a time): the first ones go before the later
          // ones given before them.
          hint("/b.jar", PrefetchOrder::kLater);
          hint("/c.pom", PrefetchOrder::kFirst);
          hint("/d.jar", PrefetchOrder::kLater);
          hint("/e.pom", PrefetchOrder::kFirst);
        },
        order);
  };
  hint("/a.jar", PrefetchOrder::kLater);
  while (told.size() < 5) http.Fetcher()->Progress();
  std::vector<std::string> asked;
  for (const auto& request : server_.Requests()) asked.push_back(request.Path);
  const std::vector<std::string> want = {"/a.jar", "/c.pom", "/e.pom", "/b.jar", "/d.jar"};
  EXPECT_EQ(asked, want);
  EXPECT_EQ(told, want);
}

TEST_F(FetcherRunTest, ManyHintsAreFetchedInParallel) {
  CurlHttpClientFactory http(system_, true);
  auto downloader = NewDownloader(http, nullptr, 3);
  // The first file never comes: the others arrive on other connections meanwhile.
  server_.SetStall("/p0");
  const int hints = kHintsBeforeParallel + 8;
  for (int i = 0; i < hints; ++i) {
    if (i > 0) server_.SetContent("/p" + std::to_string(i), kPom);
    downloader->Prefetch(server_.url() + "/p" + std::to_string(i), "", std::nullopt, nullptr);
  }
  for (int i = 1; i < hints; ++i) {
    Result<std::string> result =
        downloader->DownloadData(server_.url() + "/p" + std::to_string(i), "", std::nullopt);
    EXPECT_EQ(BodyOf(result), kPom);
  }
  // The stalled request was sent first; the server may read it after the others (its threads
  // run when they get to): the counts are taken once it has.
  while (server_.CountRequests("/p0") == 0) http.Fetcher()->Progress();
  std::set<int> connections;
  for (const auto& request : server_.Requests()) connections.insert(request.Connection);
  EXPECT_EQ(server_.Requests().size(), static_cast<size_t>(hints));
  // A connection stalled on /p0 carries nothing else: the others came on other connections.
  EXPECT_GT(connections.size(), 1u);
  EXPECT_LE(connections.size(), static_cast<size_t>(kMaxPrefetchesPerHost + 1));
}

}  // namespace
}  // namespace tw::net
