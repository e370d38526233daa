// Requests through proxies: configured ones (credentials on the tunnel request only) and those
// taken from the environment.
#include "support/proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/downloader.h"
#include "net/net_test_util.h"
#include "support/environment.h"
#include "support/http_server.h"

namespace tw::net {
namespace {

using tw::net::testing::ShortTimeLimit;
using tw::testing::CapturingProxy;
using tw::testing::HttpServer;
using tw::testing::RecordedRequest;
using tw::testing::TinyProxy;

const char kBasicUserS3cret[] = "Basic dXNlcjpzM2NyZXQ=";  // user:s3cret

template <class T>
std::string ErrorText(const Result<T>& outcome) {
  return outcome.ok() ? "" : outcome.error().Text();
}
// The body a download got: empty when it failed.
std::string BodyOf(const Result<std::string>& outcome) { return outcome.ok() ? *outcome : ""; }

// A loopback port where nothing listens.
int DeadPort() {
  HttpServer gone;
  gone.Start();
  int port = gone.port();
  gone.Stop();
  return port;
}

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Start();
    server_.SetContent("/a.pom", "<project/>");
  }
  void TearDown() override { server_.Stop(); }

  std::string HttpUrl(const std::string& path) const { return server_.url() + path; }
  // An https URL for the same port: the TLS handshake cannot succeed against the plain server,
  // but the tunnel request is made first.
  std::string HttpsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(server_.port()) + path;
  }
  // A name for the server that is not written as a loopback address (the decimal form of
  // 127.0.0.1), so that environment proxies apply to it.
  std::string ProxiedHttpUrl(const std::string& path) const {
    return "http://2130706433:" + std::to_string(server_.port()) + path;
  }

  // The clients' environment: the machine's without proxy variables, until a test sets them.
  tw::testing::FakeEnvironment env_ = tw::testing::NoProxyEnvironment();
  ShortTimeLimit limit_{std::chrono::milliseconds(3000), env_};
  HttpServer server_;
  std::shared_ptr<Downloader> downloader_ = NewDownloader(limit_, nullptr, 100);
};

TEST_F(ProxyTest, CredentialsGoOnTheTunnelRequestOfAnHttpsTarget) {
  CapturingProxy proxy(CapturingProxy::ConnectMode::kAnswerThenClose);
  proxy.Start();
  DownloaderProxy conf{proxy.url(), "user", "s3cret", true};
  Result<std::string> r = downloader_->DownloadData(HttpsUrl("/a.pom"), "", conf);
  proxy.Stop();
  EXPECT_EQ(HttpStatusOf(r), -1);
  std::vector<RecordedRequest> seen = proxy.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Method, "CONNECT");
  EXPECT_EQ(seen[0].Target, "127.0.0.1:" + std::to_string(server_.port()));
  EXPECT_EQ(seen[0].Header("Proxy-Authorization"), kBasicUserS3cret);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ProxyTest, PlainHttpRequestThroughTheProxyCarriesNoCredentials) {
  CapturingProxy proxy(CapturingProxy::ConnectMode::kAnswerThenRelay);
  proxy.Start();
  DownloaderProxy conf{proxy.url(), "user", "s3cret", true};
  Result<std::string> r = downloader_->DownloadData(HttpUrl("/a.pom"), "", conf);
  proxy.Stop();
  ASSERT_TRUE(r.ok()) << ErrorText(r);
  EXPECT_EQ(BodyOf(r), "<project/>");
  std::vector<RecordedRequest> seen = proxy.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Method, "GET");
  EXPECT_EQ(seen[0].Target, HttpUrl("/a.pom"));
  EXPECT_FALSE(seen[0].HasHeader("Proxy-Authorization"));
  EXPECT_FALSE(seen[0].HasHeader("Authorization"));
  EXPECT_EQ(server_.CountRequests("/a.pom"), 1u);
}

TEST_F(ProxyTest, RedirectFromHttpToHttpsDecidesCredentialsPerHop) {
  server_.SetRedirect("/start", HttpsUrl("/a.pom"));
  CapturingProxy proxy(CapturingProxy::ConnectMode::kAnswerThenRelay);
  proxy.Start();
  DownloaderProxy conf{proxy.url(), "user", "s3cret", true};
  Result<std::string> r = downloader_->DownloadData(HttpUrl("/start"), "", conf);
  proxy.Stop();
  EXPECT_EQ(HttpStatusOf(r), -1);
  std::vector<RecordedRequest> seen = proxy.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Method, "GET");
  EXPECT_FALSE(seen[0].HasHeader("Proxy-Authorization"));
  EXPECT_EQ(seen[1].Method, "CONNECT");
  EXPECT_EQ(seen[1].Header("Proxy-Authorization"), kBasicUserS3cret);
}

