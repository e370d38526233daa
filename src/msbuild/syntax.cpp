#include "msbuild/syntax.h"

#include "msbuild/lexer.h"
#include "util/format.h"

namespace tw::msbuild {
namespace {

// Recursive-descent parser with one token of lookahead. An alternative is chosen by its first
// token and the parser commits to it; the one place where the first token does not decide (an
// identifier at the start of a BoolFactor) looks at the token after it.
class Parser {
 public:
  Parser(std::string_view text, std::vector<Token> tokens)
      : text_(text), tokens_(std::move(tokens)) {}

  Result<BoolExpr> ConditionRoot() {
    TW_TRY(BoolExpr expr, ParseBoolExpr());
    TW_RETURN_IF_ERROR(ExpectEnd());
    return expr;
  }

  Result<PropertyString> PropertyRoot() {
    PropertyString out;
    while (pos_ < tokens_.size()) {
      PropertyFragment fragment;
      if (AtText("$(")) {
        TW_TRY(auto expr, ParseEnclosedPropertyExpr());
        fragment.Expr = std::move(expr);
      } else if (AtKind(TokenKind::kText)) {
        fragment.Text = Next().Text;
      } else {
        return Unexpected("\"$(\" or text");
      }
      out.Fragments.push_back(std::move(fragment));
    }
    return out;
  }

 private:
  class Nesting {
   public:
    explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
    ~Nesting() { --depth_; }
    bool TooDeep() const { return depth_ > kMaxNesting; }

   private:
    int& depth_;
  };

  const Token* Peek(size_t ahead = 0) const {
    return pos_ + ahead < tokens_.size() ? &tokens_[pos_ + ahead] : nullptr;
  }
  bool AtKind(TokenKind kind, size_t ahead = 0) const {
    const Token* t = Peek(ahead);
    return t != nullptr && t->Kind == kind;
  }
  // A quoted text of the grammar matches a token with exactly that text, whatever its kind.
  bool AtText(std::string_view text) const {
    const Token* t = Peek();
    return t != nullptr && t->Text == text;
  }
  const Token& Next() { return tokens_[pos_++]; }

  Error Unexpected(std::string_view expected) const {
    const Token* t = Peek();
    if (t == nullptr) {
      return Errorf("%s: unexpected end of input (expected %s)", TextPosition(text_, text_.size()),
                    expected);
    }
    return Errorf("%s: unexpected token %q (expected %s)", TextPosition(text_, t->Offset), t->Text,
                  expected);
  }
  Error TooDeep() const {
    const Token* t = Peek();
    return Errorf("%s: expression nested more than %d levels deep",
                  TextPosition(text_, t ? t->Offset : text_.size()), kMaxNesting);
  }

  Status ExpectKind(TokenKind kind, std::string_view what) {
    if (!AtKind(kind)) return Unexpected(what);
    ++pos_;
    return Ok();
  }
  Status ExpectText(std::string_view text) {
    if (!AtText(text)) return Unexpected(Quote(text));
    ++pos_;
    return Ok();
  }
  Status ExpectEnd() const {
    if (pos_ < tokens_.size()) return Unexpected("end of input");
    return Ok();
  }

  // BoolExpr: BoolTerm { Or BoolTerm }
  Result<BoolExpr> ParseBoolExpr() {
    BoolExpr expr;
    TW_TRY(BoolTerm first, ParseBoolTerm());
    expr.BoolTerms.push_back(std::move(first));
    while (AtKind(TokenKind::kOr)) {
      ++pos_;
      TW_TRY(BoolTerm term, ParseBoolTerm());
      expr.BoolTerms.push_back(std::move(term));
    }
    return expr;
  }

  // BoolTerm: BoolFactor { And BoolFactor }
  Result<BoolTerm> ParseBoolTerm() {
    BoolTerm term;
    TW_TRY(BoolFactor first, ParseBoolFactor());
    term.BoolFactors.push_back(std::move(first));
    while (AtKind(TokenKind::kAnd)) {
      ++pos_;
      TW_TRY(BoolFactor factor, ParseBoolFactor());
      term.BoolFactors.push_back(std::move(factor));
    }
    return term;
  }

  // BoolFactor: Not BoolFactor / FunctionCall / Comparison / OpenParen BoolExpr CloseParen
  Result<BoolFactor> ParseBoolFactor() {
    Nesting nesting(depth_);
    if (nesting.TooDeep()) return TooDeep();
    BoolFactor factor;
    if (AtKind(TokenKind::kNot)) {
      ++pos_;
      TW_TRY(BoolFactor inner, ParseBoolFactor());
      factor.Negation = std::make_unique<BoolFactor>(std::move(inner));
    } else if (AtKind(TokenKind::kIdent) && AtKind(TokenKind::kOpenParen, 1)) {
      TW_TRY(FunctionCall call, ParseFunctionCall());
      factor.Call = std::make_unique<FunctionCall>(std::move(call));
    } else if (AtKind(TokenKind::kOpenParen)) {
      ++pos_;
      TW_TRY(BoolExpr inner, ParseBoolExpr());
      TW_RETURN_IF_ERROR(ExpectKind(TokenKind::kCloseParen, "\")\""));
      factor.Group = std::make_unique<BoolExpr>(std::move(inner));
    } else {
      TW_TRY(Comparison comparison, ParseComparison());
      factor.Compare = std::make_unique<Comparison>(std::move(comparison));
    }
    return factor;
  }

