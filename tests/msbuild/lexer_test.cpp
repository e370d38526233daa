#include "msbuild/lexer.h"

#include <gtest/gtest.h>

#include "msbuild/lexer_internal.h"

namespace tw::msbuild {
namespace {

std::string Render(const Result<std::vector<Token>>& tokens) {
  if (!tokens.ok()) return "error: " + tokens.error().Text();
  std::string out;
  for (const Token& t : *tokens) {
    if (!out.empty()) out += " ";
    out += std::string(TokenKindName(t.Kind)) + "[" + t.Text + "]";
  }
  return out;
}

struct LexCase {
  const char* Text;
  const char* Want;
};

TEST(ConditionLexerTest, RuleOrderDecidesTheToken) {
  const LexCase cases[] = {
      {"a or b", "Ident[a] Or[or] Ident[b]"},
      {"a OR b AnD c", "Ident[a] Or[OR] Ident[b] And[AnD] Ident[c]"},
      // Whole words only: these are identifiers.
      {"android", "Ident[android]"},
      {"orange", "Ident[orange]"},
      {"or_x", "Ident[or_x]"},
      {"and1", "Ident[and1]"},
      // A hyphen ends the word, so the operator wins over the longer identifier "and-x" and
      // the hyphen is left over.
      {"and-x", "error: 1:4: invalid input text \"-x\""},
      {"or(", "Or[or] OpenParen[(]"},
      {"a!=b", "Ident[a] CompareOp[!=] Ident[b]"},
      {"!a", "Not[!] Ident[a]"},
      {"! =", "error: 1:3: invalid input text \"=\""},
      {"a<=b>=c<d>e==f",
       "Ident[a] CompareOp[<=] Ident[b] CompareOp[>=] Ident[c] CompareOp[<] "
       "Ident[d] CompareOp[>] Ident[e] CompareOp[==] Ident[f]"},
      {"1.5 .5 1. 2", "FloatConst[1.5] FloatConst[.5] FloatConst[1.] IntConst[2]"},
      {"-1 +0x1F 0XaB", "IntConst[-1] IntConst[+0x1F] IntConst[0XaB]"},
      {"0xg", "IntConst[0] Ident[xg]"},
      {"1abc", "IntConst[1] Ident[abc]"},
      {"Debug-x64", "Ident[Debug-x64]"},
      {"'a b  c'", "String['] Char[a b  c] StringEnd[']"},
      {"''", "String['] StringEnd[']"},
      {"'$'", "String['] Char[$] StringEnd[']"},
      {"'$(A)|$(B)'",
       "String['] Expr[$(] Ident[A] CloseParen[)] Char[|] Expr[$(] Ident[B] CloseParen[)] "
       "StringEnd[']"},
      {"$( A )", "Expr[$(] Ident[A] CloseParen[)]"},
      {"$(A.Substring(1, $(B)))",
       "Expr[$(] Ident[A] Dot[.] Ident[Substring] OpenParen[(] IntConst[1] Comma[,] Expr[$(] "
       "Ident[B] CloseParen[)] CloseParen[)] CloseParen[)]"},
      {"$([System.IO.File]::Exists('x'))",
       "Expr[$(] ClassPrefix[[] ClassNameText[System.IO.File] ClassEnd[]::] Ident[Exists] "
       "OpenParen[(] String['] Char[x] StringEnd['] CloseParen[)] CloseParen[)]"},
      // Outside quotes and $(...) these characters cannot start a token.
      {"@(Items)", "error: 1:1: invalid input text \"@(Items)\""},
      {"%(Meta)", "error: 1:1: invalid input text \"%(Meta)\""},
      {"a.b", "error: 1:2: invalid input text \".b\""},
      {"[x]", "error: 1:1: invalid input text \"[x]\""},
      {"a\n  @", "error: 2:3: invalid input text \"@\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Render(ConditionLexer().Tokenize(c.Text)), c.Want) << c.Text;
  }
}

TEST(PropertyLexerTest, TextAndExpressions) {
  const LexCase cases[] = {
      {"", ""},
      {"plain text", "Text[plain text]"},
      {"price $5 @(Items) %(Meta)", "Text[price ] Text[$] Text[5 @(Items) %(Meta)]"},
      {"a$(B)c", "Text[a] Expr[$(] Ident[B] CloseParen[)] Text[c]"},
      {"$$(B)", "Text[$] Expr[$(] Ident[B] CloseParen[)]"},
      {"x)y(", "Text[x)y(]"},
      {"$(A))", "Expr[$(] Ident[A] CloseParen[)] Text[)]"},
      {"$([System.DateTime]::Now)",
       "Expr[$(] ClassPrefix[[] ClassNameText[System.DateTime] ClassEnd[]::] Ident[Now] "
       "CloseParen[)]"},
      {"a\xff\xfe$(B)\xc3", "Text[a\xff\xfe] Expr[$(] Ident[B] CloseParen[)] Text[\xc3]"},
      {"$('\xff')", "Expr[$(] String['] Char[\xff] StringEnd['] CloseParen[)]"},
      {"$([\xffx]::Now)",
       "Expr[$(] ClassPrefix[[] ClassNameText[\xffx] ClassEnd[]::] Ident[Now] CloseParen[)]"},
      {"$(\xff)", "error: 1:3: invalid input text \"\\xff)\""},
      {"$(@x)", "error: 1:3: invalid input text \"@x)\""},
      {"$([A]:B)", "error: 1:5: invalid input text \"]:B)\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Render(PropertyLexer().Tokenize(c.Text)), c.Want) << c.Text;
  }
}

TEST(LexerTest, RuleTableKeepsBothRoots) {
  const auto& rules = LexerRules();
  for (const char* state : {"ConditionRoot", "PropertyRoot", "Expr", "Class", "String", "Common"}) {
    EXPECT_EQ(rules.count(state), 1u) << state;
  }
  EXPECT_EQ(rules.at("Common").size(), 7u);
  EXPECT_EQ(rules.at("ConditionRoot").size(), 7u);
}

TEST(LexerTest, UndefinedIncludedStateFailsToBuild) {
  auto rules = LexerRules();
  rules["Expr"].push_back(LexRule{TokenKind::kText, "", LexRule::Action::kInclude, "Nowhere"});
  auto lexer = Lexer::Build(rules, "ConditionRoot");
  ASSERT_FALSE(lexer.ok());
  EXPECT_EQ(lexer.error().Text(), "lexer: undefined state \"Nowhere\"");
}

}  // namespace
}  // namespace tw::msbuild
