#include "util/strings.h"

#include <cstring>

#include "util/format.h"

namespace tw {
namespace {
std::string LowerFirst(std::string text);

template <class IsSpace>
std::string_view TrimBytes(std::string_view s, IsSpace is_space) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed. Bytes
// of 0x80 and above fail both tests whether char is signed or not.
bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the white-space character that starts at s[i], or 0.
size_t UnicodeSpaceAt(std::string_view s, size_t i) {
  // Every longer white-space character starts with a byte of 0xC2 or more.
  if (static_cast<unsigned char>(s[i]) < 0x80) return IsAsciiSpace(s[i]) ? 1 : 0;
  auto starts = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq; };
  if (starts("\xC2\x85") || starts("\xC2\xA0")) return 2;
  if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") ||
      starts("\xE2\x80\xAF") || starts("\xE2\x81\x9F") || starts("\xE3\x80\x80")) {
    return 3;
  }
  if (s.size() >= i + 3 && static_cast<unsigned char>(s[i]) == 0xE2 &&
      static_cast<unsigned char>(s[i + 1]) == 0x80) {
    unsigned char c3 = s[i + 2];
    if (c3 >= 0x80 && c3 <= 0x8A) return 3;  // U+2000..U+200A
  }
  return 0;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  return TrimBytes(text, [](char c) { return c == ' ' || c == '\t'; });
}

std::string_view TrimXmlSpace(std::string_view text) {
  return TrimBytes(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

std::string_view TrimAsciiSpace(std::string_view text) { return TrimBytes(text, IsAsciiSpace); }

std::string_view TrimRegexSpace(std::string_view text) {
  return TrimBytes(text, [](char c) { return c != '\v' && IsAsciiSpace(c); });
}

std::string TrimUnicodeSpace(std::string_view s) {
  // Most texts start and end with an ASCII letter or digit: nothing to trim (a character of
  // several bytes never ends in an ASCII byte).
  if (s.empty()) return std::string();
  if (static_cast<unsigned char>(s.front()) < 0x80 && !IsAsciiSpace(s.front()) &&
      static_cast<unsigned char>(s.back()) < 0x80 && !IsAsciiSpace(s.back())) {
    return std::string(s);
  }
  size_t start = 0;
  while (start < s.size()) {
    size_t n = UnicodeSpaceAt(s, start);
    if (n == 0) break;
    start += n;
  }
  size_t end = s.size();
  while (end > start) {
    // The possible lengths of a white-space character ending at `end`.
    size_t n = 0;
    for (size_t len = 1; len <= 3 && len <= end - start; ++len) {
      if (UnicodeSpaceAt(s, end - len) == len) {
        n = len;
        break;
      }
    }
    if (n == 0) break;
    end -= n;
  }
  return std::string(s.substr(start, end - start));
}

std::string ErrnoText(int err) { return LowerFirst(std::strerror(err)); }

namespace {

// The text with a capital first letter lower-cased, unless the second letter is a capital too
// (an acronym such as "RFS" stays as it is).
std::string LowerFirst(std::string text) {
  auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  // "No such file" becomes "no such file", "RFS" stays, and a single capital is lowered.
  if (!text.empty() && capital(text[0]) && !(text.size() > 1 && capital(text[1]))) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string BracketedList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  return out + "]";
}

std::string QuotedStringList(const std::vector<std::string>& items) {
  std::string out = "[]string{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += Quote(items[i]);
  }
  return out + "}";
}

}  // namespace tw
