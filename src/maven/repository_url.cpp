#include "maven/repository_url.h"

#include <uriparser/Uri.h>

#include <memory>
#include <vector>

#include "net/url_parts.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::maven {
namespace {

// Owns a parsed uriparser record and the text its ranges point into.
struct UriHolder {
  std::string source;
  UriUriA uri{};
  bool filled = false;
  ~UriHolder() {
    if (filled) uriFreeUriMembersA(&uri);
  }
};

std::string Range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return {};
  return std::string(r.first, r.afterLast);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = HexValue(s[i + 1]);
      int lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool NeedsEscape(unsigned char c, bool in_authority) {
  if (c >= 0x80) return true;
  if (in_authority) return false;
  switch (c) {
    case ' ':
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

// Where the authority of `text` lies: [begin, end), or begin == end when it has none.
void FindAuthority(std::string_view text, size_t* begin, size_t* end) {
  *begin = *end = 0;
  size_t i = 0;
  // A scheme: a letter followed by letters, digits, "+", "-", "." and a ":".
  if (i < text.size() &&
      ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))) {
    size_t j = 1;
    while (j < text.size()) {
      char c = text[j];
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '+' || c == '-' || c == '.';
      if (!ok) break;
      ++j;
    }
    if (j < text.size() && text[j] == ':') i = j + 1;
  }
  if (text.substr(i, 2) != "//") return;
  *begin = i + 2;
  size_t e = *begin;
  while (e < text.size() && text[e] != '/' && text[e] != '?' && text[e] != '#') ++e;
  *end = e;
}

Result<ParsedUrl> FromUri(const UriUriA& uri) {
  int chars = 0;
  if (uriToStringCharsRequiredA(&uri, &chars) != URI_SUCCESS) {
    return Error("URL cannot be written back as text");
  }
  std::vector<char> buf(static_cast<size_t>(chars) + 1);
  if (uriToStringA(buf.data(), &uri, chars + 1, nullptr) != URI_SUCCESS) {
    return Error("URL cannot be written back as text");
  }
  ParsedUrl out;
  out.text.assign(buf.data());
  out.scheme = AsciiLower(Range(uri.scheme));
  if (!out.scheme.empty()) {
    // The scheme leads the text; write it in lower case as well.
    out.text.replace(0, out.scheme.size(), out.scheme);
  }
  out.host = PercentDecode(Range(uri.hostText));
  out.port = Range(uri.portText);
  return out;
}

Result<ParsedUrl> ParseInto(UriHolder* holder, std::string text) {
  holder->source = std::move(text);
  const std::string& source = holder->source;
  const char* error_pos = nullptr;
  int rc =
      uriParseSingleUriExA(&holder->uri, source.data(), source.data() + source.size(), &error_pos);
  if (rc != URI_SUCCESS) {
    // uriparser releases what it allocated when parsing fails.
    // A password in the URL is masked: the message ends up in logs.
    long pos = error_pos != nullptr ? static_cast<long>(error_pos - source.data()) : -1;
    const std::string shown = net::RedactUrl(source);
    if (pos >= 0) return Errorf("parse %q: invalid URL at position %d", shown, pos);
    return Errorf("parse %q: invalid URL", shown);
  }
  holder->filled = true;
  TW_TRY(ParsedUrl parsed, FromUri(holder->uri));
  // Keep the text exactly as written (uriparser would spell IPv6 hosts out in full).
  parsed.text = source;
  parsed.text.replace(0, parsed.scheme.size(), parsed.scheme);
  return parsed;
}

}  // namespace

std::string EscapeUnescapedUrlCharacters(std::string_view text) {
  size_t auth_begin = 0;
  size_t auth_end = 0;
  FindAuthority(text, &auth_begin, &auth_end);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool in_authority = i >= auth_begin && i < auth_end;
    if (NeedsEscape(c, in_authority)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

Result<ParsedUrl> ParseUrl(std::string_view text) {
  UriHolder holder;
  return ParseInto(&holder, EscapeUnescapedUrlCharacters(text));
}

Result<ParsedUrl> ParseUrlStrict(std::string_view text) {
  UriHolder holder;
  return ParseInto(&holder, std::string(text));
}

Result<ParsedUrl> ResolveUrlReference(const ParsedUrl& base, std::string_view reference) {
  UriHolder ref;
  TW_TRY(ParsedUrl parsed_ref, ParseInto(&ref, std::string(reference)));
  if (base.scheme.empty()) {
    // A base without a scheme cannot anchor anything: an absolute reference stands alone, a
    // relative one is appended to the base's text and keeps the empty scheme.
    if (!parsed_ref.scheme.empty()) return parsed_ref;
    ParsedUrl joined = base;
    joined.text = base.text + std::string(reference);
    return joined;
  }
  UriHolder base_uri;
  TW_TRY(ParsedUrl reparsed_base, ParseInto(&base_uri, base.text));
  (void)reparsed_base;
  UriHolder out;
  if (uriAddBaseUriExA(&out.uri, &ref.uri, &base_uri.uri, URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
    return Errorf("cannot resolve %q against %q", std::string(reference), base.text);
  }
  out.filled = true;
  return FromUri(out.uri);
}

Result<std::string> FileUrlToLocalPath(const ParsedUrl& url) {
  std::string_view rest = url.text;
  if (rest.substr(0, 7) == "file://") {
    rest.remove_prefix(7);
  } else if (rest.substr(0, 5) == "file:") {
    rest.remove_prefix(5);
  }
  std::string decoded;
  size_t start = 0;
  while (true) {
    size_t slash = rest.find('/', start);
    std::string_view segment = rest.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    std::string plain = PercentDecode(segment);
    if (plain != std::string(segment)) {
      if (plain == "." || plain == ".." || plain.find('/') != std::string::npos ||
          plain.find('\0') != std::string::npos) {
        return Errorf("file URL %q holds an escaped segment that cannot be a file name", url.text);
      }
    }
    decoded += plain;
    if (slash == std::string_view::npos) break;
    decoded += '/';
    start = slash + 1;
  }
  return UrlPathToFSPath(decoded);
}

}  // namespace tw::maven
