// Blocks of a Gradle script ("buildscript { ... }", "ext { ... }"): found by name and matched by
// their braces, with braces inside strings and comments not counted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::gradle {

struct ScriptBlock {
  size_t begin = 0;  // the first character of the block's name
  size_t body = 0;   // the first character after "{"
  size_t end = 0;    // one past the closing "}" (the text's end when it is missing)
};

// The position after the string or comment (Groovy/Kotlin quotes, // and /* */) starting at
// `pos`, or `pos` when none starts there.
size_t SkipStringOrComment(std::string_view text, size_t pos);

// One past the bracket that closes the "{", "(" or "[" at `open` (the text's end when it is
// missing); brackets inside strings and comments are not counted.
size_t MatchBracket(std::string_view text, size_t open);

// Every top-level occurrence of `name { ... }` (the name standing as a word of its own, blanks
// or line breaks allowed before "{"), outermost first; blocks inside a found block are not
// reported separately.
std::vector<ScriptBlock> FindBlocks(std::string_view text, std::string_view name);

// The text with every block of the given names turned into blanks (line breaks kept).
std::string BlankBlocks(std::string_view text, const std::vector<std::string_view>& names);

}  // namespace tw::gradle
