#include "util/error.h"

#include <gtest/gtest.h>

#include "util/format.h"

namespace tw {
namespace {

Result<int> Half(int v) {
  if (v % 2) return Errorf("Half: %d is odd", v);
  return v / 2;
}

Result<int> Quarter(int v) {
  TW_TRY_WRAP(int h, Half(v), "Quarter");
  TW_TRY(int q, Half(h));
  return q;
}

TEST(ErrorTest, WrapKeepsChainAndText) {
  Error leaf("T");
  Error mid = Error::Wrap(leaf, "error identifying project files");
  Error top = Error::Wrap(mid, "inspect");
  EXPECT_EQ(top.Text(), "inspect: error identifying project files: T");
  ASSERT_TRUE(top.Cause().has_value());
  EXPECT_TRUE(top.Cause()->SameAs(mid));
  EXPECT_TRUE(top.Innermost().SameAs(leaf));
  EXPECT_FALSE(leaf.Cause().has_value());
  EXPECT_EQ(Error::Wrap(leaf, "").Text(), "T");
}

TEST(ErrorTest, TryMacrosPropagate) {
  EXPECT_EQ(*Quarter(8), 2);
  auto r = Quarter(6);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "Half: 3 is odd");
  EXPECT_FALSE(r.error().Cause().has_value());  // passed on without a new level
  r = Quarter(5);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "Quarter: Half: 5 is odd");
}

TEST(FormatTest, Verbs) {
  struct Case {
    std::string Got, Want;
  } cases[] = {
      {Sprintf("%s=%d", "a", 42), "a=42"},
      {Sprintf("%v %v %t", std::string("x"), -3, true), "x -3 true"},
      {Sprintf("%q", "a\"b\n\x01"), "\"a\\\"b\\n\\x01\""},
      {Sprintf("%q", "\xc3\xa9"), "\"\xc3\xa9\""},
      {Sprintf("%c%%", 'z'), "z%"},
      {Sprintf("%w", Error("inner")), "inner"},
      {Sprintf("%s %s", "only"), "only %!s(MISSING)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Want);
}

}  // namespace
}  // namespace tw
