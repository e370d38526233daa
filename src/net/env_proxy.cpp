#include "net/env_proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "net/url_parts.h"
#include "util/format.h"
#include "util/strings.h"

namespace tw::net {

namespace {

struct IpAddress {
  int family = 0;  // AF_INET or AF_INET6
  std::array<unsigned char, 16> bytes{};
  size_t size() const { return family == AF_INET ? 4 : 16; }
};

std::optional<IpAddress> ParseIp(const std::string& text) {
  IpAddress ip;
  if (inet_pton(AF_INET, text.c_str(), ip.bytes.data()) == 1) {
    ip.family = AF_INET;
    return ip;
  }
  if (inet_pton(AF_INET6, text.c_str(), ip.bytes.data()) == 1) {
    ip.family = AF_INET6;
    // An IPv4-mapped address is treated as the IPv4 address it carries.
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(ip.bytes.data(), kMapped, 12) == 0) {
      IpAddress v4;
      v4.family = AF_INET;
      std::memcpy(v4.bytes.data(), ip.bytes.data() + 12, 4);
      return v4;
    }
    return ip;
  }
  return std::nullopt;
}

bool IsLoopback(const IpAddress& ip) {
  if (ip.family == AF_INET) return ip.bytes[0] == 127;
  static const unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(ip.bytes.data(), kLoopback6, 16) == 0;
}

bool SameIp(const IpAddress& a, const IpAddress& b) {
  return a.family == b.family && std::memcmp(a.bytes.data(), b.bytes.data(), a.size()) == 0;
}

struct Cidr {
  IpAddress base;
  int prefix = 0;
  bool Contains(const IpAddress& ip) const {
    if (ip.family != base.family) return false;
    int bits = prefix;
    for (size_t i = 0; i < ip.size() && bits > 0; ++i, bits -= 8) {
      unsigned char mask = bits >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - bits));
      if ((ip.bytes[i] & mask) != (base.bytes[i] & mask)) return false;
    }
    return true;
  }
};

std::optional<Cidr> ParseCidr(const std::string& text) {
  size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  auto ip = ParseIp(text.substr(0, slash));
  std::string bits = text.substr(slash + 1);
  if (!ip || bits.empty() || bits.size() > 3 ||
      !std::all_of(bits.begin(), bits.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  int prefix = std::stoi(bits);
  if (prefix > static_cast<int>(ip->size() * 8)) return std::nullopt;
  return Cidr{*ip, prefix};
}

struct IpEntry {
  IpAddress ip;
  std::string port;
};

struct DomainEntry {
  std::string suffix;       // always starts with "."
  bool match_bare = false;  // "example.com" matches example.com itself as well as its subdomains
  std::string port;
};

struct NoProxyRules {
  bool all = false;
  std::vector<Cidr> cidrs;
  std::vector<IpEntry> ips;
  std::vector<DomainEntry> domains;
};

NoProxyRules ParseNoProxy(std::string_view value) {
  NoProxyRules rules;
  size_t pos = 0;
  while (pos <= value.size()) {
    size_t comma = value.find(',', pos);
    if (comma == std::string_view::npos) comma = value.size();
    std::string entry = AsciiLower(TrimAsciiSpace(value.substr(pos, comma - pos)));
    pos = comma + 1;
    if (entry.empty()) continue;
    if (entry == "*") {
      rules.all = true;
      return rules;
    }
    if (auto cidr = ParseCidr(entry)) {
      rules.cidrs.push_back(*cidr);
      continue;
    }
    std::string host = entry;
    std::string port;
    if (std::optional<HostPort> split = SplitHostPort(entry)) {
      if (split->Host.empty()) continue;  // ":port" alone names no host
      host = std::move(split->Host);
      port = std::move(split->Port);
    }
    if (auto ip = ParseIp(host)) {
      rules.ips.push_back({*ip, port});
      continue;
    }
    if (host.rfind("*.", 0) == 0) host.erase(0, 1);
    DomainEntry domain;
    domain.port = port;
    if (host.front() != '.') {
      domain.match_bare = true;
      host.insert(0, ".");
    }
    domain.suffix = host;
    rules.domains.push_back(domain);
  }
  return rules;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Whether a request to host:port (host lower-cased, without brackets) goes through the proxy.
bool UseProxy(const NoProxyRules& rules, const std::string& host, const std::string& port) {
  if (host.empty()) return true;
  if (host == "localhost") return false;
  auto ip = ParseIp(host);
  if (ip && IsLoopback(*ip)) return false;
  if (rules.all) return false;
  if (ip) {
    for (const auto& cidr : rules.cidrs) {
      if (cidr.Contains(*ip)) return false;
    }
    for (const auto& entry : rules.ips) {
      if (SameIp(entry.ip, *ip) && (entry.port.empty() || entry.port == port)) return false;
    }
  }
  for (const auto& domain : rules.domains) {
    if (EndsWith(host, domain.suffix) || (domain.match_bare && host == domain.suffix.substr(1))) {
      if (domain.port.empty() || domain.port == port) return false;
    }
  }
  return true;
}

Result<std::string> NormalizeProxy(const std::string& value) {
  std::string candidate = value;
  if (value.find("://") == std::string::npos) candidate = "http://" + value;
  auto parts = SplitUrl(candidate);
  if (!parts || parts->host.empty()) {
    return Errorf("invalid proxy address %q", RedactUrl(value));
  }
  return candidate;
}

std::string GetEnvAny(const Environment& env, const char* upper, const char* lower) {
  if (auto v = env.GetEnv(upper); v.has_value() && !v->empty()) return *v;
  return env.GetEnv(lower).value_or("");
}

}  // namespace

EnvProxyConfig EnvProxyConfigFromEnvironment(const Environment& env) {
  EnvProxyConfig config;
  config.HttpProxy = GetEnvAny(env, "HTTP_PROXY", "http_proxy");
  config.HttpsProxy = GetEnvAny(env, "HTTPS_PROXY", "https_proxy");
  config.NoProxy = GetEnvAny(env, "NO_PROXY", "no_proxy");
  return config;
}

Result<std::string> ProxyForUrl(const EnvProxyConfig& config, const std::string& url) {
  auto parts = SplitUrl(url);
  if (!parts) return std::string();
  const std::string* proxy = nullptr;
  std::string default_port;
  if (parts->scheme == "https") {
    proxy = &config.HttpsProxy;
    default_port = "443";
  } else if (parts->scheme == "http") {
    proxy = &config.HttpProxy;
    default_port = "80";
  } else {
    return std::string();
  }
  if (proxy->empty()) return std::string();
  std::string port = parts->port.empty() ? default_port : parts->port;
  if (!UseProxy(ParseNoProxy(config.NoProxy), AsciiLower(TrimAsciiSpace(parts->host)), port)) {
    return std::string();
  }
  return NormalizeProxy(*proxy);
}

}  // namespace tw::net
