// Lexical path pieces the strategies select and group files by.
#pragma once

#include <string>
#include <string_view>

#include "util/paths.h"

namespace tw::strategies {

// The extension of the last element: from its last "." on, or empty.
std::string PathExt(std::string_view path);
std::string ToLowerAscii(std::string_view text);

}  // namespace tw::strategies
