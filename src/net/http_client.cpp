#include "net/http_client.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <mutex>
#include <vector>

#include "net/env_proxy.h"
#include "net/url_parts.h"
#include "util/build_config.h"
#include "util/format.h"

namespace tw::net {

class HttpConnectionCache {
 public:
  HttpConnectionCache() = default;
  HttpConnectionCache(const HttpConnectionCache&) = delete;
  HttpConnectionCache& operator=(const HttpConnectionCache&) = delete;
  ~HttpConnectionCache() {
    if (idle_ != nullptr) curl_easy_cleanup(idle_);
  }

  // The idle handle (with its open connections), or nullptr when there is none.
  CURL* Take() {
    CURL* handle = idle_;
    idle_ = nullptr;
    return handle;
  }
  // Keeps the handle for the next client; a second handle is not kept.
  void Give(CURL* handle) {
    if (idle_ == nullptr) {
      idle_ = handle;
    } else {
      curl_easy_cleanup(handle);
    }
  }

 private:
  CURL* idle_ = nullptr;
};

std::shared_ptr<HttpConnectionCache> NewHttpConnectionCache() {
  return std::make_shared<HttpConnectionCache>();
}

std::string BasicAuthorization(const std::string& username, const std::string& password) {
  std::string plain = username + ":" + password;
  std::vector<unsigned char> out(4 * ((plain.size() + 2) / 3) + 1);
  int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size()));
  return "Basic " + std::string(reinterpret_cast<const char*>(out.data()), n < 0 ? 0 : n);
}

namespace {

constexpr int kMaxRedirects = 10;
// Bodies of answers other than 200 are read and dropped so that the connection stays usable;
// a larger one is cut off instead.
constexpr size_t kMaxDroppedBody = 1 << 20;

#ifdef CURL_WRITEFUNC_ERROR
constexpr size_t kWriteAbort = CURL_WRITEFUNC_ERROR;
#else
constexpr size_t kWriteAbort = 0;
#endif

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one request (one hop of a redirect chain) saw.
struct HopState {
  CURL* handle = nullptr;
  const HttpBodySink* sink = nullptr;
  bool headers_done = false;
  long status = 0;
  bool sink_failed = false;
  Status sink_error;
  size_t dropped = 0;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<HopState*>(user);
  size_t len = size * count;
  std::string_view line(data, len);
  if (!hop->headers_done && (line == "\r\n" || line == "\n")) {
    long code = 0;
    curl_easy_getinfo(hop->handle, CURLINFO_RESPONSE_CODE, &code);
    // 1xx answers are interim; the final answer's headers follow them.
    if (code >= 200) {
      hop->headers_done = true;
      hop->status = code;
    }
  }
  return len;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<HopState*>(user);
  size_t len = size * count;
  if (hop->status == 200) {
    Status written = (*hop->sink)(std::string_view(data, len));
    if (!written.ok()) {
      hop->sink_failed = true;
      hop->sink_error = written;
      return kWriteAbort;
    }
    return len;
  }
  hop->dropped += len;
  return hop->dropped > kMaxDroppedBody ? kWriteAbort : len;
}

class CurlHttpClient : public HttpClient {
 public:
  CurlHttpClient(HttpClientConf conf, const Environment& env) : conf_(std::move(conf)), env_(env) {
    EnsureCurlGlobalInit();
    if (conf_.Connections) handle_ = conf_.Connections->Take();
    if (handle_ == nullptr) handle_ = curl_easy_init();
  }
  ~CurlHttpClient() override {
    if (handle_ == nullptr) return;
    if (conf_.Connections) {
      conf_.Connections->Give(handle_);
    } else {
      curl_easy_cleanup(handle_);
    }
  }
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  Result<HttpAnswer> Get(const std::string& url, const HttpBodySink& sink) override {
    if (handle_ == nullptr) return Errorf("Get \"%s\": could not start a transfer", RedactUrl(url));
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + conf_.HttpTimeout;
    std::string current = url;
    int redirects = 0;
    while (true) {
      auto remaining =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (remaining.count() <= 0) {
        return Errorf("Get \"%s\": time limit of %d ms exceeded", RedactUrl(current),
                      static_cast<int64_t>(conf_.HttpTimeout.count()));
      }
      HopState hop;
      hop.handle = handle_;
      hop.sink = &sink;
      curl_slist* proxy_headers = nullptr;
      Status prepared = PrepareHop(current, remaining, &hop, &proxy_headers);
      CURLcode rc = CURLE_OK;
      if (prepared.ok()) rc = curl_easy_perform(handle_);
      // The option list must outlive the transfer; the handle forgets it before it is freed.
      curl_easy_setopt(handle_, CURLOPT_PROXYHEADER, nullptr);
      curl_slist_free_all(proxy_headers);
      if (!prepared.ok()) {
        return Error::Wrap(prepared.error(), Sprintf("Get \"%s\"", RedactUrl(current)));
      }

      if (!hop.headers_done) {
        std::string why = rc == CURLE_OK ? "no answer received" : CurlMessage(rc);
        return Errorf("Get \"%s\": %s", RedactUrl(current), why);
      }
      if (hop.status == 200) {
        HttpAnswer answer{200, Ok()};
        if (rc != CURLE_OK) {
          answer.BodyError =
              hop.sink_failed
                  ? hop.sink_error
                  : Status(Errorf("Get \"%s\": %s", RedactUrl(current), CurlMessage(rc)));
        }
        return answer;
      }
      if (IsFollowedRedirect(hop.status)) {
        char* location = nullptr;
        curl_easy_getinfo(handle_, CURLINFO_REDIRECT_URL, &location);
        if (location != nullptr && *location != '\0') {
          if (++redirects > kMaxRedirects) {
            return Errorf("Get \"%s\": stopped after %d redirects", RedactUrl(location),
                          kMaxRedirects);
          }
          current = location;
          continue;
        }
      }
      return HttpAnswer{static_cast<int>(hop.status), Ok()};
    }
  }

