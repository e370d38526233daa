// Shared pieces of the network tests: a shortened client time limit over a test environment.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/http_client_internal.h"
#include "support/environment.h"

namespace tw::net::testing {

// Makes libcurl clients with a short time limit, over the given environment (by default the
// machine's without proxy variables); the environment is read at each request, so a test may
// change its variables between requests.
class ShortTimeLimit : public HttpClientFactory {
 public:
  explicit ShortTimeLimit(std::chrono::milliseconds limit,
                          const Environment& env = DefaultEnvironment())
      : limit_(limit), env_(env) {}
  std::unique_ptr<HttpClient> NewClient(const HttpClientConf& conf) override {
    HttpClientConf shorter = conf;
    shorter.HttpTimeout = limit_;
    return NewCurlHttpClient(shorter, env_);
  }

 private:
  static const Environment& DefaultEnvironment() {
    static const tw::testing::FakeEnvironment kEnv = tw::testing::NoProxyEnvironment();
    return kEnv;
  }
  std::chrono::milliseconds limit_;
  const Environment& env_;
};

}  // namespace tw::net::testing
