#include "util/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

struct TrimCase {
  std::string text;
  std::string blanks;   // TrimBlanks
  std::string xml;      // TrimXmlSpace
  std::string ascii;    // TrimAsciiSpace
  std::string unicode;  // TrimUnicodeSpace
};

TEST(TrimTest, EachVariantTrimsItsOwnSet) {
  const TrimCase cases[] = {
      {"", "", "", "", ""},
      {"   ", "", "", "", ""},
      {" \tx y\t ", "x y", "x y", "x y", "x y"},
      {"\n x \r", "\n x \r", "x", "x", "x"},
      {"\v\fx\f\v", "\v\fx\f\v", "\v\fx\f\v", "x", "x"},
      {"\xC2\xA0 x y\xE3\x80\x80\v\f", "\xC2\xA0 x y\xE3\x80\x80\v\f",
       "\xC2\xA0 x y\xE3\x80\x80\v\f", "\xC2\xA0 x y\xE3\x80\x80", "x y"},
      {"\xE2\x80\x8A"
       "a\xE2\x80\xA8\xC2\x85",
       "\xE2\x80\x8A"
       "a\xE2\x80\xA8\xC2\x85",
       "\xE2\x80\x8A"
       "a\xE2\x80\xA8\xC2\x85",
       "\xE2\x80\x8A"
       "a\xE2\x80\xA8\xC2\x85",
       "a"},
      // Stray bytes are not white space.
      {"\xE9 x \xE9", "\xE9 x \xE9", "\xE9 x \xE9", "\xE9 x \xE9", "\xE9 x \xE9"},
      {"caf\xC3\xA9 ", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimBlanks(c.text), c.blanks);
    EXPECT_EQ(TrimXmlSpace(c.text), c.xml);
    EXPECT_EQ(TrimAsciiSpace(c.text), c.ascii);
    EXPECT_EQ(TrimUnicodeSpace(c.text), c.unicode);
  }
}

}  // namespace
}  // namespace tw
