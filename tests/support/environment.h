// The machine's environment, one without proxy variables, and a libcurl client factory over it,
// for tests that reach the in-process servers through the real client.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "net/http_client.h"
#include "support/fake_environment.h"
#include "util/environment.h"

namespace tw::testing {

// The test process's own environment, /proc/self read once as main() does.
inline const Environment& SystemEnv() {
  static const SystemEnvironment kEnv(ReadProcessSelf());
  return kEnv;
}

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
// environment for the HTTP clients, whose variables the test then sets in Vars.
inline FakeEnvironment NoProxyEnvironment() {
  FakeEnvironment env = MachineEnvironment(SystemEnv().GetEnv("HOME"));
  env.Vars = NoProxyVariables();
  return env;
}

// Downloads one at a time: answers fetched ahead would outlive the test (and its server) that
// hinted them. Tests of fetching ahead make a factory of their own. The machine's proxy
// variables do not apply.
inline net::HttpClientFactory& CurlHttp() {
  static const FakeEnvironment kEnv = NoProxyEnvironment();
  static net::CurlHttpClientFactory factory(kEnv, false);
  return factory;
}

}  // namespace tw::testing
