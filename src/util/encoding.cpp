#include "util/encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "util/encoding_internal.h"

namespace tw {
namespace {

constexpr size_t kSniffLimit = 1024;

bool IsAsciiSpace(unsigned char c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view word) {
  if (pos + word.size() > s.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (AsciiLower(static_cast<unsigned char>(s[pos + i])) != word[i]) return false;
  }
  return true;
}

// Code points of windows-1252 bytes 0x80..0x9F; the other bytes map to the same code point.
constexpr std::array<uint16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct Label {
  std::string_view Name;
  TextEncoding Encoding;
};

constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", TextEncoding::kUtf8},
    {"unicode11utf8", TextEncoding::kUtf8},
    {"unicode20utf8", TextEncoding::kUtf8},
    {"utf-8", TextEncoding::kUtf8},
    {"utf8", TextEncoding::kUtf8},
    {"x-unicode20utf8", TextEncoding::kUtf8},
    {"unicodefffe", TextEncoding::kUtf16BE},
    {"utf-16be", TextEncoding::kUtf16BE},
    {"csunicode", TextEncoding::kUtf16LE},
    {"iso-10646-ucs-2", TextEncoding::kUtf16LE},
    {"ucs-2", TextEncoding::kUtf16LE},
    {"unicode", TextEncoding::kUtf16LE},
    {"unicodefeff", TextEncoding::kUtf16LE},
    {"utf-16", TextEncoding::kUtf16LE},
    {"utf-16le", TextEncoding::kUtf16LE},
    {"ansi_x3.4-1968", TextEncoding::kWindows1252},
    {"ascii", TextEncoding::kWindows1252},
    {"cp1252", TextEncoding::kWindows1252},
    {"cp819", TextEncoding::kWindows1252},
    {"csisolatin1", TextEncoding::kWindows1252},
    {"ibm819", TextEncoding::kWindows1252},
    {"iso-8859-1", TextEncoding::kWindows1252},
    {"iso-ir-100", TextEncoding::kWindows1252},
    {"iso8859-1", TextEncoding::kWindows1252},
    {"iso88591", TextEncoding::kWindows1252},
    {"iso_8859-1", TextEncoding::kWindows1252},
    {"iso_8859-1:1987", TextEncoding::kWindows1252},
    {"l1", TextEncoding::kWindows1252},
    {"latin1", TextEncoding::kWindows1252},
    {"us-ascii", TextEncoding::kWindows1252},
    {"windows-1252", TextEncoding::kWindows1252},
    {"x-cp1252", TextEncoding::kWindows1252},
};

// The label lookup used inside the prescan: UTF-16 means UTF-8 there (a document whose bytes
// could be scanned as ASCII is not UTF-16), and x-user-defined means windows-1252.
std::optional<TextEncoding> PrescanLabel(std::string_view label) {
  size_t b = 0, e = label.size();
  while (b < e && IsAsciiSpace(static_cast<unsigned char>(label[b]))) ++b;
  while (e > b && IsAsciiSpace(static_cast<unsigned char>(label[e - 1]))) --e;
  std::string lower;
  for (size_t i = b; i < e; ++i) lower += static_cast<char>(AsciiLower(label[i]));
  if (lower == "x-user-defined") return TextEncoding::kWindows1252;
  auto enc = LookupEncodingLabel(lower);
  if (enc && (*enc == TextEncoding::kUtf16LE || *enc == TextEncoding::kUtf16BE)) {
    return TextEncoding::kUtf8;
  }
  return enc;
}

// The encoding named in a meta content attribute value ("text/html; charset=utf-8").
std::optional<TextEncoding> CharsetFromContent(std::string_view s) {
  size_t pos = 0;
  while (true) {
    size_t found = std::string_view::npos;
    for (size_t i = pos; i + 7 <= s.size(); ++i) {
      if (StartsWithNoCase(s, i, "charset")) {
        found = i;
        break;
      }
    }
    if (found == std::string_view::npos) return std::nullopt;
    pos = found + 7;
    while (pos < s.size() && IsAsciiSpace(static_cast<unsigned char>(s[pos]))) ++pos;
    if (pos >= s.size() || s[pos] != '=') continue;
    ++pos;
    while (pos < s.size() && IsAsciiSpace(static_cast<unsigned char>(s[pos]))) ++pos;
    if (pos >= s.size()) return std::nullopt;
    char c = s[pos];
    if (c == '"' || c == '\'') {
      size_t close = s.find(c, pos + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return PrescanLabel(s.substr(pos + 1, close - pos - 1));
    }
    size_t end = pos;
    while (end < s.size() && !IsAsciiSpace(static_cast<unsigned char>(s[end])) && s[end] != ';') {
      ++end;
    }
    return PrescanLabel(s.substr(pos, end - pos));
  }
}

// The prescan's "get an attribute" step over a byte buffer. Returns false when there is no
// further attribute (a ">" was reached) or the input ran out (then *eof is set).
class AttributeReader {
 public:
  explicit AttributeReader(std::string_view s) : s_(s) {}

  bool Next(size_t* pos, std::string* name, std::string* value, bool* eof) {
    name->clear();
    value->clear();
    *eof = false;
    size_t& p = *pos;
    auto at_end = [&]() {
      if (p >= s_.size()) {
        *eof = true;
        return true;
      }
      return false;
    };
    while (true) {
      if (at_end()) return false;
      unsigned char c = s_[p];
      if (IsAsciiSpace(c) || c == '/') {
        ++p;
        continue;
      }
      break;
    }
    if (s_[p] == '>') return false;
    // Attribute name.
    while (true) {
      if (at_end()) return false;
      unsigned char c = s_[p];
      if (c == '=' && !name->empty()) {
        ++p;
        return ReadValue(pos, value, eof);
      }
      if (IsAsciiSpace(c)) break;
      if (c == '/' || c == '>') return true;
      name->push_back(static_cast<char>(AsciiLower(c)));
      ++p;
    }
    // White space after the name.
    while (true) {
      if (at_end()) return false;
      if (!IsAsciiSpace(static_cast<unsigned char>(s_[p]))) break;
      ++p;
    }
    if (s_[p] != '=') return true;
    ++p;
    return ReadValue(pos, value, eof);
  }

 private:
  bool ReadValue(size_t* pos, std::string* value, bool* eof) {
    size_t& p = *pos;
    while (true) {
      if (p >= s_.size()) {
        *eof = true;
        return false;
      }
      if (!IsAsciiSpace(static_cast<unsigned char>(s_[p]))) break;
      ++p;
    }
    unsigned char c = s_[p];
    if (c == '"' || c == '\'') {
      unsigned char quote = c;
      while (true) {
        ++p;
        if (p >= s_.size()) {
          *eof = true;
          return false;
        }
        unsigned char d = s_[p];
        if (d == quote) {
          ++p;
          return true;
        }
        value->push_back(static_cast<char>(AsciiLower(d)));
      }
    }
    if (c == '>') return true;
    value->push_back(static_cast<char>(AsciiLower(c)));
    ++p;
    while (true) {
      if (p >= s_.size()) {
        *eof = true;
        return false;
      }
      unsigned char d = s_[p];
      if (IsAsciiSpace(d) || d == '>') return true;
      value->push_back(static_cast<char>(AsciiLower(d)));
      ++p;
    }
  }

  std::string_view s_;
};

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// For the UTF-8 sequence starting at s[i]: the length its first byte announces (0 for a byte
// that cannot start one) and how many of the bytes present form a valid beginning of it.
struct SeqCheck {
  size_t Need;
  size_t Valid;
};

SeqCheck CheckSeq(std::string_view s, size_t i) {
  unsigned char c = s[i];
  if (c < 0x80) return {1, 1};
  size_t need;
  unsigned char lower = 0x80, upper = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lower = 0xA0;
    if (c == 0xED) upper = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lower = 0x90;
    if (c == 0xF4) upper = 0x8F;
  } else {
    return {0, 0};
  }
  size_t valid = 1;
  while (valid < need && i + valid < s.size()) {
    unsigned char cc = s[i + valid];
    unsigned char lo = valid == 1 ? lower : 0x80, hi = valid == 1 ? upper : 0xBF;
    if (cc < lo || cc > hi) break;
    ++valid;
  }
  return {need, valid};
}

// Length of the UTF-8 sequence at s[i] when it is well formed and complete, else 0.
size_t ValidSeqLen(std::string_view s, size_t i) {
  SeqCheck ck = CheckSeq(s, i);
  return ck.Need > 0 && ck.Valid == ck.Need ? ck.Need : 0;
}

// Drops an incomplete UTF-8 character at the end of the bytes (one cut by a length limit); a
// complete or malformed ending is kept.
std::string_view DropCutCharacter(std::string_view s) {
  for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    size_t i = s.size() - back;
    unsigned char c = s[i];
    if (c < 0x80) return s;
    if ((c & 0xC0) == 0x80) continue;  // continuation byte: the lead byte is further back
    SeqCheck ck = CheckSeq(s, i);
    if (ck.Need > back && ck.Valid == back) return s.substr(0, i);
    return s;
  }
  return s;
}

}  // namespace

