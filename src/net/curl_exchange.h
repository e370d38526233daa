// One GET carried out over a libcurl easy handle, a redirect hop at a time: the handle is set up
// for a hop, whoever drives it (curl_easy_perform, or a multi handle) runs the transfer, and the
// exchange reads what the hop saw and either ends with the final answer or sets the handle up
// for the next hop. The one-at-a-time client and the parallel fetcher share it, so that both
// give the same answers and the same error texts.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>

#include "net/http_client.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::net {

// What the downloads of one owner share: a libcurl share handle (open connections, DNS answers
// and TLS sessions), so that every request to a server after the first reuses its connection,
// and one idle easy handle for the next one-at-a-time client.
class HttpConnectionCache {
 public:
  HttpConnectionCache();
  HttpConnectionCache(const HttpConnectionCache&) = delete;
  HttpConnectionCache& operator=(const HttpConnectionCache&) = delete;
  ~HttpConnectionCache();

  // The idle handle, or nullptr when there is none.
  CURL* Take();
  // Keeps the handle for the next client; a second handle is not kept.
  void Give(CURL* handle);
  // The share handle every transfer of this owner uses (nullptr when libcurl could not make one).
  CURLSH* Share() const { return share_; }

 private:
  CURL* idle_ = nullptr;
  CURLSH* share_ = nullptr;
};

void EnsureCurlGlobalInit();

class CurlExchange {
 public:
  // `sink` must outlive the exchange.
  CurlExchange(CURL* handle, const HttpClientConf& conf, const Environment& env, std::string url,
               const HttpBodySink* sink);
  ~CurlExchange();
  CurlExchange(const CurlExchange&) = delete;
  CurlExchange& operator=(const CurlExchange&) = delete;

  // Sets the handle up for the first hop. A value means the exchange ended before any transfer
  // (the URL could not be prepared).
  std::optional<Result<HttpAnswer>> Start();
  // Called once the transfer of the current hop ended with `rc`: the final answer, or nullopt
  // when the handle has been set up for the next hop (a redirect).
  std::optional<Result<HttpAnswer>> Finish(CURLcode rc);

  const std::string& current_url() const { return current_; }

 private:
  // What one hop saw.
  struct HopState {
    CURL* Handle = nullptr;
    const HttpBodySink* Sink = nullptr;
    bool HeadersDone = false;
    long HttpStatus = 0;
    bool SinkFailed = false;
    Status SinkError;
    size_t Dropped = 0;
  };

  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static size_t OnBody(char* data, size_t size, size_t count, void* user);

  // The time check and the set-up of a hop of `current_`.
  std::optional<Result<HttpAnswer>> StartHop();
  Status PrepareHop(std::chrono::milliseconds remaining);
  void ReleaseHopOptions();
  std::string CurlMessage(CURLcode rc) const;

  CURL* handle_;
  const HttpClientConf& conf_;
  const Environment& env_;
  const HttpBodySink* sink_;
  std::string current_;
  std::chrono::steady_clock::time_point deadline_;
  int redirects_ = 0;
  HopState hop_;
  Status prepared_;
  curl_slist* proxy_headers_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE] = {0};
};

}  // namespace tw::net
