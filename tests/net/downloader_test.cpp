#include "net/downloader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "net/admission.h"
#include "net/net_test_util.h"
#include "support/environment.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "util/format.h"

namespace tw::net {
namespace {

using tw::net::testing::ShortTimeLimit;
using tw::testing::HttpServer;
using tw::testing::ReadFile;
using tw::testing::TempDir;

namespace fs = std::filesystem;

const char kPom[] =
    "<project>\n  <groupId>org.example</groupId>\n  <artifactId>lib</artifactId>\n"
    "  <version>1.0</version>\n</project>\n";
const char kPomPath[] = "/org/example/lib/1.0/lib-1.0.pom";

std::string FixtureRoot() { return std::string(TW_SOURCE_DIR) + "/tests/fixtures/net/repo"; }

// Every entry of a directory, by name; none when it does not exist (a failed download removes
// the folders it made).
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

template <class T>
std::string ErrorText(const Result<T>& outcome) {
  return outcome.ok() ? "" : outcome.error().Text();
}
// The body a download got: empty when it failed.
std::string BodyOf(const Result<std::string>& outcome) { return outcome.ok() ? *outcome : ""; }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.Start(); }
  void TearDown() override { server_.Stop(); }

  std::string Url(const std::string& path) const { return server_.url() + path; }
  std::string HostKey() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  std::vector<std::string> Failures(const std::string& key) {
    auto& table = info_->ConnectionFailures;
    auto it = table.find(key);
    return it == table.end() ? std::vector<std::string>{} : it->second;
  }

  ShortTimeLimit limit_{std::chrono::milliseconds(1000)};
  TempDir dir_{"tw-net-"};
  HttpServer server_{FixtureRoot()};
  std::shared_ptr<DownloaderConnectionInfo> info_ = NewDownloaderConnectionInfo();
  std::shared_ptr<Downloader> downloader_ = NewDownloader(limit_, info_, 3);
};

TEST_F(DownloaderTest, DownloadDataReturnsTheBody) {
  Result<std::string> result = downloader_->DownloadData(Url(kPomPath), "", std::nullopt);
  ASSERT_TRUE(result.ok()) << ErrorText(result);
  EXPECT_EQ(HttpStatusOf(result), 200);
  EXPECT_EQ(BodyOf(result), kPom);
  EXPECT_TRUE(info_->ConnectionFailures.empty());
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "GET");
  EXPECT_EQ(requests[0].Target, kPomPath);
}

TEST_F(DownloaderTest, LargeBodyArrivesWhole) {
  std::string body;
  for (int i = 0; body.size() < 600000; ++i) body += std::to_string(i) + ",";
  server_.SetContent("/big.bin", body);
  Result<std::string> data = downloader_->DownloadData(Url("/big.bin"), "", std::nullopt);
  ASSERT_TRUE(data.ok()) << ErrorText(data);
  EXPECT_EQ(BodyOf(data), body);
  std::string target = dir_.Sub("big.bin");
  Status file = downloader_->DownloadFile(Url("/big.bin"), target, "", std::nullopt);
  ASSERT_TRUE(file.ok()) << ErrorText(file);
  EXPECT_EQ(ReadFile(target), body);
}

TEST_F(DownloaderTest, MissingConfigurationMakesNewConnectionInfo) {
  auto made = NewDownloader(limit_, nullptr, 3);
  ASSERT_NE(made->ConnectionInfo(), nullptr);
  EXPECT_TRUE(made->ConnectionInfo()->ConnectionFailures.empty());
  EXPECT_EQ(downloader_->ConnectionInfo(), info_);
}

struct StatusCase {
  int Status;
  bool Counts;
};

// Keeps the generated test names readable (and free of raw bytes).
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.Status; }

class DownloaderStatusTest : public DownloaderTest,
                             public ::testing::WithParamInterface<StatusCase> {};

