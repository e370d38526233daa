// The stateful lexer of the expression language. A lexer is a set of named states, each an
// ordered list of rules; at every position the rules of the state on top of the stack are tried
// in order and the first whose pattern matches there makes the token (no longest-match
// arbitration between rules). A rule may push a state, pop the current one, or stand for the
// rules of another state at its place in the list.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace re2 {
class RE2;
}

namespace tw::msbuild {

enum class TokenKind {
  kOr,
  kAnd,
  kCompareOp,
  kNot,
  kOpenParen,
  kCloseParen,
  kWhitespace,
  kIdent,
  kFloatConst,
  kIntConst,
  kExpr,
  kComma,
  kString,
  kText,
  kClassPrefix,
  kDot,
  kClassEnd,
  kClassNameText,
  kStringEnd,
  kChar,
};

struct Token {
  TokenKind Kind;
  std::string Text;
  size_t Offset = 0;  // byte offset in the lexed text
};

struct LexRule {
  enum class Action { kNone, kPush, kPop, kInclude };
  TokenKind Kind = TokenKind::kText;  // unused for kInclude
  std::string Pattern;                // unused for kInclude
  Action OnMatch = Action::kNone;
  std::string State;  // the state pushed (kPush) or included (kInclude)
};

// The rule lists by state name: "ConditionRoot", "PropertyRoot", "Expr", "Class", "String",
// "Common".
const std::map<std::string, std::vector<LexRule>>& LexerRules();

class Lexer {
 public:
  // A lexer whose "Root" state holds the rules listed under `root_rules`, and whose other
  // states are "Common", "String", "Expr" and "Class".
  static Result<std::shared_ptr<const Lexer>> Build(
      const std::map<std::string, std::vector<LexRule>>& rules, const std::string& root_rules);
  ~Lexer();

  // The tokens of the text, whitespace tokens dropped.
  Result<std::vector<Token>> Tokenize(std::string_view text) const;

 private:
  struct CompiledRule {
    TokenKind Kind;
    std::unique_ptr<re2::RE2> Re;
    LexRule::Action OnMatch;
    size_t Target = 0;  // index of the pushed state
  };
  Lexer() = default;
  std::vector<std::string> state_names_;
  std::vector<std::vector<CompiledRule>> states_;  // index 0 is Root
};

const Lexer& ConditionLexer();
const Lexer& PropertyLexer();

// "line:column" (both from 1) of a byte offset in a text.
std::string TextPosition(std::string_view text, size_t offset);

}  // namespace tw::msbuild
