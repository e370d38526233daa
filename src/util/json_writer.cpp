#include "util/json_writer.h"

#include "util/encoding.h"

namespace tw {
namespace {

const char kHex[] = "0123456789abcdef";

// The ASCII bytes written as they are: the printable ones but the quote and the backslash, and,
// in the second table, not "<", ">" and "&" either.
struct PlainTables {
  bool Plain[128];
  bool PlainHtml[128];
  constexpr PlainTables() : Plain(), PlainHtml() {
    for (int c = 0; c < 128; ++c) {
      Plain[c] = c >= 0x20 && c != '"' && c != '\\';
      PlainHtml[c] = Plain[c] && c != '<' && c != '>' && c != '&';
    }
  }
};
constexpr PlainTables kPlain;

}  // namespace

void AppendJsonString(std::string& out, std::string_view s, HtmlChars html) {
  out += '"';
  size_t start = 0;
  const bool* plain = html == HtmlChars::kEscaped ? kPlain.PlainHtml : kPlain.Plain;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c < 0x80) {
      if (plain[c]) {
        ++i;
        continue;
      }
      out.append(s.substr(start, i - start));
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
      }
      start = ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t n = Utf8SequenceAt(s, i, &cp);
    if (n == 0) {
      out.append(s.substr(start, i - start));
      out += "\xEF\xBF\xBD";
      start = ++i;
      continue;
    }
    if (cp == 0x2028 || cp == 0x2029) {
      out.append(s.substr(start, i - start));
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
      start = i + n;
    }
    i += n;
  }
  out.append(s.substr(start));
  out += '"';
}

namespace {

void AppendJson(std::string& out, const JsonValue& value, HtmlChars html) {
  struct Visitor {
    std::string& Out;
    HtmlChars Html;
    void operator()(std::nullptr_t) { Out += "null"; }
    void operator()(bool b) { Out += b ? "true" : "false"; }
    void operator()(long long i) { Out += std::to_string(i); }
    void operator()(const std::string& s) { AppendJsonString(Out, s, Html); }
    void operator()(const JsonValue::Array& a) {
      Out += '[';
      for (size_t k = 0; k < a.size(); ++k) {
        if (k) Out += ',';
        AppendJson(Out, a[k], Html);
      }
      Out += ']';
    }
    void operator()(const JsonValue::Object& o) {
      Out += '{';
      bool first = true;
      for (const auto& [k, v] : o) {
        if (!first) Out += ',';
        first = false;
        AppendJsonString(Out, k, Html);
        Out += ':';
        AppendJson(Out, v, Html);
      }
      Out += '}';
    }
  };
  std::visit(Visitor{out, html}, value.V);
}

}  // namespace

std::string ToJson(const JsonValue& value, HtmlChars html) {
  std::string out;
  AppendJson(out, value, html);
  return out;
}

}  // namespace tw
