#include "util/secrets.h"

#include <algorithm>
#include <cctype>

namespace tw {
namespace {

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Characters that end a URL inside free text.
bool EndsUrl(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '"' || c == '\'' || c == '<' ||
         c == '>' || c == '`';
}

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The position of the "@" that ends the user information of the URL whose authority starts at
// `start` and which ends at `end`, or npos when it has none.
size_t UserInfoEnd(std::string_view text, size_t start, size_t end) {
  std::string_view url = text.substr(start, end - start);
  size_t authority_end = url.find_first_of("/?#");
  if (authority_end == std::string_view::npos) authority_end = url.size();
  size_t at = url.substr(0, authority_end).rfind('@');
  if (at != std::string_view::npos) return start + at;
  // No "@" before the path: a password with an unescaped "/", "?" or "#" still shows as
  // "user:" followed by something that is not a port.
  std::string_view first = url.substr(0, authority_end);
  size_t colon = first.find(':');
  if (colon == std::string_view::npos || AllDigits(first.substr(colon + 1))) {
    return std::string_view::npos;
  }
  size_t first_at = url.find('@', authority_end);
  if (first_at == std::string_view::npos) return std::string_view::npos;
  size_t next_slash = url.find('/', first_at);
  if (next_slash == std::string_view::npos) next_slash = url.size();
  return start + url.substr(0, next_slash).rfind('@');
}

}  // namespace

std::string MaskUrlUserInfo(std::string_view text) {
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::string(text);
  std::string out;
  size_t copied = 0;
  while (sep != std::string_view::npos) {
    size_t start = sep + 3;
    if (sep > 0 && IsSchemeChar(text[sep - 1])) {
      // A quoted URL runs to its closing quote (an unparsable one may hold blanks); any other
      // to the first blank or quote.
      size_t scheme = sep;
      while (scheme > 0 && IsSchemeChar(text[scheme - 1])) --scheme;
      char quote = scheme > 0 && (text[scheme - 1] == '"' || text[scheme - 1] == '\'')
                       ? text[scheme - 1]
                       : '\0';
      size_t end = start;
      if (quote != '\0') {
        end = text.find(quote, start);
        if (end == std::string_view::npos) end = text.size();
      } else {
        while (end < text.size() && !EndsUrl(text[end])) ++end;
      }
      size_t at = UserInfoEnd(text, start, end);
      if (at != std::string_view::npos) {
        std::string_view userinfo = text.substr(start, at - start);
        size_t colon = userinfo.find(':');
        out.append(text, copied, start - copied);
        if (colon != std::string_view::npos) out.append(userinfo.substr(0, colon + 1));
        out += kUrlSecretMask;
        copied = at;
        start = at;
      }
    }
    sep = text.find("://", start);
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

bool IsSecretPropertyName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view word : {"password", "passwd", "secret", "token", "credential"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string ShownPropertyValue(std::string_view name, std::string_view value) {
  return IsSecretPropertyName(name) ? std::string("***") : std::string(value);
}

}  // namespace tw
