#include "gradle/script_lexer.h"

#include <array>
#include <utility>

namespace tw::gradle {
namespace {

bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNamePart(char c) { return IsNameStart(c) || IsDigit(c); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Longest first within each length.
constexpr std::array<std::string_view, 5> kSymbols3 = {"..<", "===", "!==", "<=>", "..."};
constexpr std::array<std::string_view, 24> kSymbols2 = {
    "?.", "?:", "::", "->", "..", "==", "!=", "<=", ">=", "&&", "||", "+=",
    "-=", "*=", "/=", "%=", "++", "--", "!!", "*.", "=~", "<<", "**", ".&"};
constexpr std::string_view kSymbols1 = "(){}[],;.:=<>+-*/%!?&|^~@#";

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Lexer {
 public:
  Lexer(std::string_view text, ScriptDialect dialect, TokenList& out)
      : text_(text),
        kotlin_(dialect == ScriptDialect::kKotlin),
        java_(dialect == ScriptDialect::kJava),
        out_(out) {}

  // Lexes tokens into `tokens` up to the end of the text or, inside a template expression, up
  // to its closing brace (consumed). Returns false when a template expression has no end.
  bool Run(std::vector<Token>& tokens, bool in_template) {
    bool space = false;
    int braces = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
        space = true;
        continue;
      }
      if (c == '\\' && Peek(1) == '\n') {  // a Groovy line continuation
        pos_ += 2;
        ++line_;
        space = true;
        continue;
      }
      if (c == '\n') {
        ++pos_;
        PushNewline(tokens);
        ++line_;
        space = false;
        continue;
      }
      if (c == '/' && Peek(1) == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        space = true;
        continue;
      }
      if (c == '/' && Peek(1) == '*') {
        const uint32_t first = line_;
        SkipBlockComment();
        if (line_ != first) PushNewline(tokens);
        space = true;
        continue;
      }
      if (c == '#' && pos_ == 0 && Peek(1) == '!') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        continue;
      }
      Token token;
      token.SpaceBefore = space;
      token.Line = line_;
      space = false;
      if (in_template && c == '}' && braces == 0) {
        ++pos_;
        tokens.push_back(EndToken());
        return true;
      }
      if (Groovy() && c == '$' && Peek(1) == '/') {
        LexString(token, Quote::kDollarSlashy);
      } else if (IsNameStart(c) || (!kotlin_ && c == '$')) {
        LexName(token);
      } else if (c == '`') {
        LexBacktickName(token);
      } else if (IsDigit(c)) {
        LexNumber(token);
      } else if (c == '"' || c == '\'') {
        const bool triple = Peek(1) == c && Peek(2) == c;
        if (c == '"') {
          LexString(token,
                    triple ? (kotlin_ ? Quote::kKotlinRaw : Quote::kTripleDouble) : Quote::kDouble);
        } else {
          LexString(token, triple && Groovy() ? Quote::kTripleSingle : Quote::kSingle);
        }
      } else if (c == '/' && Groovy() && SlashyAllowed(tokens)) {
        LexString(token, Quote::kSlashy);
      } else {
        LexSymbol(token);
        if (token.Kind == TokenKind::kSymbol && in_template) {
          if (token.Text == "{") ++braces;
          if (token.Text == "}") --braces;
        }
      }
      tokens.push_back(token);
    }
    tokens.push_back(EndToken());
    return !in_template;
  }

 private:
  enum class Quote {
    kSingle,        // '...' (no templates; Kotlin's character literal too)
    kDouble,        // "..."
    kTripleSingle,  // Groovy '''...'''
    kTripleDouble,  // Groovy """..."""
    kKotlinRaw,     // Kotlin """...""" (no escapes)
    kSlashy,        // Groovy /.../
    kDollarSlashy,  // Groovy $/.../$
  };

