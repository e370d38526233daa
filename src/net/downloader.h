// Every network access of the program is a GET made through a Downloader: into memory or into
// a file (written under a temporary name in the target's directory and renamed into place),
// optionally through a proxy, with a time limit per request. The downloaders of one run share a
// record of failures per server; a server that has failed maxConnectionFailures times is not
// contacted again. They also share the answers that said a file is not on a server: each such
// file is asked once per run, and every later download of it is given the same answer.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/http_client.h"
#include "net/parallel_fetcher.h"
#include "util/error.h"
#include "util/limits.h"

namespace tw::net {

// The failure record shared by all downloaders of one run: server key to the failure texts
// recorded for it, in order; and the requests (URL and proxy) answered with a client error that
// says the file is not there (a 4xx other than 401, 403, 407 and 429), with that status. Both
// only grow.
struct DownloaderConnectionInfo {
  std::map<std::string, std::vector<std::string>> ConnectionFailures;
  std::unordered_map<std::string, int> NotHere;
};

std::shared_ptr<DownloaderConnectionInfo> NewDownloaderConnectionInfo();

// How many failures of a server the program's downloaders take before they skip it for the rest
// of the run.
inline constexpr int kMaxConnectionFailures = 3;

// How to reach the network through a proxy.
struct DownloaderProxy {
  std::string ProxyUrl;  // scheme, host and port; no credentials
  std::string Username;
  std::string Password;
  bool HasCredentials = false;
};

// A failed download that had an answer from the server carries the HTTP status of that answer:
// one other than 200, or 200 when the body could not be read, written or accepted. Its text and
// causes are those of the error it stands for.
class HttpStatusError : public ErrorNode {
 public:
  HttpStatusError(const Error& error, int status_code);
  int StatusCode() const { return status_code_; }

 private:
  int status_code_;
};

// The HTTP status that the error (or one of its causes) carries; -1 when no answer was had.
int HttpStatusOf(const Error& error);
// The HTTP status of a download's outcome: 200 when it succeeded, else that of its error.
template <class T>
int HttpStatusOf(const Result<T>& outcome) {
  return outcome.ok() ? 200 : HttpStatusOf(outcome.error());
}

// What a downloaded document (a POM, a metadata file) must be before it is placed in the
// cache: at most MaxSize bytes, and accepted by Accept, which is given the path of the complete
// temporary file.
struct DocumentCheck {
  size_t MaxSize = kMaxDocumentSize;
  std::function<Status(const std::string& path)> Accept;
};

// Temporary download files are named "<target name>" + this + "<random digits>" beside the
// target. One older than kStaleDownloadAge (left by a killed run) is removed by a later download
// into the same directory.
inline constexpr char kDownloadTempMarker[] = ".tw-download-";
inline constexpr std::chrono::seconds kStaleDownloadAge{3600};

// What became of a hint to fetch a URL ahead.
enum class PrefetchStart {
  kQueued,       // it will be fetched ahead
  kKnown,        // fetched or queued before in this run: that hint stands
  kSkipped,      // its server has failed too often: a download would not ask it either
  kNotHere,      // the server said earlier in this run that it does not have the file
  kUnsupported,  // this downloader does not fetch ahead
};

class Downloader {
 public:
  virtual ~Downloader() = default;
  virtual std::shared_ptr<DownloaderConnectionInfo> ConnectionInfo() = 0;
  // An empty server key means the URL's host (with its port, as written in the URL).
  virtual Result<std::string> DownloadData(const std::string& url, const std::string& server_key,
                                           const std::optional<DownloaderProxy>& proxy) = 0;
  virtual Status DownloadFile(const std::string& url, const std::string& target_path,
                              const std::string& server_key,
                              const std::optional<DownloaderProxy>& proxy) = 0;
  // DownloadFile for a document that must pass `check` before it reaches `target_path`; one that
  // does not is a failed download and leaves nothing behind. This form checks the placed file
  // and removes it when refused; CurlDownloader checks before placing.
  virtual Status DownloadDocument(const std::string& url, const std::string& target_path,
                                  const std::string& server_key,
                                  const std::optional<DownloaderProxy>& proxy,
                                  const DocumentCheck& check);
  // Whether hints are taken now (callers skip working out the URLs when they are not).
  virtual bool CanPrefetch() const { return false; }
  // Hints that a download of `url` is coming: it is fetched ahead into memory, and `done` is
  // told how it went. Nothing of it counts as a failure of the server or reaches the disk until
  // a download takes the answer.
  virtual PrefetchStart Prefetch(const std::string& url, const std::string& server_key,
                                 const std::optional<DownloaderProxy>& proxy,
                                 ParallelFetcher::Completion done,
                                 PrefetchOrder order = PrefetchOrder::kFirst,
                                 ParallelFetcher::Slow slow = nullptr);
  // Whether this downloader fetches ahead at all (hints may be given for a download about to
  // be made even before the run's first download).
  virtual bool FetchesAhead() const { return false; }
};

// The downloader of the program: each GET goes through the factory's fetcher when it has one
// (the answer fetched ahead, when there is one, is taken there), else through a client of the
// factory.
class CurlDownloader : public Downloader {
 public:
  CurlDownloader(HttpClientFactory& http, std::shared_ptr<DownloaderConnectionInfo> info,
                 int max_failures);

  std::shared_ptr<DownloaderConnectionInfo> ConnectionInfo() override {
    return SharedConnectionInfo;
  }
  Result<std::string> DownloadData(const std::string& url, const std::string& server_key,
                                   const std::optional<DownloaderProxy>& proxy) override;
  Status DownloadFile(const std::string& url, const std::string& target_path,
                      const std::string& server_key,
                      const std::optional<DownloaderProxy>& proxy) override;
  Status DownloadDocument(const std::string& url, const std::string& target_path,
                          const std::string& server_key,
                          const std::optional<DownloaderProxy>& proxy,
                          const DocumentCheck& check) override;
  // Once a download of the run has asked for a file: before that, the run has found everything
  // in its local cache, and a warm run spends nothing on hints.
  bool CanPrefetch() const override {
    const ParallelFetcher* fetcher = Http.Fetcher();
    return fetcher != nullptr && fetcher->Asked();
  }
  PrefetchStart Prefetch(const std::string& url, const std::string& server_key,
                         const std::optional<DownloaderProxy>& proxy,
                         ParallelFetcher::Completion done,
                         PrefetchOrder order = PrefetchOrder::kFirst,
                         ParallelFetcher::Slow slow = nullptr) override;
  bool FetchesAhead() const override { return Http.Fetcher() != nullptr; }

  HttpClientFactory& Http;
  std::shared_ptr<DownloaderConnectionInfo> SharedConnectionInfo;
  int MaxConnectionFailures;
  // Connections kept open between the requests: the factory's, else this downloader's own.
  std::shared_ptr<HttpConnectionCache> Connections;
};

// Makes a downloader whose clients come from `http`. Without a connection info a new one is made.
std::shared_ptr<Downloader> NewDownloader(HttpClientFactory& http,
                                          std::shared_ptr<DownloaderConnectionInfo> info,
                                          int max_connection_failures);

}  // namespace tw::net
