#include "msbuild/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tw::msbuild {
namespace {

struct NumberCase {
  const char* Text;
  double Want;
};

TEST(ParseNumberTest, AcceptsEveryNumberForm) {
  const NumberCase cases[] = {
      {"0", 0},
      {"1", 1},
      {"-1", -1},
      {"+1", 1},
      {"010", 8},  // bare leading zero: octal
      {"0o17", 15},
      {"0O17", 15},
      {"0x10", 16},
      {"0X1f", 31},
      {"0b101", 5},
      {"0B11", 3},
      {"-0x10", -16},
      {"1_000", 1000},
      {"0x_1F", 31},  // underscore after the base prefix
      {"0_7", 7},
      {"1.0", 1},
      {"1.00", 1},
      {"1.", 1},
      {".5", 0.5},
      {"-.5", -0.5},
      {"1e3", 1000},
      {"1E-2", 0.01},
      {"2.5e+1", 25},
      {"1_0.2_5", 10.25},
      {"0x1p4", 16},
      {"0x1.8p1", 3},
      {"08", 8},  // not octal, but a valid decimal floating-point number
      {"09.5", 9.5},
      {"99999999999999999999", 1e20},  // too large for an integer, fine as a float
      {"9223372036854775807", 9223372036854775807.0},
      {"-9223372036854775808", -9223372036854775808.0},
      {"1e-400", 0},  // underflow is not an error
  };
  for (const auto& c : cases) {
    auto got = ParseNumber(c.Text);
    ASSERT_TRUE(got.ok()) << c.Text << ": " << got.error().Text();
    EXPECT_EQ(*got, c.Want) << c.Text;
  }
}

TEST(ParseNumberTest, AcceptsInfinityAndNaNInAnyCase) {
  EXPECT_EQ(*ParseNumber("inf"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(*ParseNumber("+Inf"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(*ParseNumber("-INFINITY"), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*ParseNumber("NaN")));
  EXPECT_TRUE(std::isnan(*ParseNumber("nan")));
}

struct FailCase {
  const char* Text;
  const char* Message;
};

TEST(ParseNumberTest, RejectsWithTheFloatError) {
  const FailCase cases[] = {
      {"", "parseNumber: strconv.ParseFloat: parsing \"\": invalid syntax"},
      {"abc", "parseNumber: strconv.ParseFloat: parsing \"abc\": invalid syntax"},
      {" 1", "parseNumber: strconv.ParseFloat: parsing \" 1\": invalid syntax"},
      {"1 ", "parseNumber: strconv.ParseFloat: parsing \"1 \": invalid syntax"},
      {"1__0", "parseNumber: strconv.ParseFloat: parsing \"1__0\": invalid syntax"},
      {"_1", "parseNumber: strconv.ParseFloat: parsing \"_1\": invalid syntax"},
      {"1_", "parseNumber: strconv.ParseFloat: parsing \"1_\": invalid syntax"},
      {"0x", "parseNumber: strconv.ParseFloat: parsing \"0x\": invalid syntax"},
      {"0x1.8", "parseNumber: strconv.ParseFloat: parsing \"0x1.8\": invalid syntax"},
      {"0b102", "parseNumber: strconv.ParseFloat: parsing \"0b102\": invalid syntax"},
      {"1e", "parseNumber: strconv.ParseFloat: parsing \"1e\": invalid syntax"},
      {"1e+", "parseNumber: strconv.ParseFloat: parsing \"1e+\": invalid syntax"},
      {"+-1", "parseNumber: strconv.ParseFloat: parsing \"+-1\": invalid syntax"},
      {"infinit", "parseNumber: strconv.ParseFloat: parsing \"infinit\": invalid syntax"},
      {"-nan", "parseNumber: strconv.ParseFloat: parsing \"-nan\": invalid syntax"},
      {"1.2.3", "parseNumber: strconv.ParseFloat: parsing \"1.2.3\": invalid syntax"},
      {"1e400", "parseNumber: strconv.ParseFloat: parsing \"1e400\": value out of range"},
      {"0xFFFFFFFFFFFFFFFFFF",
       "parseNumber: strconv.ParseFloat: parsing \"0xFFFFFFFFFFFFFFFFFF\": invalid syntax"},
  };
  for (const auto& c : cases) {
    auto got = ParseNumber(c.Text);
    ASSERT_FALSE(got.ok()) << c.Text;
    EXPECT_EQ(got.error().Text(), c.Message);
  }
}

TEST(ParseIntTest, LimitsAndMessages) {
  EXPECT_EQ(*ParseInt("9223372036854775807", 0), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(*ParseInt("-9223372036854775808", 0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(*ParseInt("-0x8000000000000000", 0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ParseInt("9223372036854775808", 0).error().Text(),
            "strconv.ParseInt: parsing \"9223372036854775808\": value out of range");
  EXPECT_EQ(ParseInt("99999999999999999999999", 10).error().Text(),
            "strconv.ParseInt: parsing \"99999999999999999999999\": value out of range");
  EXPECT_EQ(ParseInt("1_0", 10).error().Text(),
            "strconv.ParseInt: parsing \"1_0\": invalid syntax");
  EXPECT_EQ(ParseInt("0x10", 10).error().Text(),
            "strconv.ParseInt: parsing \"0x10\": invalid syntax");
  EXPECT_EQ(ParseInt("-", 0).error().Text(), "strconv.ParseInt: parsing \"-\": invalid syntax");
  EXPECT_EQ(*ParseInt("007", 10), 7);  // leading zeros are decimal in base 10
  EXPECT_EQ(*ParseInteger("0x2"), 2);
  EXPECT_EQ(*ParseInteger("0"), 0);
}

TEST(BooleanValueTest, OnlyTrueYesFalseNo) {
  const std::pair<const char*, bool> good[] = {{"true", true}, {"TRUE", true},   {"Yes", true},
                                               {"yes", true},  {"false", false}, {"FaLsE", false},
                                               {"No", false}};
  for (const auto& [text, want] : good) {
    auto got = BooleanValue(text);
    ASSERT_TRUE(got.ok()) << text;
    EXPECT_EQ(*got, want) << text;
  }
  const std::pair<const char*, const char*> bad[] = {
      {"", "invalid boolean value \"\""},           {"1", "invalid boolean value \"1\""},
      {"on", "invalid boolean value \"on\""},       {"off", "invalid boolean value \"off\""},
      {" true", "invalid boolean value \" true\""},
  };
  for (const auto& [text, message] : bad) {
    auto got = BooleanValue(text);
    ASSERT_FALSE(got.ok()) << text;
    EXPECT_EQ(got.error().Text(), message);
  }
}

}  // namespace
}  // namespace tw::msbuild