TEST_P(DownloaderStatusTest, NonSuccessAnswers) {
  const StatusCase& c = GetParam();
  server_.SetStatus("/item", c.Status, "answer body");
  std::string text = Sprintf("Download: Non-Success http code (%d) received", c.Status);

  Result<std::string> data = downloader_->DownloadData(Url("/item"), "repo", std::nullopt);
  EXPECT_EQ(HttpStatusOf(data), c.Status);
  EXPECT_EQ(ErrorText(data), text);
  // The status stays reachable once a caller has wrapped the error.
  EXPECT_EQ(HttpStatusOf(Error::Wrap(data.error(), "caller")), c.Status);
  EXPECT_EQ(BodyOf(data), "");

  std::string target = dir_.Sub("out/item.pom");
  Status file = downloader_->DownloadFile(Url("/item"), target, "repo", std::nullopt);
  EXPECT_EQ(HttpStatusOf(file), c.Status);
  EXPECT_EQ(ErrorText(file), text);
  EXPECT_TRUE(Entries(dir_.Sub("out")).empty());

  std::vector<std::string> expected;
  if (c.Counts) {
    std::string failure = Sprintf("Http code \"%d\" received", c.Status);
    expected = {failure, failure};
  }
  EXPECT_EQ(Failures("repo"), expected);
  // An answer that says the file is not there is remembered for the run: the second download
  // got it without a request. Any other answer is asked for again.
  EXPECT_EQ(server_.CountRequests("/item"), c.Counts ? 2u : 1u);
  EXPECT_EQ(info_->NotHere.size(), c.Counts ? 0u : 1u);

  // Another run asks again, and gets what the remembered answer gave.
  auto next_run = NewDownloader(limit_, NewDownloaderConnectionInfo(), 3);
  Status again = next_run->DownloadFile(Url("/item"), target, "repo", std::nullopt);
  EXPECT_EQ(HttpStatusOf(again), HttpStatusOf(file));
  EXPECT_EQ(ErrorText(again), ErrorText(file));
  EXPECT_EQ(server_.CountRequests("/item"), c.Counts ? 3u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, DownloaderStatusTest,
                         ::testing::Values(StatusCase{404, false}, StatusCase{409, false},
                                           StatusCase{410, false}, StatusCase{400, false},
                                           StatusCase{405, false}, StatusCase{422, false},
                                           StatusCase{500, true}, StatusCase{503, true},
                                           StatusCase{403, true}, StatusCase{401, true},
                                           StatusCase{407, true}, StatusCase{429, true},
                                           StatusCase{204, true}),
                         [](const auto& info) { return std::to_string(info.param.Status); });

TEST_F(DownloaderTest, ThirdFailureSkipsTheServerWithoutARequest) {
  server_.SetStatus("/broken", 500);
  for (int i = 0; i < 3; ++i) {
    Result<std::string> r =
        downloader_->DownloadData(Url("/broken"), "https://repo.example/m2", std::nullopt);
    EXPECT_EQ(HttpStatusOf(r), 500);
  }
  EXPECT_EQ(server_.CountRequests("/broken"), 3u);

  // Another downloader of the same run sees the same record.
  auto other = NewDownloader(limit_, info_, 3);
  const std::string skip =
      "Maximum connection failures exceeded, skipping server \"https://repo.example/m2\"";
  Result<std::string> data =
      other->DownloadData(Url(kPomPath), "https://repo.example/m2", std::nullopt);
  EXPECT_EQ(HttpStatusOf(data), -1);
  EXPECT_EQ(ErrorText(data), skip);
  std::string target = dir_.Sub("skipped/lib.pom");
  Status file = other->DownloadFile(Url(kPomPath), target, "https://repo.example/m2", std::nullopt);
  EXPECT_EQ(HttpStatusOf(file), -1);
  EXPECT_EQ(ErrorText(file), skip);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(server_.CountRequests(kPomPath), 0u);
  EXPECT_EQ(Failures("https://repo.example/m2").size(), 3u);

  // The same server under another key is still asked.
  Result<std::string> direct = other->DownloadData(Url(kPomPath), "", std::nullopt);
  EXPECT_EQ(HttpStatusOf(direct), 200);
  EXPECT_EQ(server_.CountRequests(kPomPath), 1u);
}

TEST_F(DownloaderTest, ClientErrorsNeverSkipTheServer) {
  // A path a repository rejects as malformed (400) is as absent as a missing one (404). Each
  // file is another one (a file is asked once per run).
  for (int i = 0; i < 5; ++i) {
    const std::string missing = Sprintf("/missing%d.pom", i);
    const std::string malformed = Sprintf("/HH/mm/ss%d.SSSZ.pom", i);
    server_.SetStatus(malformed, 400);
    Result<std::string> r = downloader_->DownloadData(Url(missing), "", std::nullopt);
    EXPECT_EQ(HttpStatusOf(r), 404);
    r = downloader_->DownloadData(Url(malformed), "", std::nullopt);
    EXPECT_EQ(HttpStatusOf(r), 400);
    EXPECT_EQ(server_.CountRequests(missing), 1u);
    EXPECT_EQ(server_.CountRequests(malformed), 1u);
  }
  EXPECT_TRUE(info_->ConnectionFailures.empty());
  EXPECT_EQ(HttpStatusOf(downloader_->DownloadData(Url(kPomPath), "", std::nullopt)), 200);
}

TEST_F(DownloaderTest, MissingFileIsAskedOncePerRunAndRequest) {
  const std::string missing = Url("/org/example/gone/1.0/gone-1.0.pom");
  // A downloader per module, as the run makes them: one request for the run.
  for (int module = 0; module < 3; ++module) {
    auto downloader = NewDownloader(limit_, info_, 3);
    Result<std::string> data = downloader->DownloadData(missing, "repo", std::nullopt);
    EXPECT_EQ(HttpStatusOf(data), 404);
    EXPECT_EQ(ErrorText(data), "Download: Non-Success http code (404) received");
    std::string target = dir_.Sub(Sprintf("m%d/gone-1.0.pom", module));
    Status file = downloader->DownloadFile(missing, target, "repo", std::nullopt);
    EXPECT_EQ(HttpStatusOf(file), 404);
    EXPECT_EQ(ErrorText(file), "Download: Non-Success http code (404) received");
    // The target's directory is made as a download that asked would make it; nothing in it.
    EXPECT_TRUE(Entries(dir_.Sub(Sprintf("m%d", module))).empty());
  }
  EXPECT_EQ(server_.CountRequests("/org/example/gone/1.0/gone-1.0.pom"), 1u);

  // Through a proxy it is another request.
  tw::testing::HttpServer proxy;
  proxy.Start();
  DownloaderProxy through{proxy.url(), "", "", false};
  EXPECT_EQ(HttpStatusOf(downloader_->DownloadData(missing, "repo", through)), 404);
  EXPECT_EQ(HttpStatusOf(downloader_->DownloadData(missing, "repo", through)), 404);
  EXPECT_EQ(proxy.Requests().size(), 1u);
  proxy.Stop();

  // A server skipped for its failures is skipped for a remembered file too, as before.
  server_.SetStatus("/broken", 500);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(HttpStatusOf(downloader_->DownloadData(Url("/broken"), "repo", std::nullopt)), 500);
  }
  Result<std::string> skipped = downloader_->DownloadData(missing, "repo", std::nullopt);
  EXPECT_EQ(HttpStatusOf(skipped), -1);
  EXPECT_EQ(ErrorText(skipped), "Maximum connection failures exceeded, skipping server \"repo\"");
  EXPECT_EQ(Failures("repo").size(), 3u);
}

