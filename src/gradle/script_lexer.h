// The tokens of Groovy and Kotlin build logic. Comments are dropped; line breaks are tokens (they
// end statements); a string literal is one token whose parts are literal text and, for
// templates, the tokens of each embedded expression (`${a.b}`, `$name`, Groovy's `$a.b.c`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gradle/script_syntax.h"

namespace tw::gradle {

// How deeply templates may nest inside templates ("${"${x}"}") before the lexer gives up on
// the string; the parser has its own bound (kMaxSyntaxDepth).
inline constexpr size_t kMaxTemplateDepth = 32;

enum class TokenKind : uint8_t {
  kEnd,      // the end of the text (always the last token)
  kNewline,  // one or more line breaks
  kName,     // an identifier or keyword; Quoted for a backticked name
  kNumber,   // a number as written
  kString,   // a string literal: Strings[StringIndex]
  kSymbol,   // an operator or punctuation mark
  kError,    // text that is no token: Text says why
};

struct Token {
  TokenKind Kind = TokenKind::kEnd;
  bool Quoted = false;       // a `backticked` name
  bool SpaceBefore = false;  // blank or comment right before (line breaks are tokens)
  uint32_t Line = 0;
  std::string_view Text;  // the name, number or symbol; a view of the text or a static text
  uint32_t StringIndex = 0;
};

struct StringPart {
  bool IsExpression = false;
  uint32_t Line = 0;
  std::string Text;           // literal text, escapes decoded
  std::vector<Token> Tokens;  // an expression's tokens, ending with kEnd
};

struct StringLiteral {
  bool Template = false;  // may hold expressions (double-quoted, slashy, Kotlin strings)
  std::vector<StringPart> Parts;
};

struct TokenList {
  std::vector<Token> Tokens;  // ends with kEnd
  std::vector<StringLiteral> Strings;
};

// Splits `text` into tokens. Never fails: what cannot be read becomes a kError token and the
// lexer carries on after it. The tokens view `text`, which must outlive them.
TokenList Tokenize(std::string_view text, ScriptDialect dialect);

}  // namespace tw::gradle