  char Peek(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  Token EndToken() const {
    Token end;
    end.Kind = TokenKind::kEnd;
    end.Line = line_;
    return end;
  }

  // Whether the text is Groovy (Kotlin and Java have no slashy strings).
  bool Groovy() const { return !kotlin_ && !java_; }

  // Java's statements end at semicolons and braces only: its line breaks are no tokens.
  void PushNewline(std::vector<Token>& tokens) const {
    if (java_ || (!tokens.empty() && tokens.back().Kind == TokenKind::kNewline)) return;
    Token token;
    token.Kind = TokenKind::kNewline;
    token.Line = line_;
    tokens.push_back(token);
  }

  void SkipBlockComment() {
    pos_ += 2;
    int depth = 1;  // Kotlin's block comments nest, Groovy's do not
    while (pos_ < text_.size()) {
      if (text_[pos_] == '\n') ++line_;
      if (text_[pos_] == '*' && Peek(1) == '/') {
        pos_ += 2;
        if (--depth == 0 || !kotlin_) return;
        continue;
      }
      if (kotlin_ && text_[pos_] == '/' && Peek(1) == '*') {
        pos_ += 2;
        ++depth;
        continue;
      }
      ++pos_;
    }
  }

  // Whether a / starts a Groovy slashy string: where no value can stand before it.
  static bool SlashyAllowed(const std::vector<Token>& tokens) {
    if (tokens.empty()) return true;
    const Token& last = tokens.back();
    switch (last.Kind) {
      case TokenKind::kNewline:
        return true;
      case TokenKind::kName:
        return !last.Quoted && (last.Text == "return" || last.Text == "in" || last.Text == "case" ||
                                last.Text == "assert");
      case TokenKind::kNumber:
      case TokenKind::kString:
        return false;
      case TokenKind::kSymbol:
        return last.Text != ")" && last.Text != "]" && last.Text != "}";
      default:
        return true;
    }
  }

  void LexName(Token& token) {
    const size_t start = pos_;
    while (pos_ < text_.size() && (IsNamePart(text_[pos_]) || (!kotlin_ && text_[pos_] == '$'))) {
      ++pos_;
    }
    token.Kind = TokenKind::kName;
    token.Text = text_.substr(start, pos_ - start);
    // Kotlin's safe cast: `as?` is one keyword.
    if (kotlin_ && token.Text == "as" && Peek(0) == '?' && Peek(1) != '.' && Peek(1) != ':') {
      ++pos_;
      token.Text = text_.substr(start, 3);
    }
  }

  void LexBacktickName(Token& token) {
    const size_t start = ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '`' && text_[pos_] != '\n') ++pos_;
    if (pos_ >= text_.size() || text_[pos_] != '`' || pos_ == start) {
      token.Kind = TokenKind::kError;
      token.Text = "unterminated backticked name";
      return;
    }
    token.Kind = TokenKind::kName;
    token.Quoted = true;
    token.Text = text_.substr(start, pos_ - start);
    ++pos_;
  }

