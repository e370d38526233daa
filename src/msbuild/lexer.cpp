#include "msbuild/lexer.h"

#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "msbuild/lexer_internal.h"
#include "util/format.h"

namespace tw::msbuild {
namespace {

using Action = LexRule::Action;

LexRule Tok(TokenKind kind, std::string pattern) {
  return LexRule{kind, std::move(pattern), Action::kNone, ""};
}
LexRule Push(TokenKind kind, std::string pattern, std::string state) {
  return LexRule{kind, std::move(pattern), Action::kPush, std::move(state)};
}
LexRule Pop(TokenKind kind, std::string pattern) {
  return LexRule{kind, std::move(pattern), Action::kPop, ""};
}
LexRule Include(std::string state) {
  return LexRule{TokenKind::kText, "", Action::kInclude, std::move(state)};
}

std::map<std::string, std::vector<LexRule>> BuildRules() {
  using K = TokenKind;
  std::map<std::string, std::vector<LexRule>> r;
  r["ConditionRoot"] = {
      Tok(K::kOr, R"((?i:or\b))"),
      Tok(K::kAnd, R"((?i:and\b))"),
      Tok(K::kCompareOp, R"(==|!=|<=|<|>=|>)"),
      Tok(K::kNot, R"(!)"),
      Tok(K::kOpenParen, R"(\()"),
      Tok(K::kCloseParen, R"(\))"),
      Include("Common"),
  };
  r["PropertyRoot"] = {
      Push(K::kExpr, R"(\$\()", "Expr"),
      Tok(K::kText, R"(\$|[^$]+)"),
  };
  r["Expr"] = {
      Include("Common"),
      Push(K::kClassPrefix, R"(\[)", "Class"),
      Tok(K::kDot, R"(\.)"),
      Push(K::kOpenParen, R"(\()", "Expr"),
      Pop(K::kCloseParen, R"(\))"),
  };
  r["Class"] = {
      Pop(K::kClassEnd, R"(]::)"),
      Tok(K::kClassNameText, R"([^\]]+)"),
  };
  r["String"] = {
      Pop(K::kStringEnd, R"(')"),
      Push(K::kExpr, R"(\$\()", "Expr"),
      Tok(K::kChar, R"(\$|[^$']+)"),
  };
  r["Common"] = {
      Tok(K::kWhitespace, R"(\s+)"),
      Tok(K::kIdent, R"((?i:[a-z_][-a-z_\d]*))"),
      Tok(K::kFloatConst, R"([-+]?(\d+\.\d*|\.\d+))"),
      Tok(K::kIntConst, R"([-+]?((?i:0x[a-f\d]+)|\d+))"),
      Push(K::kExpr, R"(\$\()", "Expr"),
      Tok(K::kComma, R"(,)"),
      Push(K::kString, R"(')", "String"),
  };
  return r;
}

// The rules of a state with every include replaced by the included rules.
Status Flatten(const std::map<std::string, std::vector<LexRule>>& rules, const std::string& name,
               std::set<std::string>& open, std::vector<LexRule>& out) {
  auto it = rules.find(name);
  if (it == rules.end()) return Errorf("lexer: undefined state %q", name);
  if (!open.insert(name).second) return Errorf("lexer: state %q includes itself", name);
  for (const LexRule& rule : it->second) {
    if (rule.OnMatch == Action::kInclude) {
      TW_RETURN_IF_ERROR(Flatten(rules, rule.State, open, out));
    } else {
      out.push_back(rule);
    }
  }
  open.erase(name);
  return Ok();
}

template <class T>
const T& BuiltOrDie(const Result<T>& r, const char* what) {
  if (!r.ok()) {
    std::fprintf(stderr, "fatal: building %s: %s\n", what, r.error().Text().c_str());
    std::abort();
  }
  return r.value();
}

}  // namespace

std::string_view TokenKindName(TokenKind kind) {
  switch (kind) {
    case TokenKind::kOr:
      return "Or";
    case TokenKind::kAnd:
      return "And";
    case TokenKind::kCompareOp:
      return "CompareOp";
    case TokenKind::kNot:
      return "Not";
    case TokenKind::kOpenParen:
      return "OpenParen";
    case TokenKind::kCloseParen:
      return "CloseParen";
    case TokenKind::kWhitespace:
      return "Whitespace";
    case TokenKind::kIdent:
      return "Ident";
    case TokenKind::kFloatConst:
      return "FloatConst";
    case TokenKind::kIntConst:
      return "IntConst";
    case TokenKind::kExpr:
      return "Expr";
    case TokenKind::kComma:
      return "Comma";
    case TokenKind::kString:
      return "String";
    case TokenKind::kText:
      return "Text";
    case TokenKind::kClassPrefix:
      return "ClassPrefix";
    case TokenKind::kDot:
      return "Dot";
    case TokenKind::kClassEnd:
      return "ClassEnd";
    case TokenKind::kClassNameText:
      return "ClassNameText";
    case TokenKind::kStringEnd:
      return "StringEnd";
    case TokenKind::kChar:
      return "Char";
  }
  return "?";
}

const std::map<std::string, std::vector<LexRule>>& LexerRules() {
  static const auto* rules = new std::map<std::string, std::vector<LexRule>>(BuildRules());
  return *rules;
}

Lexer::~Lexer() = default;

Result<std::shared_ptr<const Lexer>> Lexer::Build(
    const std::map<std::string, std::vector<LexRule>>& rules, const std::string& root_rules) {
  std::shared_ptr<Lexer> lexer(new Lexer());
  lexer->state_names_ = {"Root", "Common", "String", "Expr", "Class"};
  auto index_of = [&](const std::string& state) -> int {
    for (size_t i = 0; i < lexer->state_names_.size(); ++i) {
      if (lexer->state_names_[i] == state) return static_cast<int>(i);
    }
    return -1;
  };
  RE2::Options options;
  options.set_log_errors(false);
  for (const std::string& state : lexer->state_names_) {
    std::vector<LexRule> flat;
    std::set<std::string> open;
    TW_RETURN_IF_ERROR(Flatten(rules, state == "Root" ? root_rules : state, open, flat));
    std::vector<CompiledRule> compiled;
    for (const LexRule& rule : flat) {
      CompiledRule c;
      c.Kind = rule.Kind;
      c.OnMatch = rule.OnMatch;
      // Rules match bytes, so that text which is not valid UTF-8 passes through the text rules
      // unchanged; only the identifier rule needs UTF-8 for its case-insensitive letters.
      options.set_encoding(rule.Kind == TokenKind::kIdent ? RE2::Options::EncodingUTF8
                                                          : RE2::Options::EncodingLatin1);
      c.Re = std::make_unique<RE2>(rule.Pattern, options);
      if (!c.Re->ok()) {
        return Errorf("lexer: rule %s of state %s: %s", TokenKindName(rule.Kind), state,
                      c.Re->error());
      }
      if (rule.OnMatch == Action::kPush) {
        int target = index_of(rule.State);
        if (target < 0) return Errorf("lexer: undefined state %q", rule.State);
        c.Target = static_cast<size_t>(target);
      }
      compiled.push_back(std::move(c));
    }
    lexer->states_.push_back(std::move(compiled));
  }
  return std::shared_ptr<const Lexer>(std::move(lexer));
}

Result<std::vector<Token>> Lexer::Tokenize(std::string_view text) const {
  std::vector<Token> tokens;
  std::vector<size_t> stack{0};
  size_t pos = 0;
  while (pos < text.size()) {
    const re2::StringPiece rest(text.data() + pos, text.size() - pos);
    const CompiledRule* hit = nullptr;
    re2::StringPiece match;
    for (const CompiledRule& rule : states_[stack.back()]) {
      if (rule.Re->Match(rest, 0, rest.size(), RE2::ANCHOR_START, &match, 1) && !match.empty()) {
        hit = &rule;
        break;
      }
    }
    if (hit == nullptr) {
      return Errorf("%s: invalid input text %q", TextPosition(text, pos), text.substr(pos, 16));
    }
    if (hit->Kind != TokenKind::kWhitespace) {
      tokens.push_back(Token{hit->Kind, std::string(match.data(), match.size()), pos});
    }
    if (hit->OnMatch == Action::kPush) {
      stack.push_back(hit->Target);
    } else if (hit->OnMatch == Action::kPop && stack.size() > 1) {
      stack.pop_back();
    }
    pos += match.size();
  }
  return tokens;
}

const Lexer& ConditionLexer() {
  static const auto* lexer =
      new Result<std::shared_ptr<const Lexer>>(Lexer::Build(LexerRules(), "ConditionRoot"));
  return *BuiltOrDie(*lexer, "the condition lexer");
}

const Lexer& PropertyLexer() {
  static const auto* lexer =
      new Result<std::shared_ptr<const Lexer>>(Lexer::Build(LexerRules(), "PropertyRoot"));
  return *BuiltOrDie(*lexer, "the property lexer");
}

std::string TextPosition(std::string_view text, size_t offset) {
  int line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return Sprintf("%d:%d", line, column);
}

}  // namespace tw::msbuild
