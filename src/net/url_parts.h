// Lenient splitting of "scheme://authority/rest" URLs into the parts the downloader needs: the
// server key, the proxy choice and the forms of a URL that are safe to log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw::net {

struct UrlParts {
  std::string Scheme;  // lower-cased
  bool HasUserinfo = false;
  std::string Userinfo;  // as written (still percent-encoded)
  std::string Hostport;  // host and port exactly as written (brackets of an IPv6 literal kept)
  std::string Host;      // as written, without the brackets of an IPv6 literal
  std::string Port;      // as written; empty when the URL names none
  std::string Rest;      // path, query and fragment, from the first "/", "?" or "#"
};

// Splits an absolute URL with an authority; nullopt when there is no "scheme://".
std::optional<UrlParts> SplitUrl(std::string_view url);

// The URL with its user information (and the "@") removed.
std::string UrlWithoutUserInfo(std::string_view url);

// The URL with its user information and credential parameters masked (MaskUrlSecrets), for
// logs and messages.
std::string RedactUrl(std::string_view url);

// Decodes %XX escapes; malformed escapes are kept as written.
std::string PercentDecode(std::string_view text);

struct HostPort {
  std::string Host;  // without brackets
  std::string Port;
};

// Splits "host:port" or "[v6]:port"; nullopt for a text without a port separator or with more
// than one colon outside brackets.
std::optional<HostPort> SplitHostPort(std::string_view hostport);

}  // namespace tw::net
