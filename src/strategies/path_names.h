// Lexical path pieces the strategies select and group files by.
#pragma once

#include <string>
#include <string_view>

namespace tw::strategies {

// The last element of a path; "/" for the root, "." for an empty path.
std::string PathBase(std::string_view path);
// Everything before the last element; "/" for an entry of the root, "." without a separator.
std::string PathDir(std::string_view path);
// The extension of the last element: from its last "." on, or empty.
std::string PathExt(std::string_view path);
std::string ToLowerAscii(std::string_view text);

}  // namespace tw::strategies
