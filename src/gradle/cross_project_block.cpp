#include "gradle/cross_project_block.h"

#include <re2/re2.h>

#include "gradle/script_blocks.h"

namespace tw::gradle {
namespace {

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return pos;
}

// Whether `pos` starts a statement: only blanks since the text's start, a line break, ";", "{"
// or "}" (so `implementation project(':x') { ... }` is not a project block).
bool AtStatementStart(std::string_view text, size_t pos) {
  while (pos > 0) {
    const char c = text[pos - 1];
    if (c == '\n' || c == ';' || c == '{' || c == '}') return true;
    if (c != ' ' && c != '\t' && c != '\r') return false;
    --pos;
  }
  return true;
}

// The word at `pos` when it stands alone there, else empty.
std::string_view WordAt(std::string_view text, size_t pos) {
  if (pos > 0 && (IsWordChar(text[pos - 1]) || text[pos - 1] == '.')) return {};
  size_t end = pos;
  while (end < text.size() && IsWordChar(text[end])) ++end;
  return text.substr(pos, end - pos);
}

// The project paths named by project('...') calls in `args`.
std::vector<std::string> ProjectPaths(std::string_view args) {
  static const RE2* re =
      new RE2(R"re(\bproject\s*\(\s*(?:path\s*[:=]\s*)?['"]([^'"\n]*)['"]\s*\))re", RE2::Latin1);
  std::vector<std::string> paths;
  re2::StringPiece input(args.data(), args.size());
  std::string path;
  while (RE2::FindAndConsume(&input, *re, &path)) paths.push_back(path);
  return paths;
}

bool HasWord(std::string_view text, std::string_view word) {
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool before = at > 0 && IsWordChar(text[at - 1]);
    const bool after = at + word.size() < text.size() && IsWordChar(text[at + word.size()]);
    if (!before && !after) return true;
  }
  return false;
}

}  // namespace

std::vector<CrossProjectBlock> FindCrossProjectBlocks(std::string_view text) {
  std::vector<CrossProjectBlock> blocks;
  size_t i = 0;
  while (i < text.size()) {
    const size_t skipped = SkipStringOrComment(text, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    const std::string_view word = WordAt(text, i);
    if (word.empty()) {
      ++i;
      continue;
    }
    CrossProjectBlock block;
    block.begin = i;
    size_t open = std::string_view::npos;  // the "{" of the body
    size_t after = SkipBlanks(text, i + word.size());
    if (word == "subprojects" || word == "allprojects") {
      block.targets = word == "subprojects" ? CrossProjectBlock::Targets::kSubprojects
                                            : CrossProjectBlock::Targets::kAllprojects;
      if (after < text.size() && text[after] == '{') open = after;
    } else if ((word == "project" || word == "configure") && after < text.size() &&
               text[after] == '(' && AtStatementStart(text, i)) {
      const size_t close = MatchBracket(text, after);
      const std::string_view args = text.substr(after + 1, close - after - 1);
      const size_t brace = SkipBlanks(text, close);
      if (brace < text.size() && text[brace] == '{') {
        block.targets = CrossProjectBlock::Targets::kListed;
        if (word == "project") {
          block.paths = ProjectPaths(text.substr(i, close - i));
          if (block.paths.size() == 1) open = brace;
        } else {
          // configure(subprojects - project(':x')) takes x out; a filter such as
          // subprojects.findAll { ... } is not evaluated.
          const bool sub = HasWord(args, "subprojects");
          const bool all = HasWord(args, "allprojects");
          if (sub || all) {
            block.targets = sub ? CrossProjectBlock::Targets::kSubprojects
                                : CrossProjectBlock::Targets::kAllprojects;
            block.excluded = ProjectPaths(args);
            open = brace;
          } else {
            block.paths = ProjectPaths(args);
            if (!block.paths.empty()) open = brace;
          }
        }
      }
    }
    if (open == std::string_view::npos) {
      i += word.size();
      continue;
    }
    block.end = MatchBracket(text, open);
    const size_t body_end =
        block.end > open + 1 && text[block.end - 1] == '}' ? block.end - 1 : block.end;
    block.body = std::string(text.substr(open + 1, body_end - open - 1));
    i = block.end;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

bool AppliesTo(const CrossProjectBlock& block, std::string_view owner_path,
               std::string_view module_path) {
  const std::string owner(owner_path);
  const std::string prefix = owner == ":" ? owner : owner + ":";
  const bool below = module_path.size() > prefix.size() &&
                     module_path.substr(0, prefix.size()) == std::string_view(prefix);
  auto named = [&](const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      const std::string absolute = !path.empty() && path.front() == ':' ? path : prefix + path;
      if (absolute == module_path) return true;
    }
    return false;
  };
  if (block.targets == CrossProjectBlock::Targets::kListed) return named(block.paths);
  return below && !named(block.excluded);
}

std::string WithoutOtherProjectsBlocks(std::string_view text,
                                       const std::vector<CrossProjectBlock>& blocks) {
  std::string out(text);
  for (const CrossProjectBlock& block : blocks) {
    if (block.targets == CrossProjectBlock::Targets::kAllprojects) continue;
    for (size_t k = block.begin; k < block.end && k < out.size(); ++k) {
      if (out[k] != '\n') out[k] = ' ';
    }
  }
  return out;
}

}  // namespace tw::gradle
