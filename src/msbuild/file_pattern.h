// File-name patterns of import paths: `*` (any run of characters other than "/"), `?` (one such
// character) and bracketed classes ("[a-c]", "[^x]" negated) within one path element.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tw::msbuild {

// Whether the path holds any pattern character.
bool HasFilePatternMeta(std::string_view path);

// The existing paths that match a "/"-separated pattern, in lexical order within each directory;
// only the elements that hold pattern characters are matched against directory listings.
// Unreadable directories contribute nothing. A malformed pattern fails as MatchFilePattern does.
Result<std::vector<std::string>> GlobFilePattern(std::string_view pattern);

}  // namespace tw::msbuild