  // Comparison: Value [ CompareOp Value ]
  Result<Comparison> ParseComparison() {
    Comparison comparison;
    TW_TRY(Value arg1, ParseValue());
    comparison.Arg1 = std::move(arg1);
    if (AtKind(TokenKind::kCompareOp)) {
      comparison.Op = Next().Text;
      TW_TRY(Value arg2, ParseValue());
      comparison.Arg2 = std::move(arg2);
    }
    return comparison;
  }

  // Value: FloatConst / IntConst / Ident / "$(" PropertyExpr ")" / TextString
  Result<Value> ParseValue() {
    Value value;
    if (AtKind(TokenKind::kFloatConst)) {
      value.FloatConstValue = Next().Text;
    } else if (AtKind(TokenKind::kIntConst)) {
      value.IntConstValue = Next().Text;
    } else if (AtKind(TokenKind::kIdent)) {
      value.StrConstValue = Next().Text;
    } else if (AtText("$(")) {
      TW_TRY(auto expr, ParseEnclosedPropertyExpr());
      value.Property = std::move(expr);
    } else if (AtText("'")) {
      TW_TRY(TextString text, ParseTextString());
      value.StringValue = std::make_unique<TextString>(std::move(text));
    } else {
      return Unexpected("a value");
    }
    return value;
  }

  // TextString: "'" { TextFragment } "'"; TextFragment: "$(" PropertyExpr ")" / Char
  Result<TextString> ParseTextString() {
    TW_RETURN_IF_ERROR(ExpectText("'"));
    TextString out;
    while (true) {
      TextFragment fragment;
      if (AtText("$(")) {
        TW_TRY(auto expr, ParseEnclosedPropertyExpr());
        fragment.Expr = std::move(expr);
      } else if (AtKind(TokenKind::kChar)) {
        fragment.Text = Next().Text;
      } else {
        break;
      }
      out.Fragments.push_back(std::move(fragment));
    }
    TW_RETURN_IF_ERROR(ExpectText("'"));
    return out;
  }

  // "$(" PropertyExpr ")"
  Result<std::unique_ptr<PropertyExpr>> ParseEnclosedPropertyExpr() {
    TW_RETURN_IF_ERROR(ExpectText("$("));
    TW_TRY(PropertyExpr expr, ParsePropertyExpr());
    TW_RETURN_IF_ERROR(ExpectText(")"));
    return std::make_unique<PropertyExpr>(std::move(expr));
  }

  // PropertyExpr: [ ClassPrefix ] Ident [ ArgList ] { Dot FunctionCall }
  // ClassPrefix: "[" ClassNameText "]::"
  Result<PropertyExpr> ParsePropertyExpr() {
    Nesting nesting(depth_);
    if (nesting.TooDeep()) return TooDeep();
    PropertyExpr expr;
    if (AtText("[")) {
      ++pos_;
      if (!AtKind(TokenKind::kClassNameText)) return Unexpected("a class name");
      expr.Prefix = ClassPrefix{Next().Text};
      TW_RETURN_IF_ERROR(ExpectText("]::"));
    }
    if (!AtKind(TokenKind::kIdent)) return Unexpected("an identifier");
    expr.Name = Next().Text;
    if (AtKind(TokenKind::kOpenParen)) {
      TW_TRY(ArgList args, ParseArgList());
      expr.Args = std::move(args);
    }
    while (AtKind(TokenKind::kDot)) {
      ++pos_;
      TW_TRY(FunctionCall call, ParseFunctionCall());
      expr.Functions.push_back(std::move(call));
    }
    return expr;
  }

  // FunctionCall: Ident ArgList
  Result<FunctionCall> ParseFunctionCall() {
    FunctionCall call;
    if (!AtKind(TokenKind::kIdent)) return Unexpected("a function name");
    call.FuncName = Next().Text;
    TW_TRY(ArgList args, ParseArgList());
    call.Args = std::move(args);
    return call;
  }

  // ArgList: OpenParen [ Value { Comma Value } ] CloseParen
  Result<ArgList> ParseArgList() {
    TW_RETURN_IF_ERROR(ExpectKind(TokenKind::kOpenParen, "\"(\""));
    ArgList args;
    if (!AtKind(TokenKind::kCloseParen)) {
      TW_TRY(Value first, ParseValue());
      args.Args.push_back(std::move(first));
      while (AtKind(TokenKind::kComma)) {
        ++pos_;
        TW_TRY(Value value, ParseValue());
        args.Args.push_back(std::move(value));
      }
    }
    TW_RETURN_IF_ERROR(ExpectKind(TokenKind::kCloseParen, "\")\""));
    return args;
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

const BoolExprParser kBoolExprParser;
const PropertyParser kPropertyParser;

Result<BoolExpr> BoolExprParser::ParseString(std::string_view text) const {
  TW_TRY(std::vector<Token> tokens, ConditionLexer().Tokenize(text));
  return Parser(text, std::move(tokens)).ConditionRoot();
}

Result<PropertyString> PropertyParser::ParseString(std::string_view text) const {
  TW_TRY(std::vector<Token> tokens, PropertyLexer().Tokenize(text));
  return Parser(text, std::move(tokens)).PropertyRoot();
}

}  // namespace tw::msbuild
