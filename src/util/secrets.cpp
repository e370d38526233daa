#include "util/secrets.h"

#include <algorithm>
#include <cctype>

namespace tw {
namespace {
bool IsSecretQueryName(std::string_view name);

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

// Appends the query of a URL (from its "?" to the end of the URL) with the values of credential
// parameters masked. A value runs to the next "&", ";" or "#"; punctuation that ends the URL in
// free text ("...?token=abc: 404") is kept.
void AppendMaskedQuery(std::string& out, std::string_view query) {
  out += query.front();  // the "?"
  query.remove_prefix(1);
  size_t fragment = query.find('#');
  std::string_view params = query.substr(0, fragment);
  size_t i = 0;
  while (i < params.size()) {
    size_t end = params.find_first_of("&;", i);
    if (end == std::string_view::npos) end = params.size();
    std::string_view param = params.substr(i, end - i);
    size_t eq = param.find('=');
    if (eq != std::string_view::npos && eq + 1 < param.size() &&
        IsSecretQueryName(param.substr(0, eq))) {
      std::string_view value = param.substr(eq + 1);
      size_t kept = value.size();
      if (end == params.size() && fragment == std::string_view::npos) {
        while (kept > 0 &&
               std::string_view(":,.)]").find(value[kept - 1]) != std::string_view::npos) {
          --kept;
        }
      }
      out.append(param.substr(0, eq + 1));
      if (value.substr(0, kept) == kUrlSecretMask || kept == 0) {
        out.append(value);
      } else {
        out += kUrlSecretMask;
        out.append(value.substr(kept));
      }
    } else {
      out.append(param);
    }
    if (end < params.size()) out += params[end];
    i = end + 1;
  }
  if (fragment != std::string_view::npos) out.append(query.substr(fragment));
}

// True for a query parameter name that carries a credential (in any letter case): the secret
// property names below, "key" and names ending in it ("apikey", "access_key"), "sig" and
// "signature", "auth", "pwd", and every "X-Amz-" and "X-Goog-" parameter of a signed URL.
bool IsSecretQueryName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (IsSecretPropertyName(lower)) return true;
  if (lower.ends_with("key") || lower == "sig" || lower.ends_with("signature")) return true;
  if (lower == "auth" || lower == "authorization" || lower == "pwd" || lower == "pass") return true;
  return lower.starts_with("x-amz-") || lower.starts_with("x-goog-");
}

}  // namespace

std::string MaskUrlSecrets(std::string_view text) {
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
      // The query, after the authority and the path.
      size_t path = text.substr(start, end - start).find_first_of("/?#");
      size_t question =
          path == std::string_view::npos ? std::string_view::npos : text.find('?', start + path);
      if (question != std::string_view::npos && question < end) {
        size_t hash = text.substr(start, end - start).find('#');
        if (hash == std::string_view::npos || start + hash > question) {
          out.append(text, copied, question - copied);
          AppendMaskedQuery(out, text.substr(question, end - question));
          copied = end;
          start = end;
        }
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
