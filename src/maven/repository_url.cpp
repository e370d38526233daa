#include "maven/repository_url.h"

#include <memory>
#include <vector>

#include "net/uri_record.h"
#include "net/url_parts.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::maven {
namespace {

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

Result<ParsedUrl> FromRecord(const net::UriRecord& record) {
  ParsedUrl out;
  TW_TRY(out.Text, record.ToText());
  out.Scheme = AsciiLower(net::UriRecord::Part(record.uri().scheme));
  if (!out.Scheme.empty()) {
    // The scheme leads the text; write it in lower case as well.
    out.Text.replace(0, out.Scheme.size(), out.Scheme);
  }
  out.Host = net::PercentDecode(net::UriRecord::Part(record.uri().hostText));
  out.Port = net::UriRecord::Part(record.uri().portText);
  return out;
}

Result<ParsedUrl> ParseInto(net::UriRecord* record, std::string text) {
  TW_RETURN_IF_ERROR(record->Parse(std::move(text)));
  TW_TRY(ParsedUrl parsed, FromRecord(*record));
  // Keep the text exactly as written (uriparser would spell IPv6 hosts out in full).
  parsed.Text = record->source();
  parsed.Text.replace(0, parsed.Scheme.size(), parsed.Scheme);
  return parsed;
}

// Percent-encodes the characters users write unescaped in repository URLs: blank, '"', '<',
// '>', '\', '^', '`', '{', '|', '}' and every non-ASCII byte. Inside the authority (user, host,
// port) only the non-ASCII bytes are encoded, so that a host with a blank stays invalid.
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

}  // namespace

Result<ParsedUrl> ParseUrl(std::string_view text) {
  net::UriRecord record;
  return ParseInto(&record, EscapeUnescapedUrlCharacters(text));
}

Result<ParsedUrl> ParseUrlStrict(std::string_view text) {
  net::UriRecord record;
  return ParseInto(&record, std::string(text));
}

Result<ParsedUrl> ResolveUrlReference(const ParsedUrl& base, std::string_view reference) {
  net::UriRecord ref;
  TW_TRY(ParsedUrl parsed_ref, ParseInto(&ref, std::string(reference)));
  if (base.Scheme.empty()) {
    // A base without a scheme cannot anchor anything: an absolute reference stands alone, a
    // relative one is appended to the base's text and keeps the empty scheme.
    if (!parsed_ref.Scheme.empty()) return parsed_ref;
    ParsedUrl joined = base;
    joined.Text = base.Text + std::string(reference);
    return joined;
  }
  net::UriRecord base_record;
  TW_TRY(ParsedUrl reparsed_base, ParseInto(&base_record, base.Text));
  (void)reparsed_base;
  net::UriRecord out;
  TW_RETURN_IF_ERROR(out.Resolve(ref, base_record, reference, base.Text));
  return FromRecord(out);
}

Result<std::string> FileUrlToLocalPath(const ParsedUrl& url) {
  std::string_view rest = url.Text;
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
    std::string plain = net::PercentDecode(segment);
    if (plain != std::string(segment)) {
      if (plain == "." || plain == ".." || plain.find('/') != std::string::npos ||
          plain.find('\0') != std::string::npos) {
        return Errorf("file URL %q holds an escaped segment that cannot be a file name", url.Text);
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
