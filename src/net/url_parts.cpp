#include "net/url_parts.h"

#include <algorithm>
#include <cctype>

#include "util/secrets.h"
#include "util/strings.h"

namespace tw::net {

namespace {

bool IsSchemeChar(char c, bool first) {
  if (std::isalpha(static_cast<unsigned char>(c))) return true;
  if (first) return false;
  return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<UrlParts> SplitUrl(std::string_view url) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  for (size_t i = 0; i < sep; ++i) {
    if (!IsSchemeChar(url[i], i == 0)) return std::nullopt;
  }
  UrlParts parts;
  parts.Scheme = std::string(url.substr(0, sep));
  std::transform(parts.Scheme.begin(), parts.Scheme.end(), parts.Scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string_view after = url.substr(sep + 3);
  size_t end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, end);
  parts.Rest = end == std::string_view::npos ? "" : std::string(after.substr(end));
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    parts.HasUserinfo = true;
    parts.Userinfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  parts.Hostport = std::string(authority);
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      parts.Host = std::string(authority.substr(1));
      return parts;
    }
    parts.Host = std::string(authority.substr(1, close - 1));
    std::string_view tail = authority.substr(close + 1);
    if (!tail.empty() && tail.front() == ':') parts.Port = std::string(tail.substr(1));
    return parts;
  }
  size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) {
    parts.Host = std::string(authority);
  } else {
    parts.Host = std::string(authority.substr(0, colon));
    parts.Port = std::string(authority.substr(colon + 1));
  }
  return parts;
}

std::string UrlWithoutUserInfo(std::string_view url) {
  auto parts = SplitUrl(url);
  if (!parts || !parts->HasUserinfo) return std::string(url);
  size_t start = url.find("://") + 3;
  return std::string(url.substr(0, start)) + parts->Hostport + parts->Rest;
}

std::string RedactUrl(std::string_view url) { return MaskUrlSecrets(url); }

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<HostPort> SplitHostPort(std::string_view hostport) {
  if (!hostport.empty() && hostport.front() == '[') {
    size_t close = hostport.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view tail = hostport.substr(close + 1);
    if (tail.empty() || tail.front() != ':') return std::nullopt;
    return HostPort{std::string(hostport.substr(1, close - 1)), std::string(tail.substr(1))};
  }
  size_t colon = hostport.find(':');
  if (colon == std::string_view::npos || hostport.find(':', colon + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return HostPort{std::string(hostport.substr(0, colon)), std::string(hostport.substr(colon + 1))};
}

}  // namespace tw::net
