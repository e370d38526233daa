// The proxy taken from the environment when no proxy is configured: HTTP_PROXY / http_proxy for
// http targets, HTTPS_PROXY / https_proxy for https targets, NO_PROXY / no_proxy for the
// exceptions (upper case read first). localhost and loopback addresses are always reached
// directly.
#pragma once

#include <string>

#include "util/environment.h"
#include "util/error.h"

namespace tw::net {

struct EnvProxyConfig {
  std::string HttpProxy;
  std::string HttpsProxy;
  // Comma-separated entries: "*", host names ("example.com" also matches its subdomains),
  // ".example.com" / "*.example.com" (subdomains only), any of these with ":port", IP addresses
  // (with an optional port, "[v6]:port" for IPv6) and CIDR ranges.
  std::string NoProxy;
};

// Reads the three settings from the environment.
EnvProxyConfig EnvProxyConfigFromEnvironment(const Environment& env);

// The proxy URL to use for a request to `url` (it may carry user information), or an empty text
// for a direct connection. A proxy value without a scheme is taken as "http://" + value; a value
// that does not name a host is an error.
Result<std::string> ProxyForUrl(const EnvProxyConfig& config, const std::string& url);

}  // namespace tw::net
