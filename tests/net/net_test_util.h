// Shared pieces of the network tests: a shortened client time limit and a controlled proxy
// environment.
#pragma once

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"

namespace tw::net::testing {

using EnvValues = std::map<std::string, std::optional<std::string>>;

// Sets (or removes, for nullopt) environment variables and puts the old values back when it
// goes away.
class ScopedEnv {
 public:
  explicit ScopedEnv(const EnvValues& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every proxy variable the client or libcurl could look at, removed.
inline EnvValues NoProxyEnvironment() {
  EnvValues env;
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY",
                           "no_proxy", "ALL_PROXY", "all_proxy"}) {
    env[name] = std::nullopt;
  }
  return env;
}

// Makes libcurl clients (over the process environment) with a short time limit.
class ShortTimeLimit : public HttpClientFactory {
 public:
  explicit ShortTimeLimit(std::chrono::milliseconds limit) : limit_(limit) {}
  std::unique_ptr<HttpClient> NewClient(const HttpClientConf& conf) override {
    HttpClientConf shorter = conf;
    shorter.HttpTimeout = limit_;
    return NewCurlHttpClient(shorter, env_);
  }

 private:
  std::chrono::milliseconds limit_;
  SystemEnvironment env_;
};

}  // namespace tw::net::testing
