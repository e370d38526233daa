#include "util/json_writer.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(JsonWriterTest, StringEscapes) {
  struct Case {
    std::string in;
    bool html;
    std::string want;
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
    AppendJsonString(out, c.in, c.html);
    EXPECT_EQ(out, c.want) << c.in;
  }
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
