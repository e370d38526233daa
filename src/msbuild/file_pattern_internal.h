// Parts of file patterns that only their tests call.
#pragma once

#include "msbuild/file_pattern.h"

namespace tw::msbuild {

// Whether the whole name matches the pattern. A malformed pattern (an unclosed or empty class,
// a range without an end) fails with "syntax error in pattern".
Result<bool> MatchFilePattern(std::string_view pattern, std::string_view name);

}  // namespace tw::msbuild