std::string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kUtf16LE:
      return "UTF-16LE";
    case TextEncoding::kUtf16BE:
      return "UTF-16BE";
    case TextEncoding::kWindows1252:
      return "windows-1252";
  }
  return "";
}

std::optional<TextEncoding> LookupEncodingLabel(std::string_view label) {
  size_t b = 0, e = label.size();
  while (b < e && IsAsciiSpace(static_cast<unsigned char>(label[b]))) ++b;
  while (e > b && IsAsciiSpace(static_cast<unsigned char>(label[e - 1]))) --e;
  std::string lower;
  for (size_t i = b; i < e; ++i) lower += static_cast<char>(AsciiLower(label[i]));
  for (const Label& l : kLabels) {
    if (l.Name == lower) return l.Encoding;
  }
  return std::nullopt;
}

std::optional<TextEncoding> PrescanEncoding(std::string_view s) {
  using namespace std::string_view_literals;
  if (s.substr(0, 6) == "<\0?\0x\0"sv) return TextEncoding::kUtf16LE;
  if (s.substr(0, 6) == "\0<\0?\0x"sv) return TextEncoding::kUtf16BE;

  // Only a <meta> tag names an encoding: without "<meta" anywhere the walk below finds none
  // (it would read every tag's attributes to get there).
  bool has_meta = false;
  for (size_t lt = s.find('<'); lt != std::string_view::npos && !has_meta;
       lt = s.find('<', lt + 1)) {
    has_meta = StartsWithNoCase(s, lt, "<meta");
  }
  if (!has_meta) return std::nullopt;

  AttributeReader reader(s);
  size_t pos = 0;
  while (pos < s.size()) {
    if (s.compare(pos, 4, "<!--") == 0) {
      // The comment ends at the first "-->" whose dashes may be those of "<!--".
      size_t end = s.find("-->", pos + 2);
      if (end == std::string_view::npos) return std::nullopt;
      pos = end + 2;
    } else if (StartsWithNoCase(s, pos, "<meta") && pos + 5 < s.size() &&
               (IsAsciiSpace(static_cast<unsigned char>(s[pos + 5])) || s[pos + 5] == '/')) {
      pos += 5;
      std::vector<std::string> names;
      bool got_pragma = false;
      int need_pragma = -1;  // -1 unset, 0 false, 1 true
      std::optional<TextEncoding> charset;
      bool charset_failed = false;
      std::string name, value;
      bool eof = false;
      while (reader.Next(&pos, &name, &value, &eof)) {
        bool dup = false;
        for (const auto& n : names) dup = dup || n == name;
        if (dup) continue;
        names.push_back(name);
        if (name == "http-equiv") {
          if (value == "content-type") got_pragma = true;
        } else if (name == "content") {
          if (!charset && !charset_failed) {
            if (auto enc = CharsetFromContent(value)) {
              charset = enc;
              need_pragma = 1;
            }
          }
        } else if (name == "charset") {
          charset = PrescanLabel(value);
          charset_failed = !charset.has_value();
          need_pragma = 0;
        }
      }
      if (eof) return std::nullopt;
      if (need_pragma != -1 && !(need_pragma == 1 && !got_pragma) && charset) return charset;
    } else if (s[pos] == '<' && pos + 1 < s.size() &&
               (IsAsciiLetter(static_cast<unsigned char>(s[pos + 1])) ||
                (s[pos + 1] == '/' && pos + 2 < s.size() &&
                 IsAsciiLetter(static_cast<unsigned char>(s[pos + 2]))))) {
      while (pos < s.size() && !IsAsciiSpace(static_cast<unsigned char>(s[pos])) && s[pos] != '>') {
        ++pos;
      }
      std::string name, value;
      bool eof = false;
      while (reader.Next(&pos, &name, &value, &eof)) {
      }
      if (eof) return std::nullopt;
    } else if (s.compare(pos, 2, "<!") == 0 || s.compare(pos, 2, "</") == 0 ||
               s.compare(pos, 2, "<?") == 0) {
      size_t end = s.find('>', pos + 1);
      if (end == std::string_view::npos) return std::nullopt;
      pos = end;
    }
    ++pos;
  }
  return std::nullopt;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII, eight bytes at a time.
    uint64_t word;
    if (i + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += sizeof word;
        continue;
      }
    }
    size_t n = ValidSeqLen(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

TextEncoding SniffEncoding(std::string_view document) {
  if (document.size() >= 3 && document.substr(0, 3) == "\xEF\xBB\xBF") return TextEncoding::kUtf8;
  if (document.size() >= 2 && document.substr(0, 2) == "\xFE\xFF") return TextEncoding::kUtf16BE;
  if (document.size() >= 2 && document.substr(0, 2) == "\xFF\xFE") return TextEncoding::kUtf16LE;
  std::string_view head = document.substr(0, kSniffLimit);
  if (auto enc = PrescanEncoding(head)) return *enc;
  std::string_view checked = DropCutCharacter(head);
  bool high = false;
  for (unsigned char c : checked) high = high || c >= 0x80;
  if (high && IsValidUtf8(checked)) return TextEncoding::kUtf8;
  // A document that starts in plain ASCII and is valid UTF-8 throughout is UTF-8 too: the
  // 1024-byte window alone would turn its later accented letters into windows-1252 pairs.
  if (!high && document.size() > checked.size() && IsValidUtf8(document)) {
    return TextEncoding::kUtf8;
  }
  return TextEncoding::kWindows1252;
}

size_t Utf8SequenceAt(std::string_view s, size_t i, uint32_t* code_point) {
  size_t n = ValidSeqLen(s, i);
  if (n == 0) return 0;
  unsigned char c = s[i];
  uint32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  *code_point = v;
  return n;
}

void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string DecodeToUtf8(std::string_view bytes, TextEncoding encoding) {
  // Plain ASCII reads the same in UTF-8 and windows-1252.
  if (encoding == TextEncoding::kUtf8 || encoding == TextEncoding::kWindows1252) {
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      return std::string(bytes);
    }
  }
  std::string out;
  out.reserve(bytes.size());
  constexpr uint32_t kReplacement = 0xFFFD;
  switch (encoding) {
    case TextEncoding::kUtf8: {
      if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
      size_t i = 0;
      while (i < bytes.size()) {
        size_t n = ValidSeqLen(bytes, i);
        if (n > 0) {
          out.append(bytes.substr(i, n));
          i += n;
          continue;
        }
        // Replace the longest prefix of a valid sequence (at least one byte) by one U+FFFD.
        SeqCheck ck = CheckSeq(bytes, i);
        size_t bad = ck.Valid > 0 ? ck.Valid : 1;
        AppendUtf8(&out, kReplacement);
        i += bad;
      }
      break;
    }
    case TextEncoding::kUtf16LE:
    case TextEncoding::kUtf16BE: {
      bool le = encoding == TextEncoding::kUtf16LE;
      if (bytes.size() >= 2 && bytes.substr(0, 2) == (le ? "\xFF\xFE" : "\xFE\xFF")) {
        bytes.remove_prefix(2);
      }
      auto unit = [&](size_t i) -> uint32_t {
        unsigned char a = bytes[i], b = bytes[i + 1];
        return le ? (a | (b << 8)) : ((a << 8) | b);
      };
      size_t i = 0;
      while (i + 1 < bytes.size()) {
        uint32_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
          if (i + 1 < bytes.size()) {
            uint32_t t = unit(i);
            if (t >= 0xDC00 && t <= 0xDFFF) {
              i += 2;
              AppendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (t - 0xDC00));
              continue;
            }
          }
          AppendUtf8(&out, kReplacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
          AppendUtf8(&out, kReplacement);
        } else {
          AppendUtf8(&out, u);
        }
      }
      if (i < bytes.size()) AppendUtf8(&out, kReplacement);
      break;
    }
    case TextEncoding::kWindows1252:
      for (unsigned char c : bytes) {
        if (c >= 0x80 && c <= 0x9F) {
          AppendUtf8(&out, kWindows1252High[c - 0x80]);
        } else {
          AppendUtf8(&out, c);
        }
      }
      break;
  }
  return out;
}

}  // namespace tw
