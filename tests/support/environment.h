// The machine's environment and a libcurl client factory over it, for tests that reach the
// in-process servers through the real client.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "net/http_client.h"
#include "util/environment.h"

namespace tw::testing {

// The test process's own environment, /proc/self read once as main() does.
inline const Environment& SystemEnv() {
  static const SystemEnvironment kEnv(ReadProcessSelf());
  return kEnv;
}

// The machine's environment with another home directory (or none: UserHome fails as with an
// unset $HOME) and, for GetEnv, the variables of Overrides set (a value) or unset (nullopt).
class HomeEnvironment : public SystemEnvironment {
 public:
  explicit HomeEnvironment(std::optional<std::string> home) : home_(std::move(home)) {}
  Result<std::string> UserHome() const override {
    if (!home_) return Error("$HOME is not defined");
    return *home_;
  }
  std::optional<std::string> GetEnv(const std::string& name) const override {
    if (auto it = Overrides.find(name); it != Overrides.end()) return it->second;
    return SystemEnvironment::GetEnv(name);
  }

  std::map<std::string, std::optional<std::string>> Overrides;

 private:
  std::optional<std::string> home_;
};

// The machine's environment whose Abs fails with the given text.
class NoWorkingDirEnvironment : public SystemEnvironment {
 public:
  explicit NoWorkingDirEnvironment(std::string error) : error_(std::move(error)) {}
  Result<std::string> Abs(const std::string&) const override { return Error(error_); }

 private:
  std::string error_;
};

// Every proxy variable the client could look at, unset.
inline std::map<std::string, std::optional<std::string>> NoProxyVariables() {
  std::map<std::string, std::optional<std::string>> unset;
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY",
                           "no_proxy", "ALL_PROXY", "all_proxy"}) {
    unset[name] = std::nullopt;
  }
  return unset;
}

// The machine's environment (its own home) without proxy variables: the start of a test's
// environment for the HTTP clients, whose variables the test then sets in Overrides.
inline HomeEnvironment NoProxyEnvironment() {
  HomeEnvironment env(SystemEnv().GetEnv("HOME"));
  env.Overrides = NoProxyVariables();
  return env;
}

// Downloads one at a time: answers fetched ahead would outlive the test (and its server) that
// hinted them. Tests of fetching ahead make a factory of their own. The machine's proxy
// variables do not apply.
inline net::HttpClientFactory& CurlHttp() {
  static const HomeEnvironment kEnv = NoProxyEnvironment();
  static net::CurlHttpClientFactory factory(kEnv, false);
  return factory;
}

}  // namespace tw::testing
