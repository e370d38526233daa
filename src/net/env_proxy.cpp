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
  int Family = 0;  // AF_INET or AF_INET6
  std::array<unsigned char, 16> Bytes{};
  size_t size() const { return Family == AF_INET ? 4 : 16; }
};

std::optional<IpAddress> ParseIp(const std::string& text) {
  IpAddress ip;
  if (inet_pton(AF_INET, text.c_str(), ip.Bytes.data()) == 1) {
    ip.Family = AF_INET;
    return ip;
  }
  if (inet_pton(AF_INET6, text.c_str(), ip.Bytes.data()) == 1) {
    ip.Family = AF_INET6;
    // An IPv4-mapped address is treated as the IPv4 address it carries.
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(ip.Bytes.data(), kMapped, 12) == 0) {
      IpAddress v4;
      v4.Family = AF_INET;
      std::memcpy(v4.Bytes.data(), ip.Bytes.data() + 12, 4);
      return v4;
    }
    return ip;
  }
  return std::nullopt;
}

bool IsLoopback(const IpAddress& ip) {
  if (ip.Family == AF_INET) return ip.Bytes[0] == 127;
  static const unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(ip.Bytes.data(), kLoopback6, 16) == 0;
}

bool SameIp(const IpAddress& a, const IpAddress& b) {
  return a.Family == b.Family && std::memcmp(a.Bytes.data(), b.Bytes.data(), a.size()) == 0;
}

struct Cidr {
  IpAddress Base;
  int Prefix = 0;
  bool Contains(const IpAddress& ip) const {
    if (ip.Family != Base.Family) return false;
    int bits = Prefix;
    for (size_t i = 0; i < ip.size() && bits > 0; ++i, bits -= 8) {
      unsigned char mask = bits >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - bits));
      if ((ip.Bytes[i] & mask) != (Base.Bytes[i] & mask)) return false;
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
  IpAddress Ip;
  std::string Port;
};

struct DomainEntry {
  std::string Suffix;      // always starts with "."
  bool MatchBare = false;  // "example.com" matches example.com itself as well as its subdomains
  std::string Port;
};

struct NoProxyRules {
  bool All = false;
  std::vector<Cidr> Cidrs;
  std::vector<IpEntry> Ips;
  std::vector<DomainEntry> Domains;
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
      rules.All = true;
      return rules;
    }
    if (auto cidr = ParseCidr(entry)) {
      rules.Cidrs.push_back(*cidr);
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
      rules.Ips.push_back({*ip, port});
      continue;
    }
    if (host.rfind("*.", 0) == 0) host.erase(0, 1);
    DomainEntry domain;
    domain.Port = port;
    if (host.front() != '.') {
      domain.MatchBare = true;
      host.insert(0, ".");
    }
    domain.Suffix = host;
    rules.Domains.push_back(domain);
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
  if (rules.All) return false;
  if (ip) {
    for (const auto& cidr : rules.Cidrs) {
      if (cidr.Contains(*ip)) return false;
    }
    for (const auto& entry : rules.Ips) {
      if (SameIp(entry.Ip, *ip) && (entry.Port.empty() || entry.Port == port)) return false;
    }
  }
  for (const auto& domain : rules.Domains) {
    if (EndsWith(host, domain.Suffix) || (domain.MatchBare && host == domain.Suffix.substr(1))) {
      if (domain.Port.empty() || domain.Port == port) return false;
    }
  }
  return true;
}

Result<std::string> NormalizeProxy(const std::string& value) {
  std::string candidate = value;
  if (value.find("://") == std::string::npos) candidate = "http://" + value;
  auto parts = SplitUrl(candidate);
  if (!parts || parts->Host.empty()) {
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
  if (parts->Scheme == "https") {
    proxy = &config.HttpsProxy;
    default_port = "443";
  } else if (parts->Scheme == "http") {
    proxy = &config.HttpProxy;
    default_port = "80";
  } else {
    return std::string();
  }
  if (proxy->empty()) return std::string();
  std::string port = parts->Port.empty() ? default_port : parts->Port;
  if (!UseProxy(ParseNoProxy(config.NoProxy), AsciiLower(TrimAsciiSpace(parts->Host)), port)) {
    return std::string();
  }
  return NormalizeProxy(*proxy);
}

}  // namespace tw::net
