// Parts of the HTTP client that only its tests call.
#pragma once

#include "net/http_client.h"

namespace tw::net {

// The libcurl client.
std::unique_ptr<HttpClient> NewCurlHttpClient(const HttpClientConf& conf, const Environment& env);

}  // namespace tw::net
