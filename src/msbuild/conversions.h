// Text to number and truth value conversions of the expression language, and the integer
// conversion shared with the package version parser.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/error.h"

namespace tw::msbuild {

// Signed 64-bit integer in the given base (2 to 36), or with base 0 in the base its prefix
// selects: 0x hexadecimal, 0o or a bare leading 0 octal, 0b binary, else decimal; prefix letters
// in either case, an optional sign, and with base 0 single underscores between digits (or after
// the prefix). Failures read
//   strconv.ParseInt: parsing "<text>": invalid syntax
//   strconv.ParseInt: parsing "<text>": value out of range
Result<int64_t> ParseInt(std::string_view text, int base);

// A comparison operand as a number: first as an integer with a prefix-selected base, converted
// to floating point, then as a floating-point number; the floating-point error wrapped with
// "parseNumber" when both fail.
Result<double> ParseNumber(std::string_view text);

// The integer form of parseNumber: ParseInt with base 0.
Result<int64_t> ParseInteger(std::string_view text);

// "true"/"yes" and "false"/"no" in any letter case; anything else fails with
// "invalid boolean value %q".
Result<bool> BooleanValue(std::string_view text);

}  // namespace tw::msbuild
