// The HTTP client behind the downloader: one GET at a time over libcurl, with a time limit for
// the whole exchange (connection, every redirect, headers and body), redirects followed one hop
// at a time, TLS checked against the system's trusted roots, and the proxy chosen per hop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/environment.h"
#include "util/error.h"

namespace tw::net {

// A transport set up for a configured proxy: every request goes to ProxyUrl. When
// ProxyConnectAuthorization is not empty it is sent as the "Proxy-Authorization" header of the
// tunnel request (CONNECT) made for an https target; plain http requests carry no credentials.
struct HttpTransport {
  std::string ProxyUrl;
  std::string ProxyConnectAuthorization;
};

// Open connections (and DNS answers, TLS sessions) kept between the clients of one owner (a
// run, or a downloader), so that many small requests to one server share one connection.
// Opaque; made by NewHttpConnectionCache.
class HttpConnectionCache;
class ParallelFetcher;
std::shared_ptr<HttpConnectionCache> NewHttpConnectionCache();

struct HttpClientConf {
  std::chrono::milliseconds HttpTimeout{std::chrono::seconds(15)};
  // Absent: no configured proxy; the proxy is then taken from the environment for each hop.
  std::optional<HttpTransport> Transport;
  // Optional: where the client takes its connection from and puts it back.
  std::shared_ptr<HttpConnectionCache> Connections;
};

// Receives the body of a 200 answer chunk by chunk; an error stops the transfer.
using HttpBodySink = std::function<Status(std::string_view chunk)>;

// The final answer of a GET (after redirects). Only the body of a 200 answer goes to the sink;
// other bodies are dropped. BodyError tells why the body of a 200 answer was not read to the end
// (a read failure, the time limit, or the sink's own error).
struct HttpAnswer {
  int StatusCode = 0;
  Status BodyError;
  // Whether the body stopped because the time limit passed: the server stalled, which counts
  // against it as a connection failure does.
  bool TimedOut = false;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends a GET. An error means no answer was had: the connection failed, the time limit passed
  // before the final answer's headers, TLS failed, too many redirects...
  virtual Result<HttpAnswer> Get(const std::string& url, const HttpBodySink& sink) = 0;
};

// Makes the HTTP client of each download. One factory is made by the front end for the run and
// handed down; tests hand down their own.
class HttpClientFactory {
 public:
  virtual ~HttpClientFactory() = default;
  virtual std::unique_ptr<HttpClient> NewClient(const HttpClientConf& conf) = 0;
  // The connections every download made through this factory shares; nullptr when each
  // downloader keeps its own.
  virtual std::shared_ptr<HttpConnectionCache> SharedConnections() { return nullptr; }
  // The fetcher that downloads go through, which can also fetch ahead; nullptr when every
  // download is a client's GET made when it is asked for.
  virtual ParallelFetcher* Fetcher() { return nullptr; }
};

// The factory of libcurl clients. Without a configured proxy a client takes it from the
// environment's proxy variables. Every transfer of the factory shares one connection cache (one
// connection per server for one-at-a-time downloads, one TLS handshake per server), and with
// `parallel` downloads go through a fetcher that fetches hinted files ahead.
class CurlHttpClientFactory : public HttpClientFactory {
 public:
  explicit CurlHttpClientFactory(const Environment& env, bool parallel = true);
  ~CurlHttpClientFactory() override;
  CurlHttpClientFactory(const CurlHttpClientFactory&) = delete;
  CurlHttpClientFactory& operator=(const CurlHttpClientFactory&) = delete;

  std::unique_ptr<HttpClient> NewClient(const HttpClientConf& conf) override;
  std::shared_ptr<HttpConnectionCache> SharedConnections() override { return connections_; }
  ParallelFetcher* Fetcher() override { return fetcher_.get(); }

 private:
  const Environment& env_;
  std::shared_ptr<HttpConnectionCache> connections_;
  // Declared after the connections it uses, so that it goes first.
  std::unique_ptr<ParallelFetcher> fetcher_;
};

// "Basic " and the standard Base64 (with padding) of user name, ":" and password.
std::string BasicAuthorization(const std::string& username, const std::string& password);

}  // namespace tw::net
