#include "util/json_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tw {
namespace {

TEST(JsonWriterTest, StringEscapes) {
  struct Case {
    std::string In;
    HtmlChars Html;
    std::string Want;
  } cases[] = {
      {"plain", HtmlChars::kEscaped, "\"plain\""},
      {"a<b>&c", HtmlChars::kEscaped, "\"a\\u003cb\\u003e\\u0026c\""},
      {"a<b>&c", HtmlChars::kAsIs, "\"a<b>&c\""},
      {"q\"\\/", HtmlChars::kEscaped, "\"q\\\"\\\\/\""},
      {"\n\r\t\b\f\x01\x1f", HtmlChars::kAsIs, "\"\\n\\r\\t\\b\\f\\u0001\\u001f\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", HtmlChars::kAsIs, "\"\\u2028\\u2029\""},
      {"caf\xc3\xa9", HtmlChars::kEscaped, "\"caf\xc3\xa9\""},
      {"bad\xff\xc3", HtmlChars::kEscaped, "\"bad\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xed\xa0\x80", HtmlChars::kEscaped,
       "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // surrogate half
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJsonString(out, c.In, c.Html);
    EXPECT_EQ(out, c.Want) << c.In;
  }
}

// Texts are passed over a word at a time where they are plain: every byte that is escaped,
// replaced or written as it is must come out the same at any place of a text of any length.
TEST(JsonWriterTest, EveryByteAtEveryPlace) {
  // One character at a time, as the writer defines it for a lone character.
  auto alone = [](std::string_view piece, HtmlChars html) {
    std::string out;
    AppendJsonString(out, piece, html);
    return out.substr(1, out.size() - 2);
  };
  const std::vector<std::string> specials = {
      "\"",       "\\",           "<",    ">", "&",    "\n",
      "\x01",     "\x1f",         " ",    "~", "\x7f", "a",
      "\xc3\xa9", "\xe2\x80\xa8", "\xff", "/", "0",    std::string(1, '\0')};
  for (HtmlChars html : {HtmlChars::kAsIs, HtmlChars::kEscaped}) {
    for (size_t length = 0; length <= 19; ++length) {
      for (size_t at = 0; at <= length; ++at) {
        for (const std::string& special : specials) {
          const std::string before(at, 'x');
          const std::string after(length - at, 'y');
          std::string out;
          AppendJsonString(out, before + special + after, html);
          EXPECT_EQ(out, "\"" + before + alone(special, html) + after + "\"")
              << (html == HtmlChars::kEscaped) << " " << length << " " << at << " " << special;
        }
      }
    }
  }
  EXPECT_EQ(alone("<", HtmlChars::kEscaped), "\\u003c");
  EXPECT_EQ(alone("<", HtmlChars::kAsIs), "<");
  EXPECT_EQ(alone(std::string(1, '\0'), HtmlChars::kAsIs), "\\u0000");
}

TEST(JsonWriterTest, ObjectsSortKeysCompactly) {
  JsonValue::Object data{{"message", "hi"}, {"level", "INFO"}, {"n", 3}};
  JsonValue rec = JsonValue::Object{{"type", "log"},
                                    {"data", data},
                                    {"list", JsonValue::Array{}},
                                    {"none", nullptr},
                                    {"flag", false}};
  EXPECT_EQ(ToJson(rec, HtmlChars::kAsIs),
            "{\"data\":{\"level\":\"INFO\",\"message\":\"hi\",\"n\":3},\"flag\":false,"
            "\"list\":[],\"none\":null,\"type\":\"log\"}");
}

}  // namespace
}  // namespace tw
