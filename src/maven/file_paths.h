// Lexical path helpers of the Maven parts, in the platform's style ("/" separators).
#pragma once

#include <string>
#include <string_view>

namespace tw::maven {

// The directory part of a path: everything before the last separator, cleaned ("." for a
// bare file name, "/" for a file in the root).
std::string PathDir(std::string_view path);

// Joins the non-empty elements with the separator and cleans the result ("" when all are
// empty).
std::string PathJoin(std::string_view a, std::string_view b);
std::string PathJoin(std::string_view a, std::string_view b, std::string_view c);

// Whether the path is absolute.
bool PathIsAbs(std::string_view path);

}  // namespace tw::maven
