#include "gradle/java_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tw::gradle {
namespace {

struct ParseCase {
  const char* Name;
  std::string Text;
  PropertySet Want;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.Name; }

class ParsePropertiesTextTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePropertiesTextTest, Parses) {
  const ParseCase& c = GetParam();
  PropertySet got;
  Status st = ParsePropertiesText(c.Text, PropertiesEncoding::kUtf8, "t.properties", &got);
  ASSERT_TRUE(st.ok()) << st.error().Text();
  EXPECT_EQ(got, c.Want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePropertiesTextTest,
    ::testing::Values(
        ParseCase{"Separators",
                  "a=1\nb: 2\nc 3\nd\t=\t4\ne   :   5\nf=\n",
                  {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", ""}}},
        ParseCase{"KeyOnly", "lonely\n  spaced   \n", {{"lonely", ""}, {"spaced", ""}}},
        ParseCase{"SecondSeparatorBelongsToValue",
                  "a==b\nc = :d\ne::f\n",
                  {{"a", "=b"}, {"c", ":d"}, {"e", ":f"}}},
        ParseCase{"BlankThenSeparatorThenBlank",
                  "key   =   value with  spaces  \n",
                  {{"key", "value with  spaces  "}}},
        ParseCase{"Comments",
                  "# a=1\n! b=2\n   # c=3\nd=4 # not a comment\n",
                  {{"d", "4 # not a comment"}}},
        ParseCase{"CommentLineDoesNotContinue", "# comment \\\ne=5\n", {{"e", "5"}}},
        ParseCase{"Continuation", "list=a,\\\n    b,\\\n\t c\n", {{"list", "a,b,c"}}},
        ParseCase{"ContinuationKeepsHashOfNextLine", "k=x\\\n  #y\n", {{"k", "x#y"}}},
        ParseCase{"EvenBackslashesDoNotContinue", "k=x\\\\\nj=y\n", {{"k", "x\\"}, {"j", "y"}}},
        ParseCase{"ThreeBackslashesContinue", "k=x\\\\\\\n y\n", {{"k", "x\\y"}}},
        ParseCase{"EmptyContinuationEndsLine", "k=x\\\n   \nj=y\n", {{"k", "x"}, {"j", "y"}}},
        ParseCase{
            "CrLfAndCr", "a=1\r\nb=2\rc=3\\\r\n  d\r\n", {{"a", "1"}, {"b", "2"}, {"c", "3d"}}},
        ParseCase{"TrailingBackslashAtEnd", "k=v\\", {{"k", "v"}}},
        ParseCase{"NoFinalNewline", "k=v", {{"k", "v"}}},
        ParseCase{"Escapes", "k=\\t\\n\\r\\f\\\\\\=\\:\\#\\q\n", {{"k", "\t\n\r\f\\=:#q"}}},
        ParseCase{"EscapedSeparatorsInKey", "my\\ key\\:x\\=y = v\n", {{"my key:x=y", "v"}}},
        ParseCase{"UnicodeEscapes", "k=\\u0041\\u00e9\\u20AC\n", {{"k", "A\xC3\xA9\xE2\x82\xAC"}}},
        ParseCase{"SurrogatePair", "k=\\uD83D\\uDE00\n", {{"k", "\xF0\x9F\x98\x80"}}},
        ParseCase{"LoneSurrogate", "k=\\uD83Dx\n", {{"k", "\xEF\xBF\xBDx"}}},
        ParseCase{"LaterKeyWins", "k=1\nk=2\n", {{"k", "2"}}},
        ParseCase{"Utf8Text",
                  "gr\xC3\xBC\xC3\x9F=\xE2\x82\xAC\n",
                  {{"gr\xC3\xBC\xC3\x9F", "\xE2\x82\xAC"}}},
        ParseCase{"Utf8ByteOrderMark", "\xEF\xBB\xBFk=v\n", {{"k", "v"}}},
        ParseCase{"ReferencesNotExpandedHere", "a=${b}\nb=1\n", {{"a", "${b}"}, {"b", "1"}}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.Name); });

TEST(ParsePropertiesTextTest, MalformedUnicodeEscapeFails) {
  for (const char* text : {"a=1\nk=\\u12\n", "a=1\nk=\\u12G4\n", "a=1\nk=\\u"}) {
    PropertySet got;
    Status st = ParsePropertiesText(text, PropertiesEncoding::kUtf8, "x.properties", &got);
    ASSERT_FALSE(st.ok()) << text;
    EXPECT_EQ(st.error().Text(), "properties \"x.properties\" line 2: malformed \\uxxxx escape");
  }
}

TEST(ParsePropertiesTextTest, InvalidUtf8FailsButLatin1Reads) {
  const std::string text = "name=caf\xE9\n";
  PropertySet got;
  Status st = ParsePropertiesText(text, PropertiesEncoding::kUtf8, "x.properties", &got);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "properties \"x.properties\": invalid UTF-8 at byte offset 8");
  st = ParsePropertiesText(text, PropertiesEncoding::kIso88591, "x.properties", &got);
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(got, (PropertySet{{"name", "caf\xC3\xA9"}}));
}

struct ExpandCase {
  const char* Name;
  PropertySet In;
  PropertySet Want;
};

void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.Name; }

class ExpandTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTest, Expands) {
  PropertySet set = GetParam().In;
  ExpandPropertyReferences(&set);
  EXPECT_EQ(set, GetParam().Want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandTest,
    ::testing::Values(
        ExpandCase{"Simple",
                   {{"host", "proxy"}, {"url", "http://${host}:${port}/"}, {"port", "8"}},
                   {{"host", "proxy"}, {"url", "http://proxy:8/"}, {"port", "8"}}},
        ExpandCase{"Nested",
                   {{"a", "${b}-a"}, {"b", "${c}-b"}, {"c", "c"}},
                   {{"a", "c-b-a"}, {"b", "c-b"}, {"c", "c"}}},
        ExpandCase{"UnknownStays", {{"a", "x${nope}y"}}, {{"a", "x${nope}y"}}},
        ExpandCase{"UnterminatedStays", {{"a", "x${b"}, {"b", "1"}}, {{"a", "x${b"}, {"b", "1"}}},
        ExpandCase{"SelfReferenceStays", {{"a", "<${a}>"}}, {{"a", "<${a}>"}}},
        ExpandCase{"CycleStops", {{"a", "${b}"}, {"b", "${a}"}}, {{"a", "${a}"}, {"b", "${a}"}}},
        ExpandCase{"EmptyName", {{"a", "${}"}, {"", "e"}}, {{"a", "e"}, {"", "e"}}}),
    [](const ::testing::TestParamInfo<ExpandCase>& info) { return std::string(info.param.Name); });

TEST(ExpandTest, DoublingValuesAreBounded) {
  PropertySet set;
  for (int i = 0; i < 40; ++i) {
    set["k" + std::to_string(i)] =
        "${k" + std::to_string(i + 1) + "}${k" + std::to_string(i + 1) + "}";
  }
  set["k40"] = "xxxxxxxx";
  ExpandPropertyReferences(&set);
  for (const auto& [key, value] : set) EXPECT_LE(value.size(), size_t{1} << 20) << key;
  EXPECT_EQ(set["k39"], "xxxxxxxxxxxxxxxx");
}

TEST(ExpandTest, ExpandedValuesAreBoundedInAll) {
  // p0 doubles to half a MiB and a little (the chain below it holds another half MiB); each k
  // takes a copy of it until the values would pass 64 MiB in all, then its reference stays as
  // written.
  PropertySet set;
  for (int i = 0; i < 20; ++i) {
    set["p" + std::to_string(i)] =
        "${p" + std::to_string(i + 1) + "}${p" + std::to_string(i + 1) + "}";
  }
  set["p20"] = "x";
  for (int i = 100; i < 300; ++i) set["k" + std::to_string(i)] = "${p0}";
  ExpandPropertyReferences(&set);
  const std::string& p0 = set["p0"];
  ASSERT_EQ(p0.size(), (size_t{1} << 19) + 5);
  size_t copies = 0;
  size_t total = 0;
  for (const auto& [key, value] : set) {
    total += value.size();
    if (key[0] != 'k') continue;
    if (value == p0) {
      ++copies;
    } else {
      EXPECT_EQ(value, "${p0}") << key;
    }
  }
  EXPECT_EQ(copies, 124u);
  EXPECT_LE(total, size_t{64} << 20);
  EXPECT_EQ(set["k223"], p0);
  EXPECT_EQ(set["k224"], "${p0}");
}

TEST(LoadPropertiesFilesTest, LaterFilesWinAndReferencesSpanFiles) {
  testing::TempDir dir;
  std::string first =
      dir.WriteFile("a/gradle.properties", "host=one\nport=1\nurl=${host}:${port}\n");
  std::string second = dir.WriteFile("b/gradle.properties", "host=two\n");
  std::vector<std::string> notes;
  auto got = LoadPropertiesFiles({first, dir.Sub("missing/gradle.properties"), second},
                                 PropertiesEncoding::kUtf8, true,
                                 [&](std::string_view m) { notes.emplace_back(m); });
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(*got, (PropertySet{{"host", "two"}, {"port", "1"}, {"url", "two:1"}}));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            "Skipping missing properties file \"" + dir.Sub("missing/gradle.properties") + "\"");
}

TEST(LoadPropertiesFilesTest, ReadFailures) {
  testing::TempDir dir;
  dir.MakeDir("d/gradle.properties");
  const auto no_notes = [](std::string_view m) { ADD_FAILURE() << m; };
  auto got = LoadPropertiesFiles({dir.Sub("d/gradle.properties")}, PropertiesEncoding::kUtf8, true,
                                 no_notes);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "read " + dir.Sub("d/gradle.properties") + ": Is a directory");
  got = LoadPropertiesFiles({dir.Sub("none")}, PropertiesEncoding::kUtf8, false, no_notes);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "open " + dir.Sub("none") + ": No such file or directory");
}

}  // namespace
}  // namespace tw::gradle
