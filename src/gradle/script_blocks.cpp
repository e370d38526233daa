/*
 * Finds named brace blocks in script text with a left-to-right scan that steps over strings and
 * comments first, so a name or brace inside them is not counted. Blocks are handed on as offsets
 * into the text, not as copies. Nothing keeps state between calls, and a bracket with no close
 * runs to the text's end.
 */
#include "gradle/script_blocks.h"

namespace tw::gradle {
namespace {

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// The position must lie inside the text. An unclosed one-line string ends just past its line
// break, so a stray quote cannot hide the rest of the script.
size_t SkipStringOrComment(std::string_view text, size_t pos) {
  const char c = text[pos];
  if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '/') {
    size_t eol = text.find('\n', pos);
    return eol == std::string_view::npos ? text.size() : eol;
  }
  if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
    size_t close = text.find("*/", pos + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
  }
  if (c != '\'' && c != '"') return pos;
  const std::string_view triple = c == '"' ? "\"\"\"" : "'''";
  if (text.substr(pos, 3) == triple) {
    size_t close = text.find(triple, pos + 3);
    return close == std::string_view::npos ? text.size() : close + 3;
  }
  for (size_t i = pos + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == c || text[i] == '\n') {
      return i + 1;
    }
  }
  return text.size();
}

// Counts only the kind of bracket it starts on: "{a(}" gives 4 although "(" stays open.
size_t MatchBracket(std::string_view text, size_t open) {
  const char opening = text[open];
  const char closing = opening == '(' ? ')' : opening == '[' ? ']' : '}';
  int depth = 0;
  size_t i = open;
  while (i < text.size()) {
    size_t skipped = SkipStringOrComment(text, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    if (text[i] == opening) ++depth;
    if (text[i] == closing && --depth == 0) return i + 1;
    ++i;
  }
  return text.size();
}

std::vector<ScriptBlock> FindBlocks(std::string_view text, std::string_view name) {
  std::vector<ScriptBlock> blocks;
  size_t i = 0;
  while (i < text.size()) {
    size_t skipped = SkipStringOrComment(text, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    // A dot is not a word character, so "ext" is found in "project.ext {" but not in "next {".
    if (text.substr(i, name.size()) != name || (i > 0 && IsWordChar(text[i - 1])) ||
        (i + name.size() < text.size() && IsWordChar(text[i + name.size()]))) {
      ++i;
      continue;
    }
    size_t j = i + name.size();
    while (j < text.size() &&
           (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) {
      ++j;
    }
    if (j >= text.size() || text[j] != '{') {
      i += name.size();
      continue;
    }
    ScriptBlock block;
    block.begin = i;
    block.body = j + 1;
    block.end = MatchBracket(text, j);
    blocks.push_back(block);
    i = block.end;
  }
  return blocks;
}

std::string BlankBlocks(std::string_view text, const std::vector<std::string_view>& names) {
  std::string out(text);
  for (std::string_view name : names) {
    // Blanking keeps the length, so offsets found beforehand stay valid while the text changes.
    for (const ScriptBlock& block : FindBlocks(out, name)) {
      for (size_t k = block.begin; k < block.end; ++k) {
        if (out[k] != '\n') out[k] = ' ';
      }
    }
  }
  return out;
}

}  // namespace tw::gradle