TEST_F(DownloaderTest, EmptyKeyMeansHostAndPortOfTheUrl) {
  server_.SetStatus("/x", 502);
  (void)downloader_->DownloadData(Url("/x"), "", std::nullopt);
  EXPECT_EQ(Failures(HostKey()), std::vector<std::string>{"Http code \"502\" received"});
  EXPECT_EQ(info_->ConnectionFailures.size(), 1u);
}

TEST_F(DownloaderTest, TimeLimitBeforeTheAnswerCountsAsFailure) {
  server_.SetStall("/slow.pom");
  const std::string url = Url("/slow.pom");
  for (int i = 0; i < 3; ++i) {
    Result<std::string> r = downloader_->DownloadData(url, "slow-repo", std::nullopt);
    EXPECT_EQ(HttpStatusOf(r), -1);
    std::string prefix = "Download: Couldn't download file \"" + url + "\": Get \"" + url + "\": ";
    EXPECT_TRUE(StartsWith(ErrorText(r), prefix)) << ErrorText(r);
    EXPECT_NE(ErrorText(r).find("timed out"), std::string::npos) << ErrorText(r);
  }
  EXPECT_EQ(Failures("slow-repo").size(), 3u);
  EXPECT_EQ(server_.CountRequests("/slow.pom"), 3u);
  Result<std::string> fourth = downloader_->DownloadData(url, "slow-repo", std::nullopt);
  EXPECT_EQ(HttpStatusOf(fourth), -1);
  EXPECT_EQ(ErrorText(fourth),
            "Maximum connection failures exceeded, skipping server \"slow-repo\"");
  EXPECT_EQ(server_.CountRequests("/slow.pom"), 3u);
}

