#include "net/curl_exchange.h"

#include <mutex>

#include "net/env_proxy.h"
#include "net/url_parts.h"
#include "util/build_config.h"
#include "util/format.h"

namespace tw::net {

namespace {

constexpr int kMaxRedirects = 10;
// Bodies of answers other than 200 are read and dropped so that the connection stays usable;
// a larger one is cut off instead.
constexpr size_t kMaxDroppedBody = 1 << 20;
// Idle connections kept open for later requests (libcurl keeps a handful by default, too few for
// the parallel transfers of a cold run).
constexpr long kMaxKeptConnections = 64;

#ifdef CURL_WRITEFUNC_ERROR
constexpr size_t kWriteAbort = CURL_WRITEFUNC_ERROR;
#else
constexpr size_t kWriteAbort = 0;
#endif

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpConnectionCache::HttpConnectionCache() {
  EnsureCurlGlobalInit();
  share_ = curl_share_init();
  if (share_ != nullptr) {
    // Every transfer of the owner runs on the thread that owns it: no locking is needed.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
}

HttpConnectionCache::~HttpConnectionCache() {
  if (idle_ != nullptr) curl_easy_cleanup(idle_);
  if (share_ != nullptr) curl_share_cleanup(share_);
}

CURL* HttpConnectionCache::Take() {
  CURL* handle = idle_;
  idle_ = nullptr;
  return handle;
}

void HttpConnectionCache::Give(CURL* handle) {
  if (idle_ == nullptr) {
    idle_ = handle;
  } else {
    curl_easy_cleanup(handle);
  }
}

std::shared_ptr<HttpConnectionCache> NewHttpConnectionCache() {
  return std::make_shared<HttpConnectionCache>();
}

CurlExchange::CurlExchange(CURL* handle, const HttpClientConf& conf, const Environment& env,
                           std::string url, const HttpBodySink* sink)
    : handle_(handle),
      conf_(conf),
      env_(env),
      sink_(sink),
      current_(std::move(url)),
      deadline_(std::chrono::steady_clock::now() + conf.HttpTimeout) {}

CurlExchange::~CurlExchange() { ReleaseHopOptions(); }

std::optional<Result<HttpAnswer>> CurlExchange::Start() { return StartHop(); }

std::optional<Result<HttpAnswer>> CurlExchange::StartHop() {
  auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  if (remaining.count() <= 0) {
    return Result<HttpAnswer>(Errorf("Get \"%s\": time limit of %d ms exceeded",
                                     RedactUrl(current_),
                                     static_cast<int64_t>(conf_.HttpTimeout.count())));
  }
  hop_ = HopState{};
  hop_.Handle = handle_;
  hop_.Sink = sink_;
  prepared_ = PrepareHop(remaining);
  if (!prepared_.ok()) {
    ReleaseHopOptions();
    return Result<HttpAnswer>(
        Error::Wrap(prepared_.error(), Sprintf("Get \"%s\"", RedactUrl(current_))));
  }
  return std::nullopt;
}

void CurlExchange::ReleaseHopOptions() {
  if (proxy_headers_ == nullptr) return;
  // The option list must outlive the transfer; the handle forgets it before it is freed.
  curl_easy_setopt(handle_, CURLOPT_PROXYHEADER, nullptr);
  curl_slist_free_all(proxy_headers_);
  proxy_headers_ = nullptr;
}

std::optional<Result<HttpAnswer>> CurlExchange::Finish(CURLcode rc) {
  ReleaseHopOptions();
  if (!hop_.HeadersDone) {
    std::string why = rc == CURLE_OK ? "no answer received" : CurlMessage(rc);
    return Result<HttpAnswer>(Errorf("Get \"%s\": %s", RedactUrl(current_), why));
  }
  if (hop_.HttpStatus == 200) {
    HttpAnswer answer{200, Ok()};
    answer.TimedOut = rc == CURLE_OPERATION_TIMEDOUT && !hop_.SinkFailed;
    if (rc != CURLE_OK) {
      answer.BodyError =
          hop_.SinkFailed ? hop_.SinkError
                          : Status(Errorf("Get \"%s\": %s", RedactUrl(current_), CurlMessage(rc)));
    }
    return Result<HttpAnswer>(answer);
  }
  if (IsFollowedRedirect(hop_.HttpStatus)) {
    char* location = nullptr;
    curl_easy_getinfo(handle_, CURLINFO_REDIRECT_URL, &location);
    if (location != nullptr && *location != '\0') {
      if (++redirects_ > kMaxRedirects) {
        return Result<HttpAnswer>(
            Errorf("Get \"%s\": stopped after %d redirects", RedactUrl(location), kMaxRedirects));
      }
      current_ = location;
      return StartHop();
    }
  }
  return Result<HttpAnswer>(HttpAnswer{static_cast<int>(hop_.HttpStatus), Ok()});
}

std::string CurlExchange::CurlMessage(CURLcode rc) const {
  return errbuf_[0] != '\0' ? std::string(errbuf_) : std::string(curl_easy_strerror(rc));
}

size_t CurlExchange::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<HopState*>(user);
  size_t len = size * count;
  std::string_view line(data, len);
  if (!hop->HeadersDone && (line == "\r\n" || line == "\n")) {
    long code = 0;
    curl_easy_getinfo(hop->Handle, CURLINFO_RESPONSE_CODE, &code);
    // 1xx answers are interim; the final answer's headers follow them.
    if (code >= 200) {
      hop->HeadersDone = true;
      hop->HttpStatus = code;
    }
  }
  return len;
}

size_t CurlExchange::OnBody(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<HopState*>(user);
  size_t len = size * count;
  if (hop->HttpStatus == 200) {
    Status written = (*hop->Sink)(std::string_view(data, len));
    if (!written.ok()) {
      hop->SinkFailed = true;
      hop->SinkError = written;
      return kWriteAbort;
    }
    return len;
  }
  hop->Dropped += len;
  return hop->Dropped > kMaxDroppedBody ? kWriteAbort : len;
}

// Sets the handle up for one request; the proxy is decided for this URL alone, so that a
// redirect from an http to an https target (or back) gets the right proxy and credentials.
Status CurlExchange::PrepareHop(std::chrono::milliseconds remaining) {
  CURL* h = handle_;
  const std::string& url = current_;
  curl_easy_reset(h);
  errbuf_[0] = '\0';
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  curl_easy_setopt(h, CURLOPT_USERAGENT, (std::string("tarnwick/") + kBuildVersion).c_str());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop_);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop_);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, kMaxKeptConnections);
  if (conf_.Connections && conf_.Connections->Share() != nullptr) {
    curl_easy_setopt(h, CURLOPT_SHARE, conf_.Connections->Share());
  }
  // The proxy is always chosen here: libcurl's own reading of the environment is not used.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");

  auto target = SplitUrl(url);
  bool https_target = target && target->Scheme == "https";
  // Several transfers to an HTTP/2 server share its connection instead of opening more (only
  // TLS tells whether the server speaks it).
  if (https_target) curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
  if (conf_.Transport) {
    std::string proxy = UrlWithoutUserInfo(conf_.Transport->ProxyUrl);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    if (https_target && !conf_.Transport->ProxyConnectAuthorization.empty()) {
      std::string header = "Proxy-Authorization: " + conf_.Transport->ProxyConnectAuthorization;
      proxy_headers_ = curl_slist_append(nullptr, header.c_str());
      curl_easy_setopt(h, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
      curl_easy_setopt(h, CURLOPT_PROXYHEADER, proxy_headers_);
    }
    return Ok();
  }
  TW_TRY(const std::string proxy, ProxyForUrl(EnvProxyConfigFromEnvironment(env_), url));
  if (proxy.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    return Ok();
  }
  std::string bare = UrlWithoutUserInfo(proxy);
  curl_easy_setopt(h, CURLOPT_PROXY, bare.c_str());
  auto parts = SplitUrl(proxy);
  if (parts && parts->HasUserinfo) {
    size_t colon = parts->Userinfo.find(':');
    std::string user = PercentDecode(parts->Userinfo.substr(0, colon));
    std::string password =
        colon == std::string::npos ? "" : PercentDecode(parts->Userinfo.substr(colon + 1));
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, user.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, password.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  return Ok();
}

}  // namespace tw::net
