#include "msbuild/condition.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "msbuild/condition_internal.h"
#include "support/fake_environment.h"
#include "support/temp_dir.h"

namespace tw::msbuild {
namespace {

std::string Eval(const std::string& condition, const PropertyMap& properties) {
  auto got = EvaluateCondition(condition, properties);
  if (!got.ok()) return "error: " + got.error().Text();
  return *got ? "true" : "false";
}

std::string Expand(const std::string& text, const PropertyMap& properties) {
  auto got = TryExpandProperties(text, properties);
  if (!got.ok()) return "error: " + got.error().Text();
  return *got;
}

const std::string kChain = "evaluateCondition: BoolExpr.eval: BoolTerm.eval: BoolFactor.eval: ";

struct CondCase {
  std::string Condition;
  std::string Want;  // "true", "false" or "error: " and the message
};

TEST(EvaluateConditionTest, ResultsAndMessages) {
  const PropertyMap props{
      {"Configuration", "Debug"}, {"Platform", "AnyCPU"}, {"LowerPlatform", "anycpu"},
      {"Name", "abcdef"},         {"Two", "2"},           {"Yes", "Yes"},
      {"Upper", "TRUE"},          {"No", "No"},           {"One", "1"},
      {"OutDir", "bin\\"},        {"OutDir2", "bin/"},    {"OutDir3", "bin"}};
  const CondCase cases[] = {
      {"'$(Configuration)|$(Platform)' == 'Debug|AnyCPU'", "true"},
      {"'$(Configuration)|$(LowerPlatform)' == 'Debug|AnyCPU'", "true"},
      {"'$(Configuration)' != 'Release'", "true"},
      {"'$(Undefined)' == ''", "true"},
      {"'$(Undefined)'", "error: " + kChain + "Comparison.eval: invalid boolean value \"\""},
      // Numeric comparison whenever both sides are numbers.
      {"'1.0' == '1'", "true"},
      {"'010' == '8'", "true"},
      {"'0x10' == '16'", "true"},
      {"'1.0' == '1.00'", "true"},
      {"'1_000' == '1000'", "true"},
      {"1 < 2", "true"},
      {"-1 < 0", "true"},
      {"0x10 == 16", "true"},
      {"1.5 > 1", "true"},
      {"'2' <= '2.0'", "true"},
      {"'3' >= '10'", "false"},
      {"'10' > '9'", "true"},  // not text order
      // Not-a-number is unequal to everything and no ordering holds.
      {"'nan' == 'nan'", "false"},
      {"'NaN' != 'nan'", "true"},
      {"'nan' < 1", "false"},
      {"'nan' >= 1", "false"},
      {"'inf' > '1e300'", "true"},
      // Text comparison ignores case.
      {"'abc' == 'ABC'", "true"},
      {"Release == 'release'", "true"},
      {"'a and b' == 'A AND B'", "true"},
      {"'abc' != 'abd'", "true"},
      {"'abc' < 'abd'", "error: " + kChain +
                            "Comparison.eval: numeric conversion failed for \"abc\": parseNumber: "
                            "strconv.ParseFloat: parsing \"abc\": invalid syntax"},
      {"'1' > 'x'", "error: " + kChain +
                        "Comparison.eval: numeric conversion failed for \"x\": parseNumber: "
                        "strconv.ParseFloat: parsing \"x\": invalid syntax"},
      // Truth values of a lone operand.
      {"'$(Yes)'", "true"},
      {"'$(Upper)'", "true"},
      {"$(Upper)", "true"},
      {"true", "true"},
      {"'$(No)'", "false"},
      {"'$(One)'", "error: " + kChain + "Comparison.eval: invalid boolean value \"1\""},
      {"Release", "error: " + kChain + "Comparison.eval: invalid boolean value \"Release\""},
      // Precedence and negation.
      {"true or false and false", "true"},
      {"false and true or true", "true"},
      {"(true or false) and false", "false"},
      {"!'false'", "true"},
      {"!(1 == 2)", "true"},
      {"! 'a' == 'b'", "true"},
      {"!!true", "true"},
      {"'a' != 'b' AND 'c' == 'C'", "true"},
      {"false OR false", "false"},
      // Short-circuit: terms and factors after the decisive one are never evaluated.
      {"'true' or '$(X.Bogus())'", "true"},
      {"'false' and '$(X.Bogus())'", "false"},
      {"'false' or '$(X.Bogus())'",
       "error: " + kChain +
           "Comparison.eval: arg1: PropertyExpr.eval: unsupported function \"Bogus\""},
      {"'x' == '$(X.Bogus())'",
       "error: " + kChain +
           "Comparison.eval: arg2: PropertyExpr.eval: unsupported function \"Bogus\""},
      {"true and ('$(X.Bogus())')",
       "error: evaluateCondition: BoolExpr.eval: BoolTerm.eval: BoolFactor.eval: BoolExpr.eval: "
       "BoolTerm.eval: BoolFactor.eval: Comparison.eval: arg1: PropertyExpr.eval: unsupported "
       "function \"Bogus\""},
      {"!'$(Undefined)'",
       "error: evaluateCondition: BoolExpr.eval: BoolTerm.eval: BoolFactor.eval: BoolFactor.eval: "
       "Comparison.eval: invalid boolean value \"\""},
      // Condition functions.
      {"HasTrailingSlash('$(OutDir)')", "true"},
      {"hastrailingslash('$(OutDir2)')", "true"},
      {"HASTRAILINGSLASH('$(OutDir3)')", "false"},
      {"HasTrailingSlash('$(Undefined)')", "false"},
      {"!HasTrailingSlash('$(OutDir3)')", "true"},
      {"Exists('a', 'b')",
       "error: " + kChain + "FunctionCall.eval: Exists: incorrect argument count"},
      {"exists()", "error: " + kChain + "FunctionCall.eval: exists: incorrect argument count"},
      // Only an identifier followed by "(" is a call; white space between them does not matter.
      {"Exists ('$(Undefined)')", "false"},
      {"Exists", "error: " + kChain + "Comparison.eval: invalid boolean value \"Exists\""},
      {"Exists == 'exists'", "true"},
      {"Foo('a')",
       "error: " + kChain + "FunctionCall.eval: unsupported condition function \"Foo\""},
      {"HasTrailingSlash('$(X.Bogus())')",
       "error: " + kChain + "FunctionCall.eval: PropertyExpr.eval: unsupported function \"Bogus\""},
      // Property functions inside conditions, nested parentheses included.
      {"'$(Name.Substring(2))' == 'cdef'", "true"},
      {"'$(Name.Substring($(Two)))' == 'cdef'", "true"},
      {"$(Name.Substring(1, $(Two))) == 'BC'", "true"},
      {"'$(Name.Substring(7))' == ''",
       "error: " + kChain +
           "Comparison.eval: arg1: PropertyExpr.eval: Substring: start index out of range"},
      // Case folding beyond ASCII is simple, character for character.
      {"'\xc3\x84\xc3\x96\xc3\x9c' == '\xc3\xa4\xc3\xb6\xc3\xbc'", "true"},
      {"'\xe2\x84\xaa' == 'k'", "true"},     // Kelvin sign
      {"'\xc5\xbf' == 'S'", "true"},         // long s
      {"'\xce\xa3' == '\xcf\x82'", "true"},  // capital sigma, final sigma
      {"'\xc3\x9f' == 'SS'", "false"},       // sharp s has no simple folding
      {"'\xc3\xa9' == 'e'", "false"},
      {"'a\xff' == 'A\xff'", "true"},
      {"'\xff' == '\xfe'", "false"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Eval(c.Condition, props), c.Want) << c.Condition;
  }
}

TEST(EvaluateConditionTest, ParseFailuresAreWrappedWithTheCondition) {
  const std::string cases[] = {
      "",
      "Exists('x') == 'true'",  // a function call cannot be an operand
      "'a' ==",
      "(true",
      "true)",
      "'unterminated",
      "a b",
      "true and",
      "or true",
      "@(Items) == ''",
      "'%(Meta)' == ''",  // fine inside quotes ...
      "$(Foo.Bar) == ''",
      "$(A == B)",
      "'$(Name' == ''",
  };
  for (const auto& condition : cases) {
    auto got = EvaluateCondition(condition, PropertyMap{});
    if (condition == "'%(Meta)' == ''") {
      ASSERT_TRUE(got.ok()) << got.error().Text();  // ... where nothing is special
      EXPECT_FALSE(*got);
      continue;
    }
    ASSERT_FALSE(got.ok()) << condition;
    const std::string prefix = "evaluateCondition: evaluation failed for \"" + condition + "\": ";
    EXPECT_EQ(got.error().Text().rfind(prefix, 0), 0u) << got.error().Text();
    ASSERT_TRUE(got.error().Cause().has_value());
  }
}

TEST(EvaluateConditionTest, ParseErrorNamesThePosition) {
  auto got = EvaluateCondition("Exists('x') == 'true'", PropertyMap{});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(),
            "evaluateCondition: evaluation failed for \"Exists('x') == 'true'\": 1:13: unexpected "
            "token \"==\" (expected end of input)");
}

TEST(EvaluateConditionTest, NestingIsLimited) {
  const PropertyMap props;
  std::string ok = std::string(kMaxNesting - 1, '(') + "true" + std::string(kMaxNesting - 1, ')');
  EXPECT_EQ(Eval(ok, props), "true");
  std::string deep = std::string(kMaxNesting + 1, '(') + "true" + std::string(kMaxNesting + 1, ')');
  auto got = EvaluateCondition(deep, props);
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().Text().find("expression nested more than 100 levels deep"),
            std::string::npos);
  std::string nots(5000, '!');
  EXPECT_FALSE(EvaluateCondition(nots + "true", props).ok());
  std::string exprs;
  for (int i = 0; i < 5000; ++i) exprs += "$(A.Substring(";
  EXPECT_FALSE(TryExpandProperties(exprs, props).ok());
}