TEST_F(DownloaderTest, StalledBodyIsAReadErrorThatCountsAgainstTheServer) {
  server_.SetStallBody("/stall.jar", "first part", 1000);
  Result<std::string> r = downloader_->DownloadData(Url("/stall.jar"), "", std::nullopt);
  EXPECT_EQ(HttpStatusOf(r), 200);
  std::string prefix =
      "DownloadData: Couldn't read downloaded data: Get \"" + Url("/stall.jar") + "\": ";
  EXPECT_TRUE(StartsWith(ErrorText(r), prefix)) << ErrorText(r);
  EXPECT_NE(ErrorText(r).find("timed out"), std::string::npos) << ErrorText(r);
  EXPECT_EQ(BodyOf(r), "");
  // A body that runs into the time limit is a stalling server, as one that never answers: three
  // of them skip it. A body cut short is not (below).
  ASSERT_EQ(Failures(HostKey()).size(), 1u);
  EXPECT_NE(Failures(HostKey())[0].find("timed out"), std::string::npos) << Failures(HostKey())[0];
  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(downloader_->DownloadData(Url("/stall.jar"), "", std::nullopt).ok());
  EXPECT_EQ(server_.CountRequests("/stall.jar"), 3u);
  EXPECT_EQ(ErrorText(downloader_->DownloadData(Url("/stall.jar"), "", std::nullopt)),
            "Maximum connection failures exceeded, skipping server \"" + HostKey() + "\"");
  EXPECT_EQ(server_.CountRequests("/stall.jar"), 3u);
}

TEST_F(DownloaderTest, ShortBodyIsAReadError) {
  server_.SetShortBody("/short.jar", "only this", 5000);
  Result<std::string> r = downloader_->DownloadData(Url("/short.jar"), "", std::nullopt);
  EXPECT_EQ(HttpStatusOf(r), 200);
  EXPECT_TRUE(StartsWith(ErrorText(r), "DownloadData: Couldn't read downloaded data: Get \"" +
                                           Url("/short.jar") + "\": "))
      << ErrorText(r);
  EXPECT_EQ(BodyOf(r), "");
  EXPECT_TRUE(info_->ConnectionFailures.empty());
}

TEST_F(DownloaderTest, DroppedConnectionCountsAsFailure) {
  server_.SetDrop("/drop.pom");
  const std::string url = Url("/drop.pom");
  Result<std::string> r = downloader_->DownloadData(url, "", std::nullopt);
  EXPECT_EQ(HttpStatusOf(r), -1);
  EXPECT_TRUE(StartsWith(ErrorText(r),
                         "Download: Couldn't download file \"" + url + "\": Get \"" + url + "\": "))
      << ErrorText(r);
  ASSERT_EQ(Failures(HostKey()).size(), 1u);
  // The recorded failure is the client's error text.
  EXPECT_TRUE(StartsWith(Failures(HostKey())[0], "Get \"" + url + "\": "));
}

