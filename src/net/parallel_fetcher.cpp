#include "net/parallel_fetcher.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/curl_exchange.h"
#include "net/url_parts.h"
#include "util/format.h"
#include "util/logging.h"

namespace tw::net {

namespace {

// Replayed answers go to the download's sink in pieces of this size, as a transfer would.
constexpr size_t kReplayChunk = 64 * 1024;
// Easy handles kept for later transfers.
constexpr size_t kIdleHandles = 16;
// How long one wait for network activity lasts before the transfers are looked at again.
constexpr int kPollMillis = 100;
// How long a download waits for the transfer under way to its server before it makes its own
// connection.
constexpr std::chrono::milliseconds kSlotWait{1000};

// The same URL through another proxy is another request.
std::string TransferKey(const std::string& url, const HttpClientConf& conf) {
  if (!conf.Transport) return url;
  return url + "\n" + conf.Transport->ProxyUrl + "\n" + conf.Transport->ProxyConnectAuthorization;
}

std::string HostOf(const std::string& url) {
  auto parts = SplitUrl(url);
  return parts ? parts->Hostport : std::string();
}

class CurlParallelFetcher : public ParallelFetcher {
 public:
  CurlParallelFetcher(const Environment& env, std::shared_ptr<HttpConnectionCache> connections)
      : env_(env), connections_(std::move(connections)) {
    EnsureCurlGlobalInit();
    multi_ = curl_multi_init();
    if (multi_ != nullptr) {
      curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS,
                        static_cast<long>(kMaxPrefetchesPerHost + 1));
      curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 64L);
      curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    }
  }

