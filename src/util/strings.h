// Text helpers every layer needs: the text of an errno value, ASCII lower-casing and the two
// printed forms of a list of texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The text of an errno value ("no such file or directory"): strerror's text with its first
// letter lower-cased as LowerFirst does.
std::string ErrnoText(int err);

// The text with a capital first letter lower-cased, unless the second letter is a capital too
// (an acronym such as "RFS" stays as it is).
std::string LowerFirst(std::string text);

// The text with the ASCII letters A-Z lower-cased; every other byte stays as it is.
std::string AsciiLower(std::string_view text);

// "[a b c]": the items in brackets, separated by single blanks.
std::string BracketedList(const std::vector<std::string>& items);

// `[]string{"a", "b"}`: the items quoted as Quote does, in a Go string-slice literal.
std::string QuotedStringList(const std::vector<std::string>& items);

}  // namespace tw