TEST(ExpandPropertiesTest, ExpandedValuesAreBounded) {
  // A value of exactly 1 MiB expands; one byte more is refused, so values that double from
  // property to property stop growing there.
  const PropertyMap props{{"Half", std::string(size_t{1} << 19, 'x')}};
  auto at_limit = TryExpandProperties("$(Half)$(Half)", props);
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().Text();
  EXPECT_EQ(at_limit->size(), size_t{1} << 20);
  auto past = TryExpandProperties("$(Half)$(Half)y", props);
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error().Text(),
            "the expanded value of \"$(Half)$(Half)y\" is longer than 1048576 bytes");
  EXPECT_TRUE(IsValueTooLong(past.error()));
  // A text of many references to long values stops as soon as it passes the bound.
  std::string many;
  for (int i = 0; i < 4096; ++i) many += "$(Half)";
  auto stopped = TryExpandProperties(many, props);
  ASSERT_FALSE(stopped.ok());
  EXPECT_TRUE(IsValueTooLong(stopped.error()));
  auto malformed = TryExpandProperties("$(A.Substring(", props);
  ASSERT_FALSE(malformed.ok());
  EXPECT_FALSE(IsValueTooLong(malformed.error()));
  EXPECT_EQ(ExpandProperties("$(Half)$(Half)y", props), "$(Half)$(Half)y");
}

