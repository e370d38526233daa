#include "util/format.h"

#include <cstdio>

#include "util/encoding.h"

namespace tw {
namespace {

std::string ValueText(const FmtArg& a, char verb) {
  char buf[64];
  switch (a.Kind) {
    case FmtArg::Kind::kText:
      return verb == 'q' ? Quote(a.Text) : a.Text;
    case FmtArg::Kind::kInt:
      snprintf(buf, sizeof buf, "%lld", static_cast<long long>(a.I));
      return buf;
    case FmtArg::Kind::kUint:
      snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(a.U));
      return buf;
    case FmtArg::Kind::kFloat:
      snprintf(buf, sizeof buf, "%g", a.F);
      return buf;
    case FmtArg::Kind::kBool:
      return a.B ? "true" : "false";
    case FmtArg::Kind::kChar:
      if (verb == 'd') {
        snprintf(buf, sizeof buf, "%lld", static_cast<long long>(a.I));
        return buf;
      }
      if (verb == 'q') return "'" + std::string(1, static_cast<char>(a.I)) + "'";
      return std::string(1, static_cast<char>(a.I));
  }
  return {};
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t n = Utf8SequenceAt(s, i, &cp);
    if (n == 0) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
      out += buf;
      ++i;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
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
      case '\v':
        out += "\\v";
        break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\x%02x", cp);
          out += buf;
        } else if ((cp >= 0x80 && cp < 0xA0) || cp == 0xAD || cp == 0x2028 || cp == 0x2029 ||
                   cp == 0xFEFF) {
          char buf[16];
          snprintf(buf, sizeof buf, "\\u%04x", cp);
          out += buf;
        } else {
          out.append(s.substr(i, n));
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string FormatArgs(std::string_view format, const std::vector<FmtArg>& args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    char verb = format[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    out += ValueText(args[next++], verb);
  }
  return out;
}

}  // namespace tw
