// Syntax tree and parsers of the expression language: conditions (root BoolExpr) and
// property-bearing text (root PropertyString). In every record with alternatives exactly one
// member is set by the parser.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tw::msbuild {

struct BoolExpr;
struct BoolFactor;
struct PropertyExpr;
struct TextString;
struct Value;

struct ArgList {
  std::vector<Value> Args;
};

struct FunctionCall {
  std::string FuncName;
  ArgList Args;
};

struct ClassPrefix {
  std::string ClassName;  // as written between "[" and "]::"
};

struct PropertyExpr {
  std::optional<ClassPrefix> Prefix;
  std::string Name;
  std::optional<ArgList> Args;
  std::vector<FunctionCall> Functions;  // suffix calls, applied in order
};

struct TextFragment {
  std::unique_ptr<PropertyExpr> Expr;
  std::optional<std::string> Text;
};

struct TextString {
  std::vector<TextFragment> Fragments;
};

struct PropertyFragment {
  std::unique_ptr<PropertyExpr> Expr;
  std::optional<std::string> Text;
};

struct PropertyString {
  std::vector<PropertyFragment> Fragments;
};

struct Value {
  std::optional<std::string> FloatConstValue;
  std::optional<std::string> IntConstValue;
  std::optional<std::string> StrConstValue;
  std::unique_ptr<PropertyExpr> Property;
  std::unique_ptr<TextString> StringValue;
};

struct Comparison {
  Value Arg1;
  std::optional<std::string> Op;
  std::optional<Value> Arg2;  // present exactly when op is
};

struct BoolFactor {
  std::unique_ptr<BoolFactor> Negation;
  std::unique_ptr<FunctionCall> Call;
  std::unique_ptr<Comparison> Compare;
  std::unique_ptr<BoolExpr> Group;
};

struct BoolTerm {
  std::vector<BoolFactor> BoolFactors;  // joined by "and"
};

struct BoolExpr {
  std::vector<BoolTerm> BoolTerms;  // joined by "or"
};

// The deepest nesting of parentheses, negations and $(...) that the parsers accept.
inline constexpr int kMaxNesting = 100;

// The condition parser: ConditionLexer's tokens, root BoolExpr, the whole text consumed.
struct BoolExprParser {
  Result<BoolExpr> ParseString(std::string_view text) const;
};

// The property text parser: propertyLexer's tokens, root PropertyString, the whole text
// consumed.
struct PropertyParser {
  Result<PropertyString> ParseString(std::string_view text) const;
};

extern const BoolExprParser kBoolExprParser;
extern const PropertyParser kPropertyParser;

}  // namespace tw::msbuild