TEST(EvaluateConditionTest, NeverChangesTheMap) {
  PropertyMap props{{"A", "x"}};
  EXPECT_EQ(Eval("'$(B)$(C.Substring(0))' == '' and '$(A)' == 'x'", props), "true");
  EXPECT_EQ(props.size(), 1u);
  EXPECT_EQ(Expand("$(D)", props), "");
  EXPECT_EQ(props.size(), 1u);
}

struct ExpandCase {
  std::string Text;
  std::string Want;  // the expansion, or "error: " and the message
};

TEST(ExpandPropertiesTest, ResultsAndMessages) {
  const PropertyMap props{{"Name", "abcdef"}, {"Accent", "h\xc3\xa9llo"}, {"Two", "2"}};
  const ExpandCase cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"$(Name)", "abcdef"},
      {"$(NAME)", "abcdef"},
      {"$( Name )", "abcdef"},
      {"$(Undefined)", ""},
      {"a$(Name)b$$(Name)", "aabcdefb$abcdef"},
      {"price $5 @(Items) %(Meta)", "price $5 @(Items) %(Meta)"},
      {"x)y(", "x)y("},
      {"\xff\xfe$(Name)\xc3",
       "\xff\xfe"
       "abcdef\xc3"},  // bytes that are not UTF-8 pass
      {"$(Name.Substring(2))", "cdef"},
      {"$(Name.Substring(1, 3))", "bcd"},
      {"$(Name.Substring(0x2))", "cdef"},
      {"$(Name.Substring('2'))", "cdef"},
      {"$(Name.Substring($(Two)))", "cdef"},
      {"$(Name.substring(6))", ""},
      {"$(Name.Substring(0, 6))", "abcdef"},
      {"$(Name.Substring(1).Substring(1))", "cdef"},
      {"$(Accent.Substring(3))", "llo"},  // byte offsets
      {"$(Accent.Substring(1, 2))", "\xc3\xa9"},
      {"$(Name.Substring(7))", "error: PropertyExpr.eval: Substring: start index out of range"},
      {"$(Name.Substring(-1))", "error: PropertyExpr.eval: Substring: start index out of range"},
      {"$(Name.Substring(2, 5))", "error: PropertyExpr.eval: Substring: length out of range"},
      {"$(Name.Substring(2, -1))", "error: PropertyExpr.eval: Substring: length out of range"},
      {"$(Name.Substring(1, 0x7fffffffffffffff))",
       "error: PropertyExpr.eval: Substring: length out of range"},
      {"$(Name.Substring())", "error: PropertyExpr.eval: Substring: incorrect argument count"},
      {"$(Name.Substring(1, 2, 3))",
       "error: PropertyExpr.eval: Substring: incorrect argument count"},
      {"$(Name.Substring(x))",
       "error: PropertyExpr.eval: Substring: start index: strconv.ParseInt: parsing \"x\": "
       "invalid syntax"},
      {"$(Name.Substring(2.0))",
       "error: PropertyExpr.eval: Substring: start index: strconv.ParseInt: parsing \"2.0\": "
       "invalid syntax"},
      {"$(Name.Substring(1, 'y'))",
       "error: PropertyExpr.eval: Substring: length: strconv.ParseInt: parsing \"y\": invalid "
       "syntax"},
      {"$(Name.ToUpper())", "error: PropertyExpr.eval: unsupported function \"ToUpper\""},
      {"$(Name.Substring($(X.Bogus())))",
       "error: PropertyExpr.eval: ArgList.eval: PropertyExpr.eval: unsupported function \"Bogus\""},
      {"$([System.IO.Path]::Combine('a','b'))",
       "error: PropertyExpr.eval: unsupported property function \"[System.IO.Path]::Combine\""},
      {"$([Foo]::Exists('a'))",
       "error: PropertyExpr.eval: unsupported property function \"[Foo]::Exists\""},
      {"$(Combine('a'))",
       "error: PropertyExpr.eval: missing class name for property function \"Combine\""},
      {"$([System.Foo]::Now)",
       "error: PropertyExpr.eval: unsupported property value \"[System.Foo]::Now\""},
      {"$([System.IO.File]::Exists)",
       "error: PropertyExpr.eval: unsupported property value \"[System.IO.File]::Exists\""},
      {"$([System.IO.File]::Exists())",
       "error: PropertyExpr.eval: [System.IO.File]::Exists: incorrect argument count"},
      {"$([System.IO.Path]::GetFullPath('a', 'b'))",
       "error: PropertyExpr.eval: [System.IO.Path]::GetFullPath: incorrect argument count"},
      {"$([System.IO.File]::Exists('/').Substring(1))", "rue"},
      {"$([SYSTEM.IO.FILE]::EXISTS('/'))", "true"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Expand(c.Text, props), c.Want) << c.Text;
  }
}