TEST_F(ProxyTest, ProxyWithoutCredentialsSendsNone) {
  CapturingProxy proxy(CapturingProxy::ConnectMode::kAnswerThenClose);
  proxy.Start();
  DownloaderProxy conf{proxy.url(), "user", "s3cret", false};
  (void)downloader_->DownloadData(HttpsUrl("/a.pom"), "", conf);
  proxy.Stop();
  std::vector<RecordedRequest> seen = proxy.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Method, "CONNECT");
  EXPECT_FALSE(seen[0].HasHeader("Proxy-Authorization"));
}

TEST_F(ProxyTest, ConfiguredProxyIsUsedEvenForLoopbackTargets) {
  CapturingProxy proxy(CapturingProxy::ConnectMode::kAnswerThenRelay);
  proxy.Start();
  env_.Vars["NO_PROXY"] = "*";
  Result<std::string> r =
      downloader_->DownloadData(HttpUrl("/a.pom"), "", DownloaderProxy{proxy.url(), "", "", false});
  proxy.Stop();
  EXPECT_TRUE(r.ok()) << ErrorText(r);
  EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST_F(ProxyTest, TinyproxyWithBasicAuthRejectsPlainHttpWithoutCredentials) {
  TinyProxy proxy("user", "s3cret");
  proxy.Start();
  auto info = NewDownloaderConnectionInfo();
  auto d = NewDownloader(limit_, info, 3);
  Result<std::string> r =
      d->DownloadData(HttpUrl("/a.pom"), "", DownloaderProxy{proxy.url(), "user", "s3cret", true});
  proxy.Stop();
  EXPECT_EQ(HttpStatusOf(r), 407);
  EXPECT_EQ(ErrorText(r), "Download: Non-Success http code (407) received");
  EXPECT_EQ(info->ConnectionFailures["127.0.0.1:" + std::to_string(server_.port())],
            std::vector<std::string>{"Http code \"407\" received"});
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ProxyTest, TinyproxyAcceptsTheTunnelWithCredentials) {
  TinyProxy proxy("user", "s3cret");
  proxy.Start();
  Result<std::string> good = downloader_->DownloadData(
      HttpsUrl("/a.pom"), "", DownloaderProxy{proxy.url(), "user", "s3cret", true});
  Result<std::string> bad = downloader_->DownloadData(
      HttpsUrl("/a.pom"), "", DownloaderProxy{proxy.url(), "user", "wrong", true});
  proxy.Stop();
  // The tunnel stands, then TLS fails against the plain server; the wrong password fails at
  // the tunnel already.
  EXPECT_EQ(HttpStatusOf(good), -1);
  EXPECT_EQ(HttpStatusOf(bad), -1);
  EXPECT_EQ(ErrorText(good).find("CONNECT tunnel failed"), std::string::npos) << ErrorText(good);
  EXPECT_NE(ErrorText(bad).find("CONNECT tunnel failed"), std::string::npos) << ErrorText(bad);
}

TEST_F(ProxyTest, EnvironmentProxyCarriesARealRequest) {
  TinyProxy proxy;
  proxy.Start();
  {
    env_.Vars["HTTP_PROXY"] = proxy.url();
    Result<std::string> r = downloader_->DownloadData(ProxiedHttpUrl("/a.pom"), "", std::nullopt);
    EXPECT_TRUE(r.ok()) << ErrorText(r) << proxy.Log();
    EXPECT_EQ(BodyOf(r), "<project/>");
  }
  {
    env_.Vars["HTTP_PROXY"] = proxy.url();
    env_.Vars["NO_PROXY"] = "example.org, 2130706433";
    Result<std::string> r =
        downloader_->DownloadData(ProxiedHttpUrl("/direct.pom"), "", std::nullopt);
    EXPECT_EQ(HttpStatusOf(r), 404);
  }
  proxy.Stop();
  std::string log = proxy.Log();
  EXPECT_NE(log.find("/a.pom"), std::string::npos) << log;
  EXPECT_EQ(log.find("/direct.pom"), std::string::npos) << log;
  EXPECT_EQ(server_.CountRequests("/a.pom"), 1u);
  EXPECT_EQ(server_.CountRequests("/direct.pom"), 1u);
}

struct EnvCase {
  std::string Name;
  // Variables to set; "PROXY" stands for the capturing proxy's address, "DEAD" for a port
  // where nothing listens.
  std::map<std::string, std::string> Env;
  bool Https;             // target an https URL (the proxy then sees a CONNECT)
  bool ThroughProxy;      // whether the capturing proxy sees the request
  std::string ProxyAuth;  // the Proxy-Authorization it sees
};

void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.Name; }

class EnvironmentProxyTest : public ProxyTest, public ::testing::WithParamInterface<EnvCase> {};