 private:
  std::string CurlMessage(CURLcode rc) const {
    return errbuf_[0] != '\0' ? std::string(errbuf_) : std::string(curl_easy_strerror(rc));
  }

  // Sets the handle up for one request; the proxy is decided for this URL alone, so that a
  // redirect from an http to an https target (or back) gets the right proxy and credentials.
  Status PrepareHop(const std::string& url, std::chrono::milliseconds remaining, HopState* hop,
                    curl_slist** proxy_headers) {
    CURL* h = handle_;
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
    curl_easy_setopt(h, CURLOPT_HEADERDATA, hop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, hop);
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The proxy is always chosen here: libcurl's own reading of the environment is not used.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");

    auto target = SplitUrl(url);
    bool https_target = target && target->scheme == "https";
    if (conf_.Transport) {
      std::string proxy = UrlWithoutUserInfo(conf_.Transport->ProxyUrl);
      curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
      if (https_target && !conf_.Transport->ProxyConnectAuthorization.empty()) {
        std::string header = "Proxy-Authorization: " + conf_.Transport->ProxyConnectAuthorization;
        *proxy_headers = curl_slist_append(nullptr, header.c_str());
        curl_easy_setopt(h, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
        curl_easy_setopt(h, CURLOPT_PROXYHEADER, *proxy_headers);
      }
      return Ok();
    }
    auto chosen = ProxyForUrl(EnvProxyConfigFromEnvironment(env_), url);
    if (!chosen.ok()) return chosen.error();
    const std::string& proxy = chosen.value();
    if (proxy.empty()) {
      curl_easy_setopt(h, CURLOPT_PROXY, "");
      return Ok();
    }
    std::string bare = UrlWithoutUserInfo(proxy);
    curl_easy_setopt(h, CURLOPT_PROXY, bare.c_str());
    auto parts = SplitUrl(proxy);
    if (parts && parts->has_userinfo) {
      size_t colon = parts->userinfo.find(':');
      std::string user = PercentDecode(parts->userinfo.substr(0, colon));
      std::string password =
          colon == std::string::npos ? "" : PercentDecode(parts->userinfo.substr(colon + 1));
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, user.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, password.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    return Ok();
  }

  HttpClientConf conf_;
  const Environment& env_;
  CURL* handle_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE] = {0};
};

}  // namespace

std::unique_ptr<HttpClient> NewCurlHttpClient(const HttpClientConf& conf, const Environment& env) {
  return std::make_unique<CurlHttpClient>(conf, env);
}

std::unique_ptr<HttpClient> CurlHttpClientFactory::NewClient(const HttpClientConf& conf) {
  return NewCurlHttpClient(conf, env_);
}

}  // namespace tw::net