TEST(ExpandPropertiesTest, ParseFailuresAndTheForgivingForm) {
  const PropertyMap props{{"Name", "abcdef"}};
  const std::string failing[] = {"$(Name", "$(Foo.Bar)", "$(Foo.)",
                                 "$()",    "$(@x)",      "$([]::Now)",
                                 "$(a b)", "$('x')",     "$(Name.ToUpper())"};
  for (const auto& text : failing) {
    EXPECT_FALSE(TryExpandProperties(text, props).ok()) << text;
    EXPECT_EQ(ExpandProperties(text, props), text);
  }
  EXPECT_EQ(ExpandProperties("x$(Name)", props), "xabcdef");
}

// The clock reading of an instant shown with a UTC offset.
TimeValue At(std::chrono::sys_time<std::chrono::nanoseconds> instant, int utc_offset_seconds) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(instant);
  return TimeValue{secs.time_since_epoch().count(), static_cast<int32_t>((instant - secs).count()),
                   utc_offset_seconds};
}

TEST(ExpandPropertiesTest, DateTimeNowReadsTheClockOfTheMapsEnvironment) {
  using namespace std::chrono;
  tw::testing::FakeEnvironment env;
  env.Time = At(sys_days{2024y / 3 / 5} + 13h + 7min + 9s + 123456700ns, 3600);
  PropertyMap props;
  props.UseEnvironment(env);
  EXPECT_EQ(Expand("$([System.DateTime]::Now)", props), "2024-03-05T14:07:09.1234567+01:00");
  EXPECT_EQ(Expand("$([system.datetime]::NOW.Substring(0, 4))", props), "2024");
  // A map outside a run has no clock.
  EXPECT_EQ(Expand("$([System.DateTime]::Now)", {}),
            "error: PropertyExpr.eval: [System.DateTime]::Now: no clock");
}

