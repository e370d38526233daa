#include "gradle/java_properties.h"

#include <cstdint>
#include <set>

#include "gradle/file_text.h"
#include "util/encoding.h"
#include "util/file_error.h"
#include "util/format.h"
#include "util/limits.h"
#include "util/logging.h"
#include "util/strings.h"

namespace tw::gradle {

namespace {

// An expanded value is not allowed to grow beyond this; a reference whose expansion would make
// it longer is left as written (guards against values that double at every level).
constexpr size_t kMaxExpandedValueSize = size_t{1} << 20;
// References nested deeper than this are left as written.
constexpr size_t kMaxExpansionDepth = 64;

// Offset of the first byte that does not start a valid UTF-8 sequence, or npos.
size_t FirstInvalidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = ::tw::Utf8SequenceAt(s, i, &cp);
    if (n == 0) return i;
    i += n;
  }
  return std::string_view::npos;
}

Result<std::string> DecodeBytes(std::string_view bytes, PropertiesEncoding encoding,
                                const std::string& source) {
  if (encoding == PropertiesEncoding::kIso88591) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) ::tw::AppendUtf8(&out, static_cast<unsigned char>(c));
    return out;
  }
  size_t bad = FirstInvalidUtf8(bytes);
  if (bad != std::string_view::npos) {
    return Errorf("properties %q: invalid UTF-8 at byte offset %d", source, bad);
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Reads the four hex digits of a \u escape starting at s[i]; -1 when malformed.
int32_t ReadUnit(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return -1;
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    int h = HexValue(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Resolves the escapes of a key or value text taken from one logical line.
Result<std::string> Unescape(std::string_view s, const std::string& source, int line) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= s.size()) break;  // a lone backslash at the very end stands for nothing
    c = s[i];
    switch (c) {
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'u': {
        int32_t unit = ReadUnit(s, i + 1);
        if (unit < 0) {
          return Errorf("properties %q line %d: malformed \\uxxxx escape", source, line);
        }
        i += 4;
        uint32_t cp = static_cast<uint32_t>(unit);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A high surrogate pairs with a directly following low surrogate escape.
          int32_t low = -1;
          if (i + 2 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u') low = ReadUnit(s, i + 3);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
            i += 6;
          } else {
            cp = 0xFFFD;
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          cp = 0xFFFD;
        }
        ::tw::AppendUtf8(&out, cp);
        break;
      }
      default:
        out.push_back(c);
        break;
    }
  }
  return out;
}

// Parses one logical line (continuations joined, leading blanks removed, not a comment).
Status ParseLogicalLine(std::string_view line, const std::string& source, int line_number,
                        PropertySet* into) {
  size_t key_end = line.size();
  size_t value_start = line.size();
  bool has_separator = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '=' || c == ':') {
      key_end = i;
      value_start = i + 1;
      has_separator = true;
      break;
    }
    if (IsBlank(c)) {
      key_end = i;
      value_start = i + 1;
      break;
    }
  }
  while (value_start < line.size()) {
    char c = line[value_start];
    if (!IsBlank(c)) {
      if (has_separator || (c != '=' && c != ':')) break;
      has_separator = true;
    }
    ++value_start;
  }
  TW_TRY(std::string key, Unescape(line.substr(0, key_end), source, line_number));
  TW_TRY(std::string value,
         Unescape(value_start < line.size() ? line.substr(value_start) : std::string_view(), source,
                  line_number));
  (*into)[key] = std::move(value);
  return Ok();
}