  ~CurlParallelFetcher() override {
    for (auto& [handle, transfer] : running_) {
      curl_multi_remove_handle(multi_, handle);
      transfer->Exchange.reset();
      curl_easy_cleanup(handle);
    }
    running_.clear();
    for (CURL* handle : idle_) curl_easy_cleanup(handle);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  CurlParallelFetcher(const CurlParallelFetcher&) = delete;
  CurlParallelFetcher& operator=(const CurlParallelFetcher&) = delete;

  bool Prefetch(const std::string& url, const HttpClientConf& conf, Completion done,
                PrefetchOrder order = PrefetchOrder::kFirst, Wanted wanted = nullptr,
                Slow slow = nullptr) override {
    if (multi_ == nullptr) return false;
    std::string key = TransferKey(url, conf);
    if (!seen_.insert(key).second) return false;
    auto transfer = std::make_unique<Transfer>();
    transfer->Key = key;
    transfer->Url = url;
    transfer->Host = HostOf(url);
    transfer->Conf = conf;
    transfer->Conf.Connections = connections_;
    transfer->Done = std::move(done);
    transfer->StillWanted = std::move(wanted);
    transfer->OnSlow = std::move(slow);
    Transfer* t = transfer.get();
    t->BufferSink = [t](std::string_view chunk) -> Status {
      if (t->Body.size() + chunk.size() > kMaxPrefetchedBody) {
        t->Overflow = true;
        return Error("the answer is too large to keep in memory");
      }
      t->Body.append(chunk);
      return Ok();
    };
    ++hinted_per_host_[t->Host];
    t->Later = order == PrefetchOrder::kLater;
    prefetched_[key] = std::move(transfer);
    HostQueue& queue = waiting_[t->Host];
    (t->Later ? queue.Later : queue.First).push_back(key);
    Progress();
    return true;
  }

  Result<HttpAnswer> Get(const std::string& url, const HttpClientConf& conf,
                         const HttpBodySink& sink) override {
    asked_ = true;
    const std::string key = TransferKey(url, conf);
    seen_.insert(key);
    auto found = prefetched_.find(key);
    if (found != prefetched_.end()) {
      Transfer* t = found->second.get();
      if (t->Started) {
        // Kept in the table while it completes, so that its completion runs; never dropped.
        t->Claimed = true;
        while (!t->Answer.has_value()) Drive(Wait::kForActivity);
        found = prefetched_.find(key);
      }
      std::unique_ptr<Transfer> ahead = std::move(found->second);
      prefetched_.erase(found);
      if (ahead->Counted) Release(*ahead);
      // One not under way yet (or dropped unfetched) becomes the download's own transfer.
      if (ahead->Started && !ahead->Overflow && !ahead->Dropped) {
        logging::Debugf("Answer to %s taken from the prefetch", RedactUrl(url));
        return Replay(*ahead, sink);
      }
    }
    Transfer own;
    own.Key = key;
    own.Url = url;
    own.Host = HostOf(url);
    own.Conf = conf;
    own.Conf.Connections = connections_;
    own.DemandSink = &sink;
    if (multi_ == nullptr) return Errorf("Get \"%s\": could not start a transfer", RedactUrl(url));
    // While a server is asked one file at a time, the download waits for the transfer under
    // way and then takes over its connection; but not for long (that transfer may stall), and
    // what it waited counts against its own time limit, so that no hint makes it wait longer.
    const auto waiting_since = std::chrono::steady_clock::now();
    while (Limit(own.Host) == 1 && running_per_host_[own.Host] > 0 &&
           std::chrono::steady_clock::now() - waiting_since < kSlotWait) {
      Drive(Wait::kForActivity);
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - waiting_since);
    own.Conf.HttpTimeout = std::max(own.Conf.HttpTimeout - waited, std::chrono::milliseconds(1));
    Start(&own);
    while (!own.Answer.has_value()) Drive(Wait::kForActivity);
    return std::move(*own.Answer);
  }

  void Progress() override {
    if (driving_ || multi_ == nullptr) return;
    Drive(Wait::kNo);
  }

  bool Asked() const override { return asked_; }

 private:
  struct Transfer {
    std::string Key;
    std::string Url;
    std::string Host;
    HttpClientConf Conf;
    Completion Done;
    // A download's own transfer writes to its sink; one fetched ahead to `body`.
    const HttpBodySink* DemandSink = nullptr;
    HttpBodySink BufferSink;
    std::string Body;
    bool Overflow = false;
    bool Started = false;
    bool Claimed = false;  // a download waits for it
    bool Counted = false;  // body counted in held_bytes_
    bool Later = false;    // hinted in PrefetchOrder::kLater
    bool Dropped = false;  // no longer wanted when its turn came: never fetched
    Wanted StillWanted;
    Slow OnSlow;  // told once when the transfer is slow
    std::chrono::steady_clock::time_point StartedAt;
    std::unique_ptr<CurlExchange> Exchange;
    std::optional<Result<HttpAnswer>> Answer;
  };

  // The answer fetched ahead as a transfer made now would give it: the body goes to the sink.
  static Result<HttpAnswer> Replay(Transfer& ahead, const HttpBodySink& sink) {
    Result<HttpAnswer>& answer = *ahead.Answer;
    if (!answer.ok() || answer->StatusCode != 200) return std::move(answer);
    std::string_view rest = ahead.Body;
    while (!rest.empty()) {
      std::string_view chunk = rest.substr(0, kReplayChunk);
      rest.remove_prefix(chunk.size());
      if (Status written = sink(chunk); !written.ok()) return HttpAnswer{200, written};
    }
    return std::move(answer);
  }

  void Start(Transfer* t) {
    t->Started = true;
    t->StartedAt = std::chrono::steady_clock::now();
    CURL* handle = nullptr;
    if (!idle_.empty()) {
      handle = idle_.back();
      idle_.pop_back();
    } else {
      handle = curl_easy_init();
    }
    if (handle == nullptr) {
      Complete(
          t, nullptr,
          Result<HttpAnswer>(Errorf("Get \"%s\": could not start a transfer", RedactUrl(t->Url))));
      return;
    }
    const HttpBodySink* sink = t->DemandSink != nullptr ? t->DemandSink : &t->BufferSink;
    t->Exchange = std::make_unique<CurlExchange>(handle, t->Conf, env_, t->Url, sink);
    ++running_per_host_[t->Host];
    if (std::optional<Result<HttpAnswer>> early = t->Exchange->Start()) {
      Complete(t, handle, std::move(*early));
      return;
    }
    running_[handle] = t;
    curl_multi_add_handle(multi_, handle);
  }

  // A queued hint no longer wanted: its completion is told (when the transfers are next run)
  // that the file was not found, and a download of it makes its own transfer.
  void Drop(Transfer* t) {
    logging::Debugf("Prefetch of %s dropped: its server has been given up", RedactUrl(t->Url));
    t->Started = true;
    t->Dropped = true;
    t->Answer = Result<HttpAnswer>(Error("dropped"));
    t->Counted = true;
    completed_.push_back(t->Key);
  }

  void Complete(Transfer* t, CURL* handle, Result<HttpAnswer> answer) {
    if (handle != nullptr) {
      long version = 0;
      if (answer.ok() && curl_easy_getinfo(handle, CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
          version >= CURL_HTTP_VERSION_2_0) {
        multiplexing_.insert(t->Host);
      }
      t->Exchange.reset();
      --running_per_host_[t->Host];
      if (idle_.size() < kIdleHandles) {
        idle_.push_back(handle);
      } else {
        curl_easy_cleanup(handle);
      }
    }
    t->Answer = std::move(answer);
    if (t->DemandSink != nullptr) return;
    if (t->Overflow) t->Body.clear();
    held_bytes_ += t->Body.size();
    if (t->Later) later_bytes_ += t->Body.size();
    t->Counted = true;
    finished_.push_back(t->Key);
    completed_.push_back(t->Key);
  }

  // Runs the transfers once; kForActivity first waits (briefly) for network activity.
  enum class Wait { kNo, kForActivity };
  void Drive(Wait wait) {
    driving_ = true;
    if (wait == Wait::kForActivity && !running_.empty())
      curl_multi_poll(multi_, nullptr, 0, kPollMillis, nullptr);
    int still_running = 0;
    curl_multi_perform(multi_, &still_running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* handle = message->easy_handle;
      CURLcode rc = message->data.result;
      auto found = running_.find(handle);
      if (found == running_.end()) continue;
      Transfer* t = found->second;
      running_.erase(found);
      curl_multi_remove_handle(multi_, handle);
      std::optional<Result<HttpAnswer>> answer = t->Exchange->Finish(rc);
      if (!answer.has_value()) {
        // A redirect: the handle is set up for the next hop.
        running_[handle] = t;
        curl_multi_add_handle(multi_, handle);
        continue;
      }
      Complete(t, handle, std::move(*answer));
    }
    NoteSlow();
    StartWaiting();
    RunCompletions();
    DropOverBudget();
    driving_ = false;
  }

  // Transfers under way for longer than kSlowAfter: their servers get their full share, and
  // their hints are told (which may queue more transfers).
  void NoteSlow() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<Slow> told;
    for (auto& [handle, t] : running_) {
      if (t->DemandSink != nullptr || now - t->StartedAt < kSlowAfter) continue;
      stalling_.insert(t->Host);
      if (t->OnSlow) told.push_back(std::move(t->OnSlow));
      t->OnSlow = nullptr;
    }
    for (Slow& slow : told) slow();
  }

  // A server that answers over HTTP/2 takes the transfers together over its one connection;
  // over HTTP/1.1 each transfer at the same time is a connection of its own.
  int Limit(const std::string& host) {
    if (multiplexing_.count(host) != 0 || stalling_.count(host) != 0) return kMaxPrefetchesPerHost;
    return hinted_per_host_[host] >= kHintsBeforeParallel ? kMaxPrefetchesPerHost : 1;
  }

  // The bytes of a completed transfer's answer leave the count of those held.
  void Release(const Transfer& t) {
    held_bytes_ -= t.Body.size();
    if (t.Later) later_bytes_ -= t.Body.size();
  }

  // Starts the transfers waiting in `queue` while the server has free transfers and the answers
  // held stay under `budget` (counted in `held`).
  void StartFrom(const std::string& host, std::deque<std::string>& queue, const size_t& held,
                 size_t budget) {
    while (!queue.empty() && running_per_host_[host] < Limit(host) && held < budget &&
           held_bytes_ < kPrefetchMemoryBudget) {
      auto found = prefetched_.find(queue.front());
      queue.pop_front();
      // Taken by a download meanwhile: that download made its own transfer.
      if (found == prefetched_.end() || found->second->Started) continue;
      Transfer* t = found->second.get();
      if (t->StillWanted && !t->StillWanted()) {
        Drop(t);
        continue;
      }
      Start(t);
    }
  }

  void StartWaiting() {
    for (auto& [host, queue] : waiting_) {
      StartFrom(host, queue.First, held_bytes_, kPrefetchMemoryBudget);
      // Later hints take only what the first ones leave free.
      if (queue.First.empty()) StartFrom(host, queue.Later, later_bytes_, kLaterPrefetchBudget);
    }
  }

  void RunCompletions() {
    while (!completed_.empty()) {
      std::string key = std::move(completed_.front());
      completed_.pop_front();
      auto found = prefetched_.find(key);
      if (found == prefetched_.end()) continue;
      Transfer* t = found->second.get();
      if (!t->Done) continue;
      Completion done = std::move(t->Done);
      t->Done = nullptr;
      const Result<HttpAnswer>& answer = *t->Answer;
      bool ok = answer.ok() && answer->StatusCode == 200 && answer->BodyError.ok();
      // The completion may queue more transfers (never drive them: this is inside Drive).
      done(ok, ok ? std::string_view(t->Body) : std::string_view());
    }
  }

  void DropOverBudget() {
    while (held_bytes_ > kPrefetchMemoryBudget && !finished_.empty()) {
      std::string key = std::move(finished_.front());
      finished_.pop_front();
      auto found = prefetched_.find(key);
      if (found == prefetched_.end() || !found->second->Counted || found->second->Claimed) {
        continue;
      }
      logging::Debugf("Prefetched answer to %s dropped: memory budget reached",
                      RedactUrl(found->second->Url));
      Release(*found->second);
      prefetched_.erase(found);
    }
  }

  const Environment& env_;
  std::shared_ptr<HttpConnectionCache> connections_;
  CURLM* multi_ = nullptr;
  bool driving_ = false;
  bool asked_ = false;
  // Every transfer fetched ahead that no download has taken yet, by key.
  std::unordered_map<std::string, std::unique_ptr<Transfer>> prefetched_;
  // Keys hinted or fetched in this run.
  std::unordered_set<std::string> seen_;
  // Transfers fetched ahead and not started yet, per host, in the order hinted: the first
  // ones, then the later ones.
  struct HostQueue {
    std::deque<std::string> First;
    std::deque<std::string> Later;
  };
  std::map<std::string, HostQueue> waiting_;
  std::unordered_map<std::string, int> running_per_host_;
  std::unordered_map<std::string, int> hinted_per_host_;
  // Servers that have answered over HTTP/2 (or later), whose transfers share a connection.
  std::unordered_set<std::string> multiplexing_;
  // Servers with a transfer fetched ahead that was slow.
  std::unordered_set<std::string> stalling_;
  std::unordered_map<CURL*, Transfer*> running_;
  // Completed transfers fetched ahead whose completion has yet to run; all completed ones in
  // the order they completed (the oldest are dropped first).
  std::deque<std::string> completed_;
  std::deque<std::string> finished_;
  size_t held_bytes_ = 0;
  // The part of held_bytes_ that answers later hints.
  size_t later_bytes_ = 0;
  std::vector<CURL*> idle_;
};

}  // namespace

std::unique_ptr<ParallelFetcher> NewCurlParallelFetcher(
    const Environment& env, std::shared_ptr<HttpConnectionCache> connections) {
  return std::make_unique<CurlParallelFetcher>(env, std::move(connections));
}

}  // namespace tw::net
