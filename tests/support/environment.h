// The machine's environment and a libcurl client factory over it, for tests that reach the
// in-process servers through the real client.
#pragma once

#include "net/http_client.h"
#include "util/environment.h"

namespace tw::testing {

inline const Environment& SystemEnv() {
  static const SystemEnvironment env;
  return env;
}

inline net::HttpClientFactory& CurlHttp() {
  static net::CurlHttpClientFactory factory(SystemEnv());
  return factory;
}

}  // namespace tw::testing
