#include "util/encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "util/encoding_internal.h"

namespace tw {
namespace {

using namespace std::string_literals;

std::string Ascii(size_t n) { return std::string(n, 'a'); }

TEST(SniffEncodingTest, Cases) {
  struct Case {
    std::string Name;
    std::string Bytes;
    TextEncoding Want;
  } cases[] = {
      {"utf-8 bom", "\xEF\xBB\xBF<a/>", TextEncoding::kUtf8},
      {"utf-16le bom", "\xFF\xFE<\0a\0/\0>\0"s, TextEncoding::kUtf16LE},
      {"utf-16be bom", "\xFE\xFF\0<\0a\0/\0>"s, TextEncoding::kUtf16BE},
      {"bom beats meta", "\xEF\xBB\xBF<meta charset=\"windows-1252\"><a/>", TextEncoding::kUtf8},
      {"utf-16le xml declaration without bom", "<\0?\0x\0m\0l\0"s, TextEncoding::kUtf16LE},
      {"utf-16be xml declaration without bom", "\0<\0?\0x\0m\0l"s, TextEncoding::kUtf16BE},
      {"plain ascii", "<a>b</a>", TextEncoding::kWindows1252},
      {"valid utf-8 in the head", "<a>caf\xC3\xA9</a>", TextEncoding::kUtf8},
      {"invalid utf-8 in the head", "<a>caf\xE9</a>", TextEncoding::kWindows1252},
      {"meta charset", "<meta charset=\"iso-8859-1\"><a>caf\xC3\xA9</a>",
       TextEncoding::kWindows1252},
      {"meta charset unquoted, upper case", "<META CHARSET=UTF-8><a>caf\xE9</a>",
       TextEncoding::kUtf8},
      {"meta charset utf-16 means utf-8", "<meta charset=utf-16><a>caf\xE9</a>",
       TextEncoding::kUtf8},
      {"meta http-equiv pragma",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=windows-1252\"><a>caf\xC3\xA9</a>",
       TextEncoding::kWindows1252},
      {"meta content without pragma is ignored",
       "<meta content=\"text/html; charset=windows-1252\"><a>caf\xC3\xA9</a>", TextEncoding::kUtf8},
      {"meta in a comment is ignored", "<!-- <meta charset=\"windows-1252\"> --><a>caf\xC3\xA9</a>",
       TextEncoding::kUtf8},
      {"meta inside another tag's attribute is ignored",
       "<a title='<meta charset=\"windows-1252\">'>caf\xC3\xA9</a>", TextEncoding::kUtf8},
      {"unknown meta label is skipped", "<meta charset=\"no-such\"><a>caf\xC3\xA9</a>",
       TextEncoding::kUtf8},
      {"meta after 1024 bytes is not seen",
       "<a>" + Ascii(1100) + "<meta charset=\"utf-8\">caf\xE9</a>", TextEncoding::kWindows1252},
      // A two-byte character cut by the 1024-byte limit is ignored in the check.
      {"character cut at the limit", "<a>" + Ascii(1020) + "\xC3\xA9</a>", TextEncoding::kUtf8},
      {"ascii head, utf-8 body", "<a>" + Ascii(1100) + "caf\xC3\xA9</a>", TextEncoding::kUtf8},
      {"ascii head, windows-1252 body", "<a>" + Ascii(1100) + "caf\xE9</a>",
       TextEncoding::kWindows1252},
      {"valid utf-8 head, broken later", "<a>\xC3\xA9" + Ascii(1100) + "caf\xE9</a>",
       TextEncoding::kUtf8},
      {"empty", "", TextEncoding::kWindows1252},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodingName(SniffEncoding(c.Bytes)), EncodingName(c.Want)) << c.Name;
  }
}

TEST(LookupEncodingLabelTest, Labels) {
  struct Case {
    std::string Label;
    std::optional<TextEncoding> Want;
  } cases[] = {
      {"UTF-8", TextEncoding::kUtf8},
      {" utf8 ", TextEncoding::kUtf8},
      {"utf-16", TextEncoding::kUtf16LE},
      {"UTF-16BE", TextEncoding::kUtf16BE},
      {"ISO-8859-1", TextEncoding::kWindows1252},
      {"us-ascii", TextEncoding::kWindows1252},
      {"latin1", TextEncoding::kWindows1252},
      {"Windows-1252", TextEncoding::kWindows1252},
      {"shift_jis", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookupEncodingLabel(c.Label), c.Want) << c.Label;
  }
}

TEST(DecodeToUtf8Test, Cases) {
  struct Case {
    std::string Name;
    std::string Bytes;
    TextEncoding Encoding;
    std::string Want;
  } cases[] = {
      {"utf-8 bom dropped", "\xEF\xBB\xBFx", TextEncoding::kUtf8, "x"},
      {"utf-8 kept", "caf\xC3\xA9", TextEncoding::kUtf8, "caf\xC3\xA9"},
      {"utf-8 stray byte", "a\xE9z", TextEncoding::kUtf8, "a\xEF\xBF\xBDz"},
      {"utf-8 truncated sequence is one replacement", "a\xE2\x82z", TextEncoding::kUtf8,
       "a\xEF\xBF\xBDz"},
      {"utf-8 surrogate", "\xED\xA0\x80", TextEncoding::kUtf8,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"utf-16le",
       "\xFF\xFE"
       "A\0\xE9\0"s,
       TextEncoding::kUtf16LE, "A\xC3\xA9"},
      {"utf-16be pair", "\xD8\x3D\xDE\x00"s, TextEncoding::kUtf16BE, "\xF0\x9F\x98\x80"},
      {"utf-16le lone surrogate",
       "\x3D\xD8"
       "A\0"s,
       TextEncoding::kUtf16LE,
       "\xEF\xBF\xBD"
       "A"},
      {"utf-16 odd byte", "A\0B"s, TextEncoding::kUtf16LE, "A\xEF\xBF\xBD"},
      {"windows-1252", "\x80 \xE9 \x9F \x81 \xFF", TextEncoding::kWindows1252,
       "\xE2\x82\xAC \xC3\xA9 \xC5\xB8 \xC2\x81 \xC3\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeToUtf8(c.Bytes, c.Encoding), c.Want) << c.Name;
  }
}

TEST(IsValidUtf8Test, Cases) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xC3"));              // cut
}

// Runs of ASCII are skipped a word at a time: a sequence at any place of an ASCII text, valid
// or not, is still seen.
TEST(IsValidUtf8Test, SequencesAtEveryPlaceOfAsciiText) {
  const std::pair<std::string, bool> sequences[] = {
      {"\xC3\xA9", true},  {"\xF0\x9F\x98\x80", true}, {"\xC3", false},     {"\x80", false},
      {"\xC0\xAF", false}, {"\xED\xA0\x80", false},    {"\xE2\x82", false}, {"\xFF", false},
  };
  for (size_t length = 0; length <= 20; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      for (const auto& [sequence, valid] : sequences) {
        std::string text = Ascii(at) + sequence + Ascii(length - at);
        EXPECT_EQ(IsValidUtf8(text), valid) << length << " " << at << " " << sequence.size();
      }
    }
  }
}

TEST(PrescanEncodingTest, MetaFoundOnlyWhereATagStarts) {
  EXPECT_EQ(PrescanEncoding("<a/><mEtA charset=\"windows-1252\">"), TextEncoding::kWindows1252);
  EXPECT_EQ(PrescanEncoding("<a/><meta/charset=\"windows-1252\">"), TextEncoding::kWindows1252);
  EXPECT_EQ(PrescanEncoding("<a/>meta charset=\"windows-1252\""), std::nullopt);
  EXPECT_EQ(PrescanEncoding("<a/><metadata charset=\"windows-1252\">"), std::nullopt);
  EXPECT_EQ(PrescanEncoding("<project><version>1</version></project>"), std::nullopt);
}

}  // namespace
}  // namespace tw
