// Downloads fetched ahead, in parallel, on the thread that asks for them: a run hints the URLs
// it will want soon, and the fetcher keeps a few transfers per server going (libcurl's multi
// interface) while the run goes on. The answers wait in memory until a download takes them;
// nothing is written anywhere, so what reaches the disk, the failure record and the log is
// still decided by the download that takes the answer, exactly as without the fetcher.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::net {

// Transfers fetched ahead at the same time to one server (host and port as written in the URL);
// the download the run waits for may make one more.
inline constexpr int kMaxPrefetchesPerHost = 7;
// A server is asked one file at a time, over one connection, until this many files have been
// hinted for it: a run that finds (nearly) everything in its local cache, and asks only for the
// few files it cannot keep, keeps to one connection per server. A server that has answered over
// HTTP/2 is given its full share at once: the transfers share its one connection.
inline constexpr int kHintsBeforeParallel = 16;
// An answer fetched ahead is kept in memory only up to this size; a larger one is dropped and
// fetched again by the download that wants it.
inline constexpr size_t kMaxPrefetchedBody = size_t{16} << 20;
// Answers fetched ahead and not yet taken are held up to this many bytes in all; past it no new
// transfer is started and the oldest answers are dropped.
inline constexpr size_t kPrefetchMemoryBudget = size_t{96} << 20;

// A transfer fetched ahead that has not completed this long after it started is slow: its
// server is then given its full share of transfers at once (a stalling server holds each of
// them until its time limit, and they should run out together), and the hint's Slow is told.
inline constexpr std::chrono::milliseconds kSlowAfter{500};

// Which hints a server's free transfers go to first: POMs and metadata, which the walk needs
// to go on, before the files of the dependencies found, which are fetched only after the walk.
enum class PrefetchOrder { kFirst, kLater };

// Answers of later hints are held only up to this many bytes in all, so that they never stand
// in the way of the first ones.
inline constexpr size_t kLaterPrefetchBudget = size_t{32} << 20;

class ParallelFetcher {
 public:
  virtual ~ParallelFetcher() = default;

  // Told when a transfer fetched ahead is complete: found is true for a 200 answer read to the
  // end; body is then the answer's body (empty when it was too large to keep).
  using Completion = std::function<void(bool found, std::string_view body)>;

  // Asked when a queued hint's turn comes: false drops it unfetched (its server has been given
  // up meanwhile), and its completion is told the file was not found.
  using Wanted = std::function<bool()>;

  // Told once when a transfer fetched ahead has not completed within kSlowAfter of its start
  // (its server may be stalling): the caller may then ask elsewhere at the same time.
  using Slow = std::function<void()>;

  // Queues a GET of `url` to be fetched ahead, in the given order. False when the URL was
  // fetched or queued before in this run (its first hint stands).
  virtual bool Prefetch(const std::string& url, const HttpClientConf& conf, Completion done,
                        PrefetchOrder order = PrefetchOrder::kFirst, Wanted wanted = nullptr,
                        Slow slow = nullptr) = 0;

  // The GET of a download: the answer fetched ahead for `url` when there is one (waiting for it
  // if it is under way), else a transfer made now. The transfers fetched ahead go on meanwhile.
  // The body of a 200 answer goes to `sink`, as HttpClient::Get does.
  virtual Result<HttpAnswer> Get(const std::string& url, const HttpClientConf& conf,
                                 const HttpBodySink& sink) = 0;

  // Moves the transfers on without waiting.
  virtual void Progress() = 0;

  // Whether a download has asked for a file in this run. Until one has, hints are not worth
  // working out: a run that finds everything in its local cache has nothing to fetch.
  virtual bool Asked() const = 0;
};

// The libcurl fetcher; its transfers use `connections` (shared with the run's other clients).
std::unique_ptr<ParallelFetcher> NewCurlParallelFetcher(
    const Environment& env, std::shared_ptr<HttpConnectionCache> connections);

}  // namespace tw::net
