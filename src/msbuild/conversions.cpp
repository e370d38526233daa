#include "msbuild/conversions.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "util/format.h"
#include "util/strings.h"

namespace tw::msbuild {
namespace {

bool IsHexDigit(char c) { return HexValue(c) >= 0; }

Error SyntaxError(std::string_view fn, std::string_view text) {
  return Errorf("strconv.%s: parsing %q: invalid syntax", fn, text);
}
Error RangeError(std::string_view fn, std::string_view text) {
  return Errorf("strconv.%s: parsing %q: value out of range", fn, text);
}

// Whether the underscores of a number are all single separators: each one must stand between
// two digits, or between a base prefix and a digit.
bool UnderscoresOk(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (AsciiLower(s[1]) == 'b' || AsciiLower(s[1]) == 'o' || AsciiLower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = AsciiLower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (IsAsciiDigit(c) || (hex && IsHexDigit(c))) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// Unsigned magnitude of `s` (no sign) in `base`; `whole` is the text named in errors.
Result<uint64_t> ParseMagnitude(std::string_view s, int base, std::string_view whole) {
  if (s.empty()) return SyntaxError("ParseInt", whole);
  const bool base0 = base == 0;
  const std::string_view s0 = s;
  if (base0) {
    base = 10;
    if (s[0] == '0') {
      if (s.size() >= 3 && AsciiLower(s[1]) == 'b') {
        base = 2;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && AsciiLower(s[1]) == 'o') {
        base = 8;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && AsciiLower(s[1]) == 'x') {
        base = 16;
        s.remove_prefix(2);
      } else {
        base = 8;
        s.remove_prefix(1);
      }
    }
  }
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  const uint64_t cutoff = max / static_cast<uint64_t>(base) + 1;
  bool underscores = false;
  uint64_t n = 0;
  for (char c : s) {
    int d;
    if (c == '_' && base0) {
      underscores = true;
      continue;
    } else if (IsAsciiDigit(c)) {
      d = c - '0';
    } else if (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z') {
      d = AsciiLower(c) - 'a' + 10;
    } else {
      return SyntaxError("ParseInt", whole);
    }
    if (d >= base) return SyntaxError("ParseInt", whole);
    if (n >= cutoff) return RangeError("ParseInt", whole);
    n *= static_cast<uint64_t>(base);
    uint64_t n1 = n + static_cast<uint64_t>(d);
    if (n1 < n) return RangeError("ParseInt", whole);
    n = n1;
  }
  if (underscores && !UnderscoresOk(s0)) return SyntaxError("ParseInt", whole);
  return n;
}

// inf, infinity (with an optional sign) and nan, any letter case, as the whole text.
bool SpecialFloat(std::string_view s, double* out) {
  auto equal_fold = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (AsciiLower(a[i]) != b[i]) return false;
    }
    return true;
  };
  if (equal_fold(s, "nan")) {
    *out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  double sign = 1;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    if (s[0] == '-') sign = -1;
    s.remove_prefix(1);
  }
  if (equal_fold(s, "inf") || equal_fold(s, "infinity")) {
    *out = sign * std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}

// Whether `s` is a well-formed decimal or hexadecimal floating-point literal.
bool FloatSyntaxOk(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  bool hex = false;
  if (i + 2 < n && s[i] == '0' && AsciiLower(s[i + 1]) == 'x') {
    hex = true;
    i += 2;
  }
  bool underscores = false, saw_dot = false, saw_digits = false;
  for (; i < n; ++i) {
    char c = s[i];
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c == '.') {
      if (saw_dot) break;
      saw_dot = true;
      continue;
    }
    if (IsAsciiDigit(c) || (hex && IsHexDigit(c))) {
      saw_digits = true;
      continue;
    }
    break;
  }
  if (!saw_digits) return false;
  if (i < n && AsciiLower(s[i]) == (hex ? 'p' : 'e')) {
    ++i;
    if (i >= n) return false;
    if (s[i] == '+' || s[i] == '-') ++i;
    if (i >= n || !IsAsciiDigit(s[i])) return false;
    for (; i < n && (IsAsciiDigit(s[i]) || s[i] == '_'); ++i) {
      if (s[i] == '_') underscores = true;
    }
  } else if (hex) {
    return false;  // a hexadecimal mantissa needs a p exponent
  }
  if (i != n) return false;
  return !underscores || UnderscoresOk(s);
}

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

Result<int64_t> ParseInt(std::string_view text, int base) {
  if (text.empty()) return SyntaxError("ParseInt", text);
  std::string_view s = text;
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  TW_TRY(uint64_t mag, ParseMagnitude(s, base, text));
  const uint64_t cutoff = uint64_t{1} << 63;
  if (!neg && mag >= cutoff) return RangeError("ParseInt", text);
  if (neg && mag > cutoff) return RangeError("ParseInt", text);
  if (neg) return mag == cutoff ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(mag);
  return static_cast<int64_t>(mag);
}

namespace {

// 64-bit floating-point number: decimal with optional fraction and exponent, hexadecimal with a
// mandatory p exponent, inf, infinity (optionally signed) or nan in any letter case; underscores
// between digits. Failures read "strconv.ParseFloat: parsing \"<text>\": invalid syntax" or
// "... value out of range" when the value overflows.
Result<double> ParseFloat(std::string_view text) {
  double special = 0;
  if (SpecialFloat(text, &special)) return special;
  if (!FloatSyntaxOk(text)) return SyntaxError("ParseFloat", text);
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    if (c != '_') digits += c;
  }
  errno = 0;
  char* end = nullptr;
  double v = strtod_l(digits.c_str(), &end, CLocale());
  if (end != digits.c_str() + digits.size()) return SyntaxError("ParseFloat", text);
  if (errno == ERANGE && std::isinf(v)) return RangeError("ParseFloat", text);
  return v;
}

}  // namespace

Result<double> ParseNumber(std::string_view text) {
  auto i = ParseInt(text, 0);
  if (i.ok()) return static_cast<double>(*i);
  auto f = ParseFloat(text);
  if (f.ok()) return *f;
  return Error::Wrap(f.error(), "parseNumber");
}

Result<int64_t> ParseInteger(std::string_view text) { return ParseInt(text, 0); }

Result<bool> BooleanValue(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  if (lower == "true" || lower == "yes") return true;
  if (lower == "false" || lower == "no") return false;
  return Errorf("invalid boolean value %q", text);
}

}  // namespace tw::msbuild
