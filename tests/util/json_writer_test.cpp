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
    bool Html;
    std::string Want;
  } cases[] = {
      {"plain", true, "\"plain\""},
      {"a<b>&c", true, "\"a\\u003cb\\u003e\\u0026c\""},
      {"a<b>&c", false, "\"a<b>&c\""},
      {"q\"\\/", true, "\"q\\\"\\\\/\""},
      {"\n\r\t\b\f\x01\x1f", false, "\"\\n\\r\\t\\b\\f\\u0001\\u001f\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", false, "\"\\u2028\\u2029\""},
      {"caf\xc3\xa9", true, "\"caf\xc3\xa9\""},
      {"bad\xff\xc3", true, "\"bad\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xed\xa0\x80", true, "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // surrogate half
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
  auto alone = [](std::string_view piece, bool html) {
    std::string out;
    AppendJsonString(out, piece, html);
    return out.substr(1, out.size() - 2);
  };
  const std::vector<std::string> specials = {
      "\"",       "\\",           "<",    ">", "&",    "\n",
      "\x01",     "\x1f",         " ",    "~", "\x7f", "a",
      "\xc3\xa9", "\xe2\x80\xa8", "\xff", "/", "0",    std::string(1, '\0')};
  for (bool html : {false, true}) {
    for (size_t length = 0; length <= 19; ++length) {
      for (size_t at = 0; at <= length; ++at) {
        for (const std::string& special : specials) {
          const std::string before(at, 'x');
          const std::string after(length - at, 'y');
          std::string out;
          AppendJsonString(out, before + special + after, html);
          EXPECT_EQ(out, "\"" + before + alone(special, html) + after + "\"")
              << html << " " << length << " " << at << " " << special;
        }
      }
    }
  }
  EXPECT_EQ(alone("<", true), "\\u003c");
  EXPECT_EQ(alone("<", false), "<");
  EXPECT_EQ(alone(std::string(1, '\0'), false), "\\u0000");
}

TEST(JsonWriterTest, ObjectsSortKeysCompactly) {
  JsonValue::Object data{{"message", "hi"}, {"level", "INFO"}, {"n", 3}};
  JsonValue rec = JsonValue::Object{{"type", "log"},
                                    {"data", data},
                                    {"list", JsonValue::Array{}},
                                    {"none", nullptr},
                                    {"flag", false}};
  EXPECT_EQ(ToJson(rec, false),
            "{\"data\":{\"level\":\"INFO\",\"message\":\"hi\",\"n\":3},\"flag\":false,"
            "\"list\":[],\"none\":null,\"type\":\"log\"}");
}

}  // namespace
}  // namespace tw