TEST_P(EnvironmentProxyTest, ChoosesTheProxy) {
  const EnvCase& c = GetParam();
  CapturingProxy proxy(CapturingProxy::ConnectMode::kAnswerThenRelay);
  proxy.Start();
  const std::string proxy_hostport = "127.0.0.1:" + std::to_string(proxy.port());
  const std::string dead_hostport = "127.0.0.1:" + std::to_string(DeadPort());
  std::map<std::string, std::optional<std::string>> env;
  for (auto [name, value] : c.Env) {
    for (auto [from, to] :
         {std::pair<std::string, std::string>{"PROXY", proxy_hostport}, {"DEAD", dead_hostport}}) {
      for (size_t at; (at = value.find(from)) != std::string::npos;) {
        value.replace(at, from.size(), to);
      }
    }
    env[name] = value;
  }
  std::string url = c.Https ? "https://2130706433:" + std::to_string(server_.port()) + "/a.pom"
                            : ProxiedHttpUrl("/a.pom");
  Result<std::string> r = Error("not asked");
  {
    for (const auto& [name, value] : env) env_.Vars[name] = value;
    r = downloader_->DownloadData(url, "", std::nullopt);
  }
  proxy.Stop();
  std::vector<RecordedRequest> seen = proxy.Requests();
  if (!c.ThroughProxy) {
    EXPECT_TRUE(seen.empty());
    if (!c.Https) {
      EXPECT_TRUE(r.ok()) << ErrorText(r);
    }
    return;
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Method, c.Https ? "CONNECT" : "GET");
  EXPECT_EQ(seen[0].Header("Proxy-Authorization"), c.ProxyAuth);
  if (!c.Https) {
    EXPECT_TRUE(r.ok()) << ErrorText(r);
    EXPECT_EQ(BodyOf(r), "<project/>");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentProxyTest,
    ::testing::Values(
        EnvCase{"UpperHttp", {{"HTTP_PROXY", "http://PROXY"}}, false, true, ""},
        EnvCase{"LowerHttp", {{"http_proxy", "http://PROXY"}}, false, true, ""},
        EnvCase{"UpperReadFirst",
                {{"HTTP_PROXY", "http://PROXY"}, {"http_proxy", "http://DEAD"}},
                false,
                true,
                ""},
        EnvCase{"WithoutScheme", {{"HTTP_PROXY", "PROXY"}}, false, true, ""},
        EnvCase{"HttpsProxyForHttps", {{"HTTPS_PROXY", "http://PROXY"}}, true, true, ""},
        EnvCase{"LowerHttpsProxy", {{"https_proxy", "http://PROXY"}}, true, true, ""},
        EnvCase{"HttpProxyNotForHttps", {{"HTTP_PROXY", "http://PROXY"}}, true, false, ""},
        EnvCase{"HttpsProxyNotForHttp", {{"HTTPS_PROXY", "http://PROXY"}}, false, false, ""},
        EnvCase{"AllProxyIgnored",
                {{"ALL_PROXY", "http://PROXY"}, {"all_proxy", "http://PROXY"}},
                false,
                false,
                ""},
        EnvCase{"NoProxyHost",
                {{"HTTP_PROXY", "http://PROXY"}, {"NO_PROXY", "2130706433"}},
                false,
                false,
                ""},
        EnvCase{"LowerNoProxy",
                {{"HTTP_PROXY", "http://PROXY"}, {"no_proxy", "2130706433"}},
                false,
                false,
                ""},
        EnvCase{"NoProxyOtherPort",
                {{"HTTP_PROXY", "http://PROXY"}, {"NO_PROXY", "2130706433:1"}},
                false,
                true,
                ""},
        EnvCase{"CredentialsInTheProxyUrl",
                {{"HTTP_PROXY", "http://user:s3cret@PROXY"}},
                false,
                true,
                kBasicUserS3cret},
        EnvCase{"EscapedCredentials",
                {{"HTTPS_PROXY", "http://us%65r:s3cr%65t@PROXY"}},
                true,
                true,
                "Basic dXNlcjpzM2NyZXQ="}),
    [](const auto& info) { return info.param.Name; });

TEST_F(ProxyTest, LoopbackTargetsAreReachedDirectly) {
  int dead = DeadPort();
  env_.Vars["HTTP_PROXY"] = "http://127.0.0.1:" + std::to_string(dead);
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    std::string url = "http://" + host + ":" + std::to_string(server_.port()) + "/a.pom";
    Result<std::string> r = downloader_->DownloadData(url, "", std::nullopt);
    EXPECT_TRUE(r.ok()) << host << ": " << ErrorText(r);
  }
}

TEST_F(ProxyTest, InvalidEnvironmentProxyFailsTheRequest) {
  env_.Vars["HTTP_PROXY"] = "http://:8080";
  auto info = NewDownloaderConnectionInfo();
  auto d = NewDownloader(limit_, info, 3);
  std::string url = ProxiedHttpUrl("/a.pom");
  Result<std::string> r = d->DownloadData(url, "", std::nullopt);
  EXPECT_EQ(HttpStatusOf(r), -1);
  EXPECT_EQ(ErrorText(r), "Download: Couldn't download file \"" + url + "\": Get \"" + url +
                              "\": invalid proxy address \"http://:8080\"");
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace tw::net