  void LexNumber(Token& token) {
    const size_t start = pos_;
    if (text_[pos_] == '0' &&
        (Peek(1) == 'x' || Peek(1) == 'X' || Peek(1) == 'b' || Peek(1) == 'B')) {
      pos_ += 2;
      while (pos_ < text_.size() && (IsHexDigit(text_[pos_]) || text_[pos_] == '_')) ++pos_;
    } else {
      while (pos_ < text_.size() && (IsDigit(text_[pos_]) || text_[pos_] == '_')) ++pos_;
      if (Peek(0) == '.' && IsDigit(Peek(1))) {
        ++pos_;
        while (pos_ < text_.size() && (IsDigit(text_[pos_]) || text_[pos_] == '_')) ++pos_;
      }
      if ((Peek(0) == 'e' || Peek(0) == 'E') &&
          (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
        pos_ += 2;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      }
    }
    for (int i = 0; i < 2 && pos_ < text_.size(); ++i) {
      const char s = text_[pos_];
      if (std::string_view("lLfFdDgGiIuU").find(s) == std::string_view::npos) break;
      ++pos_;
    }
    token.Kind = TokenKind::kNumber;
    token.Text = text_.substr(start, pos_ - start);
  }

  void LexSymbol(Token& token) {
    const std::string_view rest = text_.substr(pos_);
    // `!in` and `!is` are one operator when no name goes on.
    if (!java_ && rest.size() >= 3 && rest[0] == '!' && rest[1] == 'i' &&
        (rest[2] == 'n' || rest[2] == 's') && (rest.size() == 3 || !IsNamePart(rest[3]))) {
      token.Kind = TokenKind::kSymbol;
      token.Text = rest.substr(0, 3);
      pos_ += 3;
      return;
    }
    for (std::string_view s : kSymbols3) {
      if (rest.starts_with(s)) {
        token.Kind = TokenKind::kSymbol;
        token.Text = rest.substr(0, 3);
        pos_ += 3;
        return;
      }
    }
    for (std::string_view s : kSymbols2) {
      if (rest.starts_with(s)) {
        token.Kind = TokenKind::kSymbol;
        token.Text = rest.substr(0, 2);
        pos_ += 2;
        return;
      }
    }
    if (kSymbols1.find(rest[0]) != std::string_view::npos) {
      token.Kind = TokenKind::kSymbol;
      token.Text = rest.substr(0, 1);
      ++pos_;
      return;
    }
    token.Kind = TokenKind::kError;
    token.Text = "unexpected character";
    // Skip the whole UTF-8 sequence (or the one stray byte).
    ++pos_;
    while (pos_ < text_.size() && (static_cast<unsigned char>(text_[pos_]) & 0xC0) == 0x80) ++pos_;
  }

  // Decodes one backslash escape at pos_ (the backslash) into `out`.
  void Escape(std::string& out) {
    const char e = Peek(1);
    pos_ += 2;
    switch (e) {
      case 'n':
        out += '\n';
        return;
      case 't':
        out += '\t';
        return;
      case 'r':
        out += '\r';
        return;
      case 'b':
        out += '\b';
        return;
      case 'f':
        out += '\f';
        return;
      case '0':
        out += '\0';
        return;
      case 'u': {
        uint32_t cp = 0;
        size_t digits = 0;
        while (digits < 4 && pos_ < text_.size() && IsHexDigit(text_[pos_])) {
          const char h = text_[pos_];
          cp = cp * 16 + static_cast<uint32_t>(IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
          ++pos_;
          ++digits;
        }
        if (digits == 4) {
          AppendUtf8(out, cp);
        } else {
          out += 'u';
        }
        return;
      }
      case '\n':  // a Groovy line continuation inside a string
        ++line_;
        return;
      case '\0':
        if (pos_ > text_.size()) pos_ = text_.size();
        return;
      default:
        out += e;
        return;
    }
  }

  // Reads a template reference after a `$` at pos_: `${ ... }` or a name (Groovy: a dotted
  // name). Returns false when the $ starts no reference (it is then text).
  bool TemplateReference(StringLiteral& literal, std::string& text, bool& too_deep) {
    const char next = Peek(1);
    if (next == '{') {
      if (depth_ >= kMaxTemplateDepth) {
        too_deep = true;
        return false;
      }
      FlushText(literal, text);
      StringPart part;
      part.IsExpression = true;
      part.Line = line_;
      pos_ += 2;
      ++depth_;
      const bool closed = Run(part.Tokens, /*in_template=*/true);
      --depth_;
      if (!closed) {
        // Run() already put kEnd; the missing brace makes the whole string an error.
        Token error;
        error.Kind = TokenKind::kError;
        error.Text = "unterminated template expression";
        error.Line = part.Line;
        part.Tokens.insert(part.Tokens.end() - 1, error);
      }
      literal.Parts.push_back(std::move(part));
      return true;
    }
    if (!IsNameStart(next)) return false;
    FlushText(literal, text);
    StringPart part;
    part.IsExpression = true;
    part.Line = line_;
    ++pos_;
    for (;;) {
      Token name;
      name.Kind = TokenKind::kName;
      name.Line = line_;
      const size_t start = pos_;
      while (pos_ < text_.size() && IsNamePart(text_[pos_])) ++pos_;
      name.Text = text_.substr(start, pos_ - start);
      part.Tokens.push_back(name);
      // Groovy reads "$a.b.c" as the property path a.b.c; Kotlin's "$a.b" is a, then ".b".
      if (kotlin_ || Peek(0) != '.' || !IsNameStart(Peek(1))) break;
      Token dot;
      dot.Kind = TokenKind::kSymbol;
      dot.Line = line_;
      dot.Text = text_.substr(pos_, 1);
      part.Tokens.push_back(dot);
      ++pos_;
    }
    part.Tokens.push_back(EndToken());
    literal.Parts.push_back(std::move(part));
    return true;
  }

  static void FlushText(StringLiteral& literal, std::string& text) {
    if (text.empty()) return;
    StringPart part;
    part.Text = std::move(text);
    literal.Parts.push_back(std::move(part));
    text.clear();
  }

  void LexString(Token& token, Quote quote) {
    StringLiteral literal;
    literal.Template = !java_ && quote != Quote::kSingle && quote != Quote::kTripleSingle;
    const bool escapes = quote != Quote::kKotlinRaw && quote != Quote::kDollarSlashy;
    const bool multiline = quote != Quote::kSingle && quote != Quote::kDouble;
    size_t open = 1;
    if (quote == Quote::kTripleSingle || quote == Quote::kTripleDouble ||
        quote == Quote::kKotlinRaw || quote == Quote::kDollarSlashy) {
      open = quote == Quote::kDollarSlashy ? 2 : 3;
    }
    pos_ += open;
    std::string text;
    bool too_deep = false;
    bool closed = false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // The end of the literal.
      if (quote == Quote::kSingle && c == '\'') {
        ++pos_;
        closed = true;
        break;
      }
      if (quote == Quote::kDouble && c == '"') {
        ++pos_;
        closed = true;
        break;
      }
      if ((quote == Quote::kTripleSingle && c == '\'' && Peek(1) == '\'' && Peek(2) == '\'') ||
          ((quote == Quote::kTripleDouble || quote == Quote::kKotlinRaw) && c == '"' &&
           Peek(1) == '"' && Peek(2) == '"')) {
        // Of a longer run of quotes, the last three close the literal.
        while (Peek(3) == c) {
          text += c;
          ++pos_;
        }
        pos_ += 3;
        closed = true;
        break;
      }
      if (quote == Quote::kSlashy && c == '/') {
        ++pos_;
        closed = true;
        break;
      }
      if (quote == Quote::kDollarSlashy && c == '/' && Peek(1) == '$') {
        pos_ += 2;
        closed = true;
        break;
      }
      if (c == '\n') {
        if (!multiline) break;
        ++line_;
        text += c;
        ++pos_;
        continue;
      }
      if (quote == Quote::kSlashy && c == '\\') {
        if (Peek(1) == '/') {
          text += '/';
          pos_ += 2;
        } else {
          text += c;
          ++pos_;
        }
        continue;
      }
      if (quote == Quote::kDollarSlashy && c == '$' && (Peek(1) == '$' || Peek(1) == '/')) {
        text += Peek(1);
        pos_ += 2;
        continue;
      }
      if (escapes && c == '\\') {
        Escape(text);
        continue;
      }
      if (literal.Template && c == '$' && TemplateReference(literal, text, too_deep)) continue;
      text += c;
      ++pos_;
    }
    FlushText(literal, text);
    if (!closed || too_deep) {
      token.Kind = TokenKind::kError;
      token.Text = too_deep ? "string templates nested too deeply" : "unterminated string";
      return;
    }
    token.Kind = TokenKind::kString;
    token.StringIndex = static_cast<uint32_t>(out_.Strings.size());
    out_.Strings.push_back(std::move(literal));
  }

  std::string_view text_;
  bool kotlin_;
  bool java_;
  TokenList& out_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
  size_t depth_ = 0;
};

}  // namespace

TokenList Tokenize(std::string_view text, ScriptDialect dialect) {
  TokenList list;
  Lexer lexer(text, dialect, list);
  (void)lexer.Run(list.Tokens, /*in_template=*/false);
  return list;
}

}  // namespace tw::gradle