// Expands the references of set[key] (memoised in `done`); keys being expanded are in `active`.
const std::string& ExpandKey(const std::string& key, const PropertySet& raw,
                             std::map<std::string, std::string>* done,
                             std::set<std::string>* active, size_t* expanded_bytes) {
  auto found = done->find(key);
  if (found != done->end()) return found->second;
  const std::string& value = raw.at(key);
  active->insert(key);
  std::string out;
  size_t pos = 0;
  while (pos < value.size()) {
    size_t start = value.find("${", pos);
    if (start == std::string::npos) break;
    size_t end = value.find('}', start + 2);
    if (end == std::string::npos) break;
    out.append(value, pos, start - pos);
    std::string name = value.substr(start + 2, end - start - 2);
    bool replaced = false;
    if (raw.count(name) != 0 && active->count(name) == 0 && active->size() < kMaxExpansionDepth) {
      const std::string& sub = ExpandKey(name, raw, done, active, expanded_bytes);
      if (out.size() + sub.size() + (value.size() - end) <= kMaxExpandedValueSize &&
          *expanded_bytes + out.size() + sub.size() <= kMaxDocumentSize) {
        out += sub;
        replaced = true;
      }
    }
    if (!replaced) out.append(value, start, end + 1 - start);
    pos = end + 1;
  }
  if (pos < value.size()) out.append(value, pos, std::string::npos);
  active->erase(key);
  *expanded_bytes += out.size();
  return done->emplace(key, std::move(out)).first->second;
}

}  // namespace

Status ParsePropertiesText(std::string_view bytes, PropertiesEncoding encoding,
                           const std::string& source, PropertySet* into) {
  TW_TRY(std::string text, DecodeBytes(bytes, encoding, source));
  const size_t n = text.size();
  size_t pos = 0;
  int line_number = 1;
  // Moves past one line terminator at pos ("\r\n" counts as one).
  auto skip_line_end = [&](size_t p) {
    if (p < n && text[p] == '\r') {
      ++p;
      if (p < n && text[p] == '\n') ++p;
    } else if (p < n && text[p] == '\n') {
      ++p;
    }
    ++line_number;
    return p;
  };
  while (pos < n) {
    while (pos < n && IsBlank(text[pos])) ++pos;
    if (pos >= n) break;
    if (IsLineEnd(text[pos])) {
      pos = skip_line_end(pos);
      continue;
    }
    if (text[pos] == '#' || text[pos] == '!') {
      while (pos < n && !IsLineEnd(text[pos])) ++pos;
      pos = skip_line_end(pos);
      continue;
    }
    // Collect the logical line: a natural line ending in an odd number of backslashes goes on
    // with the next one, whose leading blanks are dropped.
    const int first_line = line_number;
    std::string logical;
    for (;;) {
      size_t end = pos;
      while (end < n && !IsLineEnd(text[end])) ++end;
      size_t backslashes = 0;
      while (backslashes < end - pos && text[end - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) {
        logical.append(text, pos, end - pos);
        pos = end < n ? skip_line_end(end) : end;
        break;
      }
      logical.append(text, pos, end - 1 - pos);  // without the continuation backslash
      if (end >= n) {
        pos = end;
        break;
      }
      pos = skip_line_end(end);
      while (pos < n && IsBlank(text[pos])) ++pos;
    }
    TW_RETURN_IF_ERROR(ParseLogicalLine(logical, source, first_line, into));
  }
  return Ok();
}

void ExpandPropertyReferences(PropertySet* set) {
  std::map<std::string, std::string> done;
  std::set<std::string> active;
  // Many keys that each take a long value could otherwise add up without limit: past
  // kMaxDocumentSize in all, references stay as written.
  size_t expanded_bytes = 0;
  for (const auto& [key, value] : *set) ExpandKey(key, *set, &done, &active, &expanded_bytes);
  for (auto& [key, value] : *set) value = std::move(done[key]);
}

Result<PropertySet> LoadPropertiesFiles(const std::vector<std::string>& paths,
                                        PropertiesEncoding encoding, bool ignore_missing,
                                        const std::function<void(std::string_view)>& note) {
  PropertySet set;
  for (const std::string& path : paths) {
    Result<std::string> bytes = ReadFileText(path);
    if (!bytes.ok()) {
      if (!IsNotFound(bytes.error()) || !ignore_missing) return bytes.error();
      note(Sprintf("Skipping missing properties file %q", path));
      continue;
    }
    TW_RETURN_IF_ERROR(ParsePropertiesText(*bytes, encoding, path, &set));
  }
  ExpandPropertyReferences(&set);
  return set;
}

}  // namespace tw::gradle
