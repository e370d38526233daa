#include "util/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {
namespace {

struct TrimCase {
  std::string Text;
  std::string Blanks;   // TrimBlanks
  std::string Xml;      // TrimXmlSpace
  std::string Ascii;    // TrimAsciiSpace
  std::string Regex;    // TrimRegexSpace
  std::string Unicode;  // TrimUnicodeSpace
};

TEST(TrimTest, EachVariantTrimsItsOwnSet) {
  const TrimCase cases[] = {
      {"", "", "", "", "", ""},
      {"   ", "", "", "", "", ""},
      {" \tx y\t ", "x y", "x y", "x y", "x y", "x y"},
      {"\n x \r", "\n x \r", "x", "x", "x", "x"},
      // Only the regular-expression set trims form feeds but not vertical tabs.
      {"\f\n x \r\f", "\f\n x \r\f", "\f\n x \r\f", "x", "x", "x"},
      {"\v\fx\f\v", "\v\fx\f\v", "\v\fx\f\v", "x", "\v\fx\f\v", "x"},
      {"\f\vx\v\f", "\f\vx\v\f", "\f\vx\v\f", "x", "\vx\v", "x"},
      {"\xC2\xA0 x y\xE3\x80\x80\v\f", "\xC2\xA0 x y\xE3\x80\x80\v\f",
       "\xC2\xA0 x y\xE3\x80\x80\v\f", "\xC2\xA0 x y\xE3\x80\x80", "\xC2\xA0 x y\xE3\x80\x80\v",
       "x y"},
      {"\xE2\x80\x8A"
       "a\xE2\x80\xA8\xC2\x85",
       "\xE2\x80\x8A"
       "a\xE2\x80\xA8\xC2\x85",
       "\xE2\x80\x8A"
       "a\xE2\x80\xA8\xC2\x85",
       "\xE2\x80\x8A"
       "a\xE2\x80\xA8\xC2\x85",
       "\xE2\x80\x8A"
       "a\xE2\x80\xA8\xC2\x85",
       "a"},
      // Stray bytes are not white space.
      {"\xE9 x \xE9", "\xE9 x \xE9", "\xE9 x \xE9", "\xE9 x \xE9", "\xE9 x \xE9", "\xE9 x \xE9"},
      {"caf\xC3\xA9 ", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TrimBlanks(c.Text), c.Blanks);
    EXPECT_EQ(TrimXmlSpace(c.Text), c.Xml);
    EXPECT_EQ(TrimAsciiSpace(c.Text), c.Ascii);
    EXPECT_EQ(TrimRegexSpace(c.Text), c.Regex);
    EXPECT_EQ(TrimUnicodeSpace(c.Text), c.Unicode);
  }
}

// Texts that start and end with ASCII are handed back whole at once: white space of several
// bytes inside them, or next to a single ASCII letter, is kept or trimmed as before.
TEST(TrimTest, UnicodeSpaceNextToAsciiEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"a", "a"},
      {"a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b"},
      {"a\xE3\x80\x80", "a"},
      {"\xE2\x80\x80z", "z"},
      {"\xC2\x85", ""},
      {"\xC2\xA0 \xE2\x80\xAF", ""},
      {"1.0\xE2\x80\x8A ", "1.0"},
      {"x\xC3\xA9", "x\xC3\xA9"},
      {"\xC3\xA9x", "\xC3\xA9x"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(TrimUnicodeSpace(text), want) << text;
}

TEST(SplitAtTest, KeepsEmptyParts) {
  const std::pair<std::string, std::vector<std::string_view>> cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a;b", {"a", "b"}},
      {";a;;b;", {"", "a", "", "b", ""}},
  };
  for (const auto& [text, parts] : cases) {
    EXPECT_EQ(SplitAt(text, ';'), parts) << text;
  }
}

TEST(AsciiLowerTest, OnlyTheAsciiCapitals) {
  EXPECT_EQ(AsciiLower("ABC-xyz-\xC3\x89"), "abc-xyz-\xC3\x89");
  EXPECT_EQ(AsciiLower('Q'), 'q');
  EXPECT_EQ(AsciiLower('@'), '@');
  EXPECT_EQ(AsciiLower('['), '[');
}

}  // namespace
}  // namespace tw