TEST_F(DownloaderTest, RefusedConnectionCountsAsFailure) {
  HttpServer gone;
  gone.Start();
  std::string url = gone.url() + "/a.pom";
  std::string key = "127.0.0.1:" + std::to_string(gone.port());
  gone.Stop();
  Result<std::string> r = downloader_->DownloadData(url, "", std::nullopt);
  EXPECT_EQ(HttpStatusOf(r), -1);
  EXPECT_TRUE(StartsWith(ErrorText(r), "Download: Couldn't download file \"" + url + "\": "));
  EXPECT_EQ(Failures(key).size(), 1u);
}

TEST_F(DownloaderTest, RedirectsAreFollowed) {
  server_.SetRedirect("/old/lib.pom", kPomPath, 301);
  server_.SetRedirect("/moved", Url("/old/lib.pom"), 307);
  Result<std::string> r = downloader_->DownloadData(Url("/moved"), "", std::nullopt);
  ASSERT_TRUE(r.ok()) << ErrorText(r);
  EXPECT_EQ(HttpStatusOf(r), 200);
  EXPECT_EQ(BodyOf(r), kPom);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Path, "/moved");
  EXPECT_EQ(requests[1].Path, "/old/lib.pom");
  EXPECT_EQ(requests[2].Path, kPomPath);
}

TEST_F(DownloaderTest, RedirectLoopStops) {
  server_.SetRedirect("/loop", "/loop");
  Result<std::string> r = downloader_->DownloadData(Url("/loop"), "", std::nullopt);
  EXPECT_EQ(HttpStatusOf(r), -1);
  EXPECT_EQ(ErrorText(r), "Download: Couldn't download file \"" + Url("/loop") + "\": Get \"" +
                              Url("/loop") + "\": stopped after 10 redirects");
  EXPECT_EQ(server_.CountRequests("/loop"), 11u);
}

TEST_F(DownloaderTest, RedirectToALocalFileIsRefused) {
  std::string secret = dir_.WriteFile("secret.txt", "not for the network");
  server_.SetRedirect("/to-file", "file://" + secret);
  Result<std::string> r = downloader_->DownloadData(Url("/to-file"), "", std::nullopt);
  EXPECT_EQ(HttpStatusOf(r), -1);
  EXPECT_EQ(BodyOf(r), "");
  EXPECT_TRUE(StartsWith(ErrorText(r), "Download: Couldn't download file \"" + Url("/to-file") +
                                           "\": Get \"file://" + secret))
      << ErrorText(r);
}

TEST_F(DownloaderTest, RequestsOfOneDownloaderShareAConnection) {
  for (int i = 0; i < 3; ++i) {
    Result<std::string> r = downloader_->DownloadData(Url(kPomPath), "", std::nullopt);
    ASSERT_TRUE(r.ok()) << ErrorText(r);
  }
  (void)downloader_->DownloadData(Url("/not-there"), "", std::nullopt);
  Status f = downloader_->DownloadFile(Url(kPomPath), dir_.Sub("a.pom"), "", std::nullopt);
  ASSERT_TRUE(f.ok()) << ErrorText(f);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 5u);
  for (const auto& request : requests) EXPECT_EQ(request.Connection, requests[0].Connection);
}

