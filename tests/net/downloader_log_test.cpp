// The downloader's DEBUG lines, as a verbose run logs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "net/downloader.h"
#include "net/net_test_util.h"
#include "support/environment.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/proxy.h"
#include "support/temp_dir.h"
#include "util/logging.h"

namespace tw::net {
namespace {

using tw::net::testing::ShortTimeLimit;
using tw::testing::CapturingProxy;
using tw::testing::HttpServer;
using tw::testing::LogCapture;
using tw::testing::TempDir;

std::vector<std::string> DebugLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("[DEBUG] ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

class DownloaderLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Start();
    proxy_.Start();
  }
  void TearDown() override {
    proxy_.Stop();
    server_.Stop();
  }

  ShortTimeLimit limit_{std::chrono::milliseconds(1000)};
  TempDir dir_{"tw-net-log-"};
  HttpServer server_;
  CapturingProxy proxy_{CapturingProxy::ConnectMode::kAnswerThenClose};
};

TEST_F(DownloaderLogTest, VerboseRunShowsEveryStep) {
  server_.SetContent("/a.pom", "<project/>");
  server_.SetStatus("/gone.pom", 404);
  server_.SetStatus("/broken.pom", 500);
  server_.SetShortBody("/short.jar", "abc", 100);
  const std::string base = server_.url();
  const std::string target = dir_.Sub("m2/a.pom");
  const std::string proxy_url = proxy_.url();

  LogCapture capture;
  {
    auto d = NewDownloader(limit_, nullptr, 1);
    (void)d->DownloadData(base + "/a.pom", "", std::nullopt);
    (void)d->DownloadData(base + "/gone.pom", "", std::nullopt);
    (void)d->DownloadFile(base + "/a.pom", target, "", std::nullopt);
    (void)d->DownloadData(base + "/short.jar", "", std::nullopt);
    DownloaderProxy proxy{proxy_url, "user", "s3cret", true};
    (void)d->DownloadData(base + "/a.pom", "", proxy);
    (void)d->DownloadData(base + "/broken.pom", "repo", std::nullopt);
    (void)d->DownloadData(base + "/broken.pom", "repo", std::nullopt);
  }
  const std::string log = capture.Finish();
  std::vector<std::string> lines = DebugLines(log);
  ASSERT_EQ(lines.size(), 15u) << log;

  const std::string renaming_prefix =
      "[DEBUG] Renaming temporary file " + target + kDownloadTempMarker;
  std::vector<std::string> expected = {
      "[DEBUG] Http GET: " + base + "/a.pom",
      "[DEBUG] Downloaded: " + base + "/a.pom",
      "[DEBUG] Http GET: " + base + "/gone.pom",
      "[DEBUG] Download failed: " + base + "/gone.pom. Code (404)",
      "[DEBUG] Http GET: " + base + "/a.pom",
      "",  // renaming, checked below
      "[DEBUG] Downloaded: " + base + "/a.pom",
      "[DEBUG] Http GET: " + base + "/short.jar",
      "",  // read failure, checked below
      "[DEBUG] Setting up proxy " + proxy_url,
      "[DEBUG] Http GET: " + base + "/a.pom",
      "[DEBUG] Downloaded: " + base + "/a.pom",
      "[DEBUG] Http GET: " + base + "/broken.pom",
      "[DEBUG] Download failed: " + base + "/broken.pom. Code (500)",
      "[DEBUG] Maximum connection failures exceeded, skipping server \"repo\"",
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].empty()) continue;
    EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  }
  // "Renaming temporary file <target>.tw-download-<digits> to final location <target>"
  ASSERT_EQ(lines[5].rfind(renaming_prefix, 0), 0u) << lines[5];
  std::string rest = lines[5].substr(renaming_prefix.size());
  size_t blank = rest.find(' ');
  ASSERT_NE(blank, std::string::npos);
  EXPECT_GT(blank, 0u);
  EXPECT_TRUE(std::all_of(rest.begin(), rest.begin() + blank, ::isdigit)) << rest;
  EXPECT_EQ(rest.substr(blank), " to final location " + target);
  EXPECT_EQ(lines[8].rfind("[DEBUG] Download failed: " + base + "/short.jar. err: Get \"" + base +
                               "/short.jar\": ",
                           0),
            0u)
      << lines[8];
  // The proxy password never shows.
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(log.find("dXNlcjpzM2NyZXQ="), std::string::npos);
}

TEST_F(DownloaderLogTest, FailedFileDownloadIsLoggedAtBothLevels) {
  HttpServer gone;
  gone.Start();
  const std::string refused = gone.url() + "/x.pom";
  gone.Stop();
  const std::string target = dir_.Sub("x.pom");
  LogCapture capture;
  (void)NewDownloader(limit_, nullptr, 3)->DownloadFile(refused, target, "", std::nullopt);
  const std::string log = capture.Finish();
  std::vector<std::string> lines = DebugLines(log);
  ASSERT_EQ(lines.size(), 3u) << log;
  EXPECT_EQ(lines[0], "[DEBUG] Http GET: " + refused);
  // Once where the answer is fetched, once by the file download itself: the first with the
  // client's error, the second with the wrapped one.
  const std::string client_error_prefix = "Get \"" + refused + "\": ";
  EXPECT_EQ(
      lines[1].rfind(
          "[DEBUG] Failed to download file " + refused + " with error: " + client_error_prefix, 0),
      0u)
      << lines[1];
  EXPECT_EQ(lines[2].rfind("[DEBUG] Failed to download file " + refused +
                               " with error: Download: Couldn't download file \"" + refused +
                               "\": " + client_error_prefix,
                           0),
            0u)
      << lines[2];
}

TEST_F(DownloaderLogTest, NothingIsLoggedOutsideVerboseMode) {
  server_.SetStatus("/gone.pom", 404);
  const std::string url = server_.url() + "/gone.pom";
  LogCapture capture(logging::Mode::kNormal);
  (void)NewDownloader(limit_, nullptr, 3)->DownloadData(url, "", std::nullopt);
  EXPECT_EQ(capture.Finish(), "");
}

}  // namespace
}  // namespace tw::net
