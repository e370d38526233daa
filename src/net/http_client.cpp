#include "net/http_client.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <mutex>
#include <vector>

#include "net/curl_exchange.h"
#include "net/http_client_internal.h"
#include "net/parallel_fetcher.h"
#include "net/url_parts.h"
#include "util/format.h"

namespace tw::net {

std::string BasicAuthorization(const std::string& username, const std::string& password) {
  std::string plain = username + ":" + password;
  std::vector<unsigned char> out(4 * ((plain.size() + 2) / 3) + 1);
  int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size()));
  return "Basic " + std::string(reinterpret_cast<const char*>(out.data()), n < 0 ? 0 : n);
}

namespace {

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
    CurlExchange exchange(handle_, conf_, env_, url, &sink);
    std::optional<Result<HttpAnswer>> answer = exchange.Start();
    while (!answer.has_value()) answer = exchange.Finish(curl_easy_perform(handle_));
    return std::move(*answer);
  }

 private:
  HttpClientConf conf_;
  const Environment& env_;
  CURL* handle_ = nullptr;
};

}  // namespace

std::unique_ptr<HttpClient> NewCurlHttpClient(const HttpClientConf& conf, const Environment& env) {
  return std::make_unique<CurlHttpClient>(conf, env);
}

CurlHttpClientFactory::CurlHttpClientFactory(const Environment& env, bool parallel)
    : env_(env), connections_(NewHttpConnectionCache()) {
  if (parallel) fetcher_ = NewCurlParallelFetcher(env_, connections_);
}

CurlHttpClientFactory::~CurlHttpClientFactory() = default;

std::unique_ptr<HttpClient> CurlHttpClientFactory::NewClient(const HttpClientConf& conf) {
  HttpClientConf shared = conf;
  if (!shared.Connections) shared.Connections = connections_;
  return NewCurlHttpClient(shared, env_);
}

}  // namespace tw::net