TEST(FormatDateTimeNowTest, SevenDigitsAndAnOffsetNeverZ) {
  using namespace std::chrono;
  const sys_days day = sys_days{2024y / 12 / 31};
  struct Case {
    TimeValue T;
    const char* Want;
  };
  const Case cases[] = {
      {At(day + 23h + 59min + 59s, 0), "2024-12-31T23:59:59.0000000+00:00"},
      {At(day + 1ms, 0), "2024-12-31T00:00:00.0010000+00:00"},
      {At(day + 23h + 30min, 3600), "2025-01-01T00:30:00.0000000+01:00"},
      {At(day + 2h, -(5 * 3600 + 30 * 60)), "2024-12-30T20:30:00.0000000-05:30"},
      {At(sys_days{1970y / 1 / 1} - 100ms, 0), "1969-12-31T23:59:59.9000000+00:00"},
      {At(day + 999999999ns, 0), "2024-12-31T00:00:00.9999999+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTimeNow(c.T), c.Want);
}

TEST(ExistsTest, FilesDirectoriesAndLinks) {
  testing::TempDir dir;
  dir.WriteFile("x.props", "<Project/>");
  dir.WriteFile("sub/y.txt", "y");
  std::filesystem::create_symlink(dir.Sub("x.props"), dir.Sub("link"));
  std::filesystem::create_symlink(dir.Sub("missing"), dir.Sub("broken"));
  const PropertyMap props{{"MSBuildThisFileDirectory", dir.path() + "/"}};
  const CondCase cases[] = {
      {"Exists('$(MSBuildThisFileDirectory)x.props')", "true"},
      {"exists('$(MSBuildThisFileDirectory)x.props')", "true"},
      {"EXISTS('$(MSBuildThisFileDirectory)x.props')", "true"},
      {"Exists('x.props')", "true"},
      {"Exists('sub\\y.txt')", "true"},
      {"Exists('sub/../x.props')", "true"},
      {"Exists('sub')", "true"},
      {"Exists('link')", "true"},
      {"Exists('broken')", "false"},
      {"Exists('nothing.props')", "false"},
      {"!Exists('nothing.props')", "true"},
      // An empty name is no file, although joined to the directory it would name one.
      {"Exists('')", "false"},
      {"Exists('$(Undefined)')", "false"},
      {"'$([System.IO.File]::Exists('x.props'))' == 'true'", "true"},
      {"'$([System.IO.File]::Exists('nothing'))' == 'false'", "true"},
      {"'$([System.IO.File]::Exists(''))' == 'false'", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.Condition, props), c.Want) << c.Condition;
}

TEST(ExistsTest, RelativePathWithoutDirectoryUsesTheWorkingDirectory) {
  testing::TempDir dir;
  dir.WriteFile("here.txt", "x");
  const std::string rel =
      std::filesystem::relative(dir.Sub("here.txt"), std::filesystem::current_path()).string();
  ASSERT_FALSE(rel.empty());
  ASSERT_NE(rel[0], '/');
  EXPECT_EQ(Eval("Exists('" + rel + "')", PropertyMap{}), "true");
  // The same relative name under another directory does not exist.
  std::string elsewhere = "/nonexistent";
  for (int i = 0; i < 40; ++i) elsewhere += "/d";
  EXPECT_EQ(Eval("Exists('" + rel + "')", PropertyMap{{"msbuildthisfiledirectory", elsewhere}}),
            "false");
}

// The upward searches that chain Directory.Build.props files, against a small real tree:
// /t/Directory.Build.props and /t/a/b/ (where the search starts).
TEST(FileAboveTest, NearestFileFromTheStartingDirectory) {
  testing::TempDir dir;
  const std::string root = dir.path();
  std::filesystem::create_directories(root + "/a/b/Directory.Build.props.d");
  std::ofstream(root + "/Directory.Build.props") << "<Project/>";
  const PropertyMap props{{"MSBuildThisFileDirectory", root + "/a/b/"}};
  struct Case {
    std::string Expr;
    std::string Want;
  };
  const std::vector<Case> cases = {
      {"$([MSBuild]::GetPathOfFileAbove('Directory.Build.props'))",
       root + "/Directory.Build.props"},
      {"$([MSBuild]::GetPathOfFileAbove('Directory.Build.props', "
       "'$(MSBuildThisFileDirectory)../'))",
       root + "/Directory.Build.props"},
      {"$([MSBuild]::GetPathOfFileAbove('Directory.Build.props', '..\\..'))",
       root + "/Directory.Build.props"},
      {"$([MSBuild]::GetPathOfFileAbove('none.props'))", ""},
      {"$([MSBuild]::GetDirectoryNameOfFileAbove($(MSBuildThisFileDirectory), "
       "'Directory.Build.props'))",
       root},
      {"$([MSBuild]::GetDirectoryNameOfFileAbove('.', 'none.props'))", ""},
      {"$([MSBuild]::GetPathOfFileAbove())",
       "error: PropertyExpr.eval: [MSBuild]::GetPathOfFileAbove: incorrect argument count"},
      {"$([MSBuild]::GetDirectoryNameOfFileAbove('x'))",
       "error: PropertyExpr.eval: [MSBuild]::GetDirectoryNameOfFileAbove: incorrect argument "
       "count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expr);
    EXPECT_EQ(Expand(c.Expr, props), c.Want);
  }
}

TEST(GetFullPathTest, AbsoluteCleanedForms) {
  const PropertyMap props{{"MSBuildThisFileDirectory", "/base/dir/"}};
  EXPECT_EQ(Expand("$([System.IO.Path]::GetFullPath('../x/./y'))", props), "/base/x/y");
  EXPECT_EQ(Expand("$([System.IO.Path]::GetFullPath('a\\b'))", props), "/base/dir/a/b");
  EXPECT_EQ(Expand("$([System.IO.Path]::GetFullPath('/a//b/../c/'))", props), "/a/c");
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(Expand("$([System.IO.Path]::GetFullPath('q/r'))", PropertyMap{}), cwd + "/q/r");
  EXPECT_EQ(Expand("$([System.IO.Path]::GetFullPath(''))", PropertyMap{}), cwd);
}

struct PathCase {
  std::string Path;
  std::string Dir;
  char Separator;
  std::string Want;
};

TEST(InterpretPathTest, BothSeparatorStyles) {
  const PathCase cases[] = {
      {"x\\y.props", "/proj/dir", '/', "/proj/dir/x/y.props"},
      {"../a", "/proj/dir/", '/', "/proj/a"},
      {"./a//b", "/proj", '/', "/proj/a/b"},
      {"/abs//p/../q", "/proj", '/', "/abs//p/../q"},  // absolute: converted, not cleaned
      {"\\abs\\p", "/proj", '/', "/abs/p"},
      {"a\\b", "", '/', "a/b"},
      {"", "/proj/dir", '/', "/proj/dir"},
      {"x/y.props", "C:\\proj", '\\', "C:\\proj\\x\\y.props"},
      {"..\\a", "C:\\proj\\dir", '\\', "C:\\proj\\a"},
      {"C:/abs/p", "C:\\proj", '\\', "C:\\abs\\p"},
      {"//server/share/f", "C:\\proj", '\\', "\\\\server\\share\\f"},
      {"a/b", "", '\\', "a\\b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InterpretPathWith(c.Path, c.Dir, c.Separator), c.Want) << c.Path << " in " << c.Dir;
  }
  EXPECT_EQ(InterpretPath("a\\b", PropertyMap{{"msbuildthisfiledirectory", "/p"}}), "/p/a/b");
  EXPECT_EQ(InterpretPath("a\\b", PropertyMap{}), "a/b");
}

TEST(FromAnySlashTest, EverySeparator) {
  EXPECT_EQ(FromAnySlash("a\\b/c\\\\d"), "a/b/c//d");
  EXPECT_EQ(FromAnySlashWith("a\\b/c", '/'), "a/b/c");
  EXPECT_EQ(FromAnySlashWith("a\\b/c", '\\'), "a\\b\\c");
  EXPECT_EQ(FromAnySlashWith("a\\b/c", ':'), "a:b:c");
}

TEST(CleanPathWithTest, LexicalRules) {
  const std::tuple<std::string, char, std::string> cases[] = {
      {"", '/', "."},
      {"/", '/', "/"},
      {"a/../..", '/', ".."},
      {"../../a/..", '/', "../.."},
      {"/../a", '/', "/a"},
      {"a//b/./c/", '/', "a/b/c"},
      {"/a/bc/..", '/', "/a"},
      {"C:\\a\\..\\b", '\\', "C:\\b"},
      {"C:", '\\', "C:."},
      {"C:/x/../y", '\\', "C:\\y"},
      {"\\\\host\\share", '\\', "\\\\host\\share"},
      {"\\\\host\\share\\a\\..", '\\', "\\\\host\\share\\"},
  };
  for (const auto& [path, sep, want] : cases) EXPECT_EQ(CleanPathWith(path, sep), want) << path;
}

TEST(EvaluateNodesTest, IncompleteTreesFail) {
  const PropertyMap props;
  EXPECT_EQ(Evaluate(BoolFactor{}, props).error().Text(),
            "BoolFactor.eval: Error in grammar: BoolFactor type not handled");
  EXPECT_EQ(Evaluate(Value{}, props).error().Text(),
            "Value.eval: Error in grammar: Value type not handled");
  Comparison c;
  c.Arg1.StrConstValue = "a";
  c.Op = "=~";
  c.Arg2.emplace();
  c.Arg2->StrConstValue = "b";
  EXPECT_EQ(Evaluate(c, props).error().Text(),
            "Comparison.eval: Error in grammar: invalid comparison operator: \"=~\"");
  c.Arg1.StrConstValue = "1";
  c.Arg2->StrConstValue = "2";
  EXPECT_EQ(Evaluate(c, props).error().Text(),
            "Comparison.eval: Error in grammar: invalid comparison operator: \"=~\"");
}

TEST(EqualFoldTest, SimpleFoldingOnly) {
  EXPECT_TRUE(EqualFold("", ""));
  EXPECT_TRUE(EqualFold("Go", "GO"));
  EXPECT_FALSE(EqualFold("Go", "Go!"));
  EXPECT_TRUE(EqualFold("\xe2\x84\xaa", "K"));
  EXPECT_FALSE(EqualFold("\xff", "\xfe"));
  EXPECT_TRUE(EqualFold("a\xff", "A\xff"));
  EXPECT_FALSE(EqualFold("\xc3", "\xc3\xa9"));
}

TEST(PropertyMapTest, LowerCaseKeysAndEmptyDefault) {
  PropertyMap m;
  m.Set("Foo", "1");
  EXPECT_EQ(m.Get("FOO"), "1");
  EXPECT_TRUE(m.Has("foo"));
  EXPECT_EQ(m.Get("bar"), "");
  EXPECT_FALSE(m.Has("bar"));
  EXPECT_EQ(m.entries().count("foo"), 1u);
  m.Set("FOO", "2");
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.Get("foo"), "2");
}

}  // namespace
}  // namespace tw::msbuild
