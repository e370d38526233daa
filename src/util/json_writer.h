// Compact JSON writing with the escaping the program's files and records use: standard
// escapes, U+2028 and U+2029 as \u2028 and \u2029, invalid UTF-8 bytes as U+FFFD, and
// optionally "<", ">" and "&" as \u003c, \u003e and \u0026.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

// Whether a JSON string writes <, > and & as \u escapes (as Go's encoder does by default).
enum class HtmlChars { kAsIs, kEscaped };

// Appends `s` as a JSON string literal (with quotes) to `out`.
void AppendJsonString(std::string& out, std::string_view s, HtmlChars html);

// Writes one JSON object into `out` field by field: "{" when made, the commas between the
// fields, "}" when it goes. Key() starts a field and hands back `out` for its value; values are
// written without escaping "<", ">" and "&".
class JsonFields {
 public:
  explicit JsonFields(std::string& out) : out_(out) { out_ += '{'; }
  ~JsonFields() { out_ += '}'; }
  JsonFields(const JsonFields&) = delete;
  JsonFields& operator=(const JsonFields&) = delete;

  std::string& Key(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += key;
    out_ += "\":";
    return out_;
  }
  void String(std::string_view key, std::string_view value) {
    AppendJsonString(Key(key), value, HtmlChars::kAsIs);
  }
  // A string field only when the value is not empty.
  void Optional(std::string_view key, std::string_view value) {
    if (!value.empty()) String(key, value);
  }

 private:
  std::string& out_;
  bool first_ = true;
};

// Starts the next item of a JSON list: a comma before every item but the first.
inline void NextJsonItem(std::string& out, bool& first) {
  if (!first) out += ',';
  first = false;
}

// A small JSON value whose objects keep their keys in ascending byte order.
struct JsonValue {
  using Object = std::map<std::string, JsonValue>;
  using Array = std::vector<JsonValue>;
  std::variant<std::nullptr_t, bool, long long, std::string, Array, Object> V;

  JsonValue() : V(nullptr) {}
  JsonValue(std::nullptr_t) : V(nullptr) {}           // NOLINT
  JsonValue(bool b) : V(b) {}                         // NOLINT
  JsonValue(int i) : V(static_cast<long long>(i)) {}  // NOLINT
  JsonValue(long long i) : V(i) {}                    // NOLINT
  JsonValue(const char* s) : V(std::string(s)) {}     // NOLINT
  JsonValue(std::string s) : V(std::move(s)) {}       // NOLINT
  JsonValue(Array a) : V(std::move(a)) {}             // NOLINT
  JsonValue(Object o) : V(std::move(o)) {}            // NOLINT
};

// Compact text of the value (no blanks, no line feed).
std::string ToJson(const JsonValue& value, HtmlChars html);

}  // namespace tw