TEST_F(DownloaderTest, DownloadFileWritesTheTargetAndNothingElse) {
  std::string target = dir_.Sub("m2/org/example/lib/1.0/lib-1.0.pom");
  Status r = downloader_->DownloadFile(Url(kPomPath), target, "", std::nullopt);
  ASSERT_TRUE(r.ok()) << ErrorText(r);
  EXPECT_EQ(HttpStatusOf(r), 200);
  EXPECT_EQ(ReadFile(target), kPom);
  EXPECT_EQ(Entries(dir_.Sub("m2/org/example/lib/1.0")), std::vector<std::string>{"lib-1.0.pom"});
  // Directories made for the download are the owner's only.
  for (const char* made :
       {"m2", "m2/org", "m2/org/example", "m2/org/example/lib", "m2/org/example/lib/1.0"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir_.Sub(made).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << made;
  }
}

TEST_F(DownloaderTest, ArchiveIsAdmittedOnlyWhole) {
  const std::string built = dir_.Sub("built.jar");
  int code = 0;
  zip_t* archive = zip_open(built.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  const std::string manifest(4000, 'm');
  zip_source_t* source = zip_source_buffer(archive, manifest.data(), manifest.size(), 0);
  ASSERT_GE(zip_file_add(archive, "META-INF/MANIFEST.MF", source, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(archive), 0);
  const std::string jar = ReadFile(built);
  server_.SetContent("/whole.jar", jar);
  server_.SetContent("/half.jar", jar.substr(0, jar.size() / 2));
  const DocumentCheck check = BinaryCheckFor("lib-1.0.jar");
  EXPECT_EQ(check.MaxSize, kMaxBinaryDownloadSize);

  const std::string whole = dir_.Sub("m2/whole.jar");
  Status admitted =
      downloader_->DownloadDocument(Url("/whole.jar"), whole, "", std::nullopt, check);
  ASSERT_TRUE(admitted.ok()) << ErrorText(admitted);
  EXPECT_EQ(ReadFile(whole), jar);

  Status refused = downloader_->DownloadDocument(Url("/half.jar"), dir_.Sub("m2/half.jar"), "",
                                                 std::nullopt, check);
  EXPECT_EQ(HttpStatusOf(refused), 200);
  EXPECT_TRUE(StartsWith(ErrorText(refused), "DownloadFile: the answer from \"" + Url("/half.jar") +
                                                 "\" is not usable: "))
      << ErrorText(refused);
  EXPECT_EQ(Entries(dir_.Sub("m2")), std::vector<std::string>{"whole.jar"});
  // Neither a refused answer nor its server counts as failing.
  EXPECT_TRUE(info_->ConnectionFailures.empty());
  // Names other than archives are only bounded.
  EXPECT_FALSE(BinaryCheckFor("lib-1.0.so").Accept);
  EXPECT_TRUE(BinaryCheckFor("Pkg.1.0.NUPKG").Accept);
}

TEST_F(DownloaderTest, DownloadFileReplacesAnExistingTarget) {
  std::string target = dir_.WriteFile("repo/lib-1.0.pom", "old content");
  Status r = downloader_->DownloadFile(Url(kPomPath), target, "", std::nullopt);
  ASSERT_TRUE(r.ok()) << ErrorText(r);
  EXPECT_EQ(ReadFile(target), kPom);
  EXPECT_EQ(Entries(dir_.Sub("repo")), std::vector<std::string>{"lib-1.0.pom"});
}

struct FailureCase {
  std::string Name;
  std::function<void(HttpServer&)> Arrange;
  int Status;
  std::string ErrorPrefix;  // "%s" stands for the URL
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

class DownloadFileFailureTest : public DownloaderTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFileFailureTest, LeavesAnExistingTargetAndNoTemporaryFile) {
  const FailureCase& c = GetParam();
  c.Arrange(server_);
  std::string url = Url("/f.jar");
  std::string target = dir_.WriteFile("repo/f.jar", "kept");
  // The check a binary download passes: a size limit (here small, for the endless body) and,
  // for an archive, a readable zip.
  DocumentCheck check = BinaryCheckFor("f.jar");
  check.MaxSize = 1 << 20;
  Status r = downloader_->DownloadDocument(url, target, "", std::nullopt, check);
  EXPECT_EQ(HttpStatusOf(r), c.Status);
  std::string prefix = c.ErrorPrefix;
  for (size_t at; (at = prefix.find("%s")) != std::string::npos;) prefix.replace(at, 2, url);
  EXPECT_TRUE(StartsWith(ErrorText(r), prefix)) << ErrorText(r);
  EXPECT_EQ(ReadFile(target), "kept");
  EXPECT_EQ(Entries(dir_.Sub("repo")), std::vector<std::string>{"f.jar"});

  // Without a previous file nothing at all is left: not even the folders made for it.
  dir_.MakeDir("fresh");
  std::string fresh = dir_.Sub("fresh/g/a/1.0/f.jar");
  Status again = downloader_->DownloadDocument(url, fresh, "other", std::nullopt, check);
  EXPECT_FALSE(again.ok());
  EXPECT_TRUE(Entries(dir_.Sub("fresh")).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DownloadFileFailureTest,
    ::testing::Values(
        FailureCase{"NotFound", [](HttpServer&) {}, 404,
                    "Download: Non-Success http code (404) received"},
        FailureCase{"ServerError", [](HttpServer& s) { s.SetStatus("/f.jar", 500); }, 500,
                    "Download: Non-Success http code (500) received"},
        FailureCase{"StalledAnswer", [](HttpServer& s) { s.SetStall("/f.jar"); }, -1,
                    "Download: Couldn't download file \"%s\": Get \"%s\": "},
        FailureCase{"StalledBody",
                    [](HttpServer& s) { s.SetStallBody("/f.jar", "partial", 100000); }, 200,
                    "DownloadFile: Couldn't write downloaded data to the target file \""},
        FailureCase{"ShortBody", [](HttpServer& s) { s.SetShortBody("/f.jar", "partial", 9000); },
                    200, "DownloadFile: Couldn't write downloaded data to the target file \""},
        FailureCase{"Dropped", [](HttpServer& s) { s.SetDrop("/f.jar"); }, -1,
                    "Download: Couldn't download file \"%s\": Get \"%s\": "},
        FailureCase{"HtmlForAnArchive",
                    [](HttpServer& s) { s.SetContent("/f.jar", "<html>Sign in</html>"); }, 200,
                    "DownloadFile: the answer from \"%s\" is not usable: not a readable zip "
                    "archive: "},
        FailureCase{"TruncatedArchive",
                    [](HttpServer& s) { s.SetContent("/f.jar", std::string("PK\3\4", 4) + "xx"); },
                    200,
                    "DownloadFile: the answer from \"%s\" is not usable: not a readable zip "
                    "archive: "},
        FailureCase{"EndlessBody", [](HttpServer& s) { s.SetEndlessBody("/f.jar"); }, 200,
                    "DownloadFile: Couldn't write downloaded data to the target file \""}),
    [](const auto& info) { return info.param.Name; });

TEST_F(DownloaderTest, ReadErrorNamesTheTemporaryFileInTheTargetDirectory) {
  server_.SetShortBody("/f.jar", "partial", 9000);
  std::string target = dir_.Sub("repo/f.jar");
  Status r = downloader_->DownloadFile(Url("/f.jar"), target, "", std::nullopt);
  std::string prefix = "DownloadFile: Couldn't write downloaded data to the target file \"" +
                       target + kDownloadTempMarker;
  ASSERT_TRUE(StartsWith(ErrorText(r), prefix)) << ErrorText(r);
  std::string rest = ErrorText(r).substr(prefix.size());
  size_t quote = rest.find('"');
  ASSERT_NE(quote, std::string::npos);
  EXPECT_GT(quote, 0u);
  EXPECT_TRUE(std::all_of(rest.begin(), rest.begin() + quote, ::isdigit)) << rest;
  EXPECT_TRUE(StartsWith(rest.substr(quote), "\": Get \"" + Url("/f.jar") + "\": ")) << rest;
}

TEST_F(DownloaderTest, DirectoryThatCannotBeMadeFailsBeforeAnyRequest) {
  dir_.WriteFile("blocker", "a file where a directory is needed");
  std::string target = dir_.Sub("blocker/sub/lib.pom");
  Status r = downloader_->DownloadFile(Url(kPomPath), target, "", std::nullopt);
  EXPECT_EQ(HttpStatusOf(r), -1);
  EXPECT_EQ(ErrorText(r), "DownloadFile: error creating directory for download: mkdir " +
                              dir_.Sub("blocker") + ": Not a directory");
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloaderTest, TargetThatCannotBeReplacedLeavesNoTemporaryFile) {
  std::string target = dir_.MakeDir("repo/lib-1.0.pom");
  dir_.WriteFile("repo/lib-1.0.pom/inside", "x");
  Status r = downloader_->DownloadFile(Url(kPomPath), target, "", std::nullopt);
  EXPECT_EQ(HttpStatusOf(r), 200);
  EXPECT_TRUE(StartsWith(ErrorText(r), "DownloadFile: Couldn't write file to final location \"" +
                                           target + kDownloadTempMarker))
      << ErrorText(r);
  EXPECT_EQ(Entries(dir_.Sub("repo")), std::vector<std::string>{"lib-1.0.pom"});
  EXPECT_EQ(Entries(target), std::vector<std::string>{"inside"});
}

TEST_F(DownloaderTest, TimeLimitCoversTheWholeExchange) {
  // Each hop answers at once, but the chain ends in a stall: the one limit covers it all.
  server_.SetRedirect("/a", "/b");
  server_.SetStall("/b");
  Result<std::string> r = downloader_->DownloadData(Url("/a"), "", std::nullopt);
  EXPECT_EQ(HttpStatusOf(r), -1);
  EXPECT_TRUE(StartsWith(ErrorText(r), "Download: Couldn't download file \"" + Url("/a") +
                                           "\": Get \"" + Url("/b") + "\": "))
      << ErrorText(r);
}

TEST_F(DownloaderTest, UserInformationOfTheUrlIsNotShownInMessages) {
  server_.SetStatus("/private/x.pom", 404);
  std::string url =
      "http://deploy:hunter2@127.0.0.1:" + std::to_string(server_.port()) + "/private/loop";
  server_.SetRedirect("/private/loop", "/private/loop");
  Result<std::string> r = downloader_->DownloadData(url, "", std::nullopt);
  std::string shown =
      "http://deploy:xxxxx@127.0.0.1:" + std::to_string(server_.port()) + "/private/loop";
  EXPECT_EQ(ErrorText(r), "Download: Couldn't download file \"" + shown + "\": Get \"" + shown +
                              "\": stopped after 10 redirects");
  // The credentials still reach the server.
  ASSERT_FALSE(server_.Requests().empty());
  EXPECT_EQ(server_.Requests()[0].Header("Authorization"), "Basic ZGVwbG95Omh1bnRlcjI=");
  EXPECT_EQ(ErrorText(r).find("hunter2"), std::string::npos);
  ASSERT_EQ(Failures(HostKey()).size(), 1u);
  EXPECT_EQ(Failures(HostKey())[0].find("hunter2"), std::string::npos);
}

TEST(HttpServerTest, ServedFilesNameTheServer) {
  HttpServer feed(std::string(TW_SOURCE_DIR) + "/tests/fixtures/net/feed");
  feed.Start();
  auto d = NewDownloader(tw::testing::CurlHttp(), nullptr, 3);
  Result<std::string> r = d->DownloadData(feed.url() + "/index.json", "", std::nullopt);
  feed.Stop();
  ASSERT_TRUE(r.ok()) << ErrorText(r);
  EXPECT_EQ(BodyOf(r), "{\"version\":\"3.0.0\",\"resources\":[{\"@id\":\"" + feed.url() +
                           "/flat/\",\"@type\":\"PackageBaseAddress/3.0.0\"}]}\n");
}

}  // namespace
}  // namespace tw::net
