// Lexical path helpers of the Maven parts, in the platform's style ("/" separators).
#pragma once

#include <string>
#include <string_view>

#include "util/paths.h"

namespace tw::maven {

// Joins the non-empty elements with the separator and cleans the result ("" when all are
// empty).
std::string PathJoin(std::string_view a, std::string_view b);
std::string PathJoin(std::string_view a, std::string_view b, std::string_view c);

// Whether the path is absolute.
bool PathIsAbs(std::string_view path);

}  // namespace tw::maven
