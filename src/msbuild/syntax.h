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
  std::vector<Value> args;
};

struct FunctionCall {
  std::string func_name;
  ArgList arg_list;
};

struct ClassPrefix {
  std::string class_name;  // as written between "[" and "]::"
};

struct PropertyExpr {
  std::optional<ClassPrefix> class_prefix;
  std::string name;
  std::optional<ArgList> arg_list;
  std::vector<FunctionCall> functions;  // suffix calls, applied in order
};

struct TextFragment {
  std::unique_ptr<PropertyExpr> expr;
  std::optional<std::string> text;
};

struct TextString {
  std::vector<TextFragment> fragments;
};

struct PropertyFragment {
  std::unique_ptr<PropertyExpr> expr;
  std::optional<std::string> text;
};

struct PropertyString {
  std::vector<PropertyFragment> fragments;
};

struct Value {
  std::optional<std::string> float_const_value;
  std::optional<std::string> int_const_value;
  std::optional<std::string> str_const_value;
  std::unique_ptr<PropertyExpr> property_expr;
  std::unique_ptr<TextString> string_value;
};

struct Comparison {
  Value arg1;
  std::optional<std::string> op;
  std::optional<Value> arg2;  // present exactly when op is
};

struct BoolFactor {
  std::unique_ptr<BoolFactor> negation;
  std::unique_ptr<FunctionCall> function_call;
  std::unique_ptr<Comparison> comparison;
  std::unique_ptr<BoolExpr> bool_expr;
};

struct BoolTerm {
  std::vector<BoolFactor> bool_factors;  // joined by "and"
};

struct BoolExpr {
  std::vector<BoolTerm> bool_terms;  // joined by "or"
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
