#include "nuget/versions.h"

#include <gtest/gtest.h>

#include "nuget/versions_internal.h"

namespace tw::nuget {
namespace {

// A parse failure is recorded but does not stop the caller, which then gets null. Null also comes
// back without a failure for blank text, because that parses to an absent version. EXPECT is used
// because the ASSERT macros need a function returning void. The error text is read only when the
// check fails.
PkgVersionPtr V(const std::string& text) {
  auto v = NewVersion(text);
  EXPECT_TRUE(v.ok()) << text << ": " << v.error().Text();
  return v.ok() ? *v : nullptr;
}

// Unlike V, blank text counts as a failure here, since an empty range is an error. Several tests
// apply -> to the result at once, so the text they pass has to be a valid range.
PkgVersionRangePtr R(const std::string& text) {
  auto r = NewVersionRange(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error().Text();
  return r.ok() ? *r : nullptr;
}

std::string Describe(const PkgVersionPtr& v) {
  if (!v) return "absent";
  std::string out = std::to_string(v->Version[0]) + "." + std::to_string(v->Version[1]) + "." +
                    std::to_string(v->Version[2]) + "." + std::to_string(v->Version[3]) +
                    " f=" + std::to_string(v->FloatingIndex) + " [";
  for (size_t i = 0; i < v->Suffix.size(); ++i) {
    if (i > 0) out += ",";
    if (const auto* n = std::get_if<int64_t>(&v->Suffix[i])) {
      out += "#" + std::to_string(*n);
    } else {
      out += std::get<std::string>(v->Suffix[i]);
    }
  }
  return out + "]";
}

struct ParseCase {
  std::string Text;
  std::string Fields;  // Describe of the result
  std::string Printed;
};

TEST(NewVersionTest, ParsesFieldsAndPrints) {
  const ParseCase cases[] = {
      {"1", "1.0.0.0 f=-1 []", "1.0.0"},
      {"1.2", "1.2.0.0 f=-1 []", "1.2.0"},
      {"1.2.3.4", "1.2.3.4 f=-1 []", "1.2.3.4"},
      {"  1.2.3\t\r\n", "1.2.3.0 f=-1 []", "1.2.3"},
      {"\f1.2\f", "1.2.0.0 f=-1 []", "1.2.0"},
      {"1. 2", "1.2.0.0 f=-1 []", "1.2.0"},  // components are trimmed one by one
      {"*", "0.0.0.0 f=0 []", "*"},
      {"1.*", "1.0.0.0 f=1 []", "1.*"},
      {"1.2.*", "1.2.0.0 f=2 []", "1.2.*"},
      {"1.2.3.*", "1.2.3.0 f=3 []", "1.2.3.*"},
      {"1.0.0-*", "1.0.0.0 f=-1 [*]", "1.0.0-*"},
      {"1.0.0-beta.*", "1.0.0.0 f=-1 [beta,*]", "1.0.0-beta.*"},
      {"1.0.0-beta-2", "1.0.0.0 f=-1 [beta-2]", "1.0.0-beta-2"},
      {"2.0.0-rc.01", "2.0.0.0 f=-1 [rc,#1]", "2.0.0-rc.1"},
      {"1.0.0-Beta.X", "1.0.0.0 f=-1 [Beta,X]", "1.0.0-Beta.X"},
      {"1.0.0-99999999999999999999", "1.0.0.0 f=-1 [99999999999999999999]",
       "1.0.0-99999999999999999999"},
      {"1.0.0+build.5", "1.0.0.0 f=-1 []", "1.0.0"},
      {"1.0.0-rc+build", "1.0.0.0 f=-1 [rc]", "1.0.0-rc"},
      {"1.*+meta", "1.0.0.0 f=1 []", "1.*"},
      {"010.02", "10.2.0.0 f=-1 []", "10.2.0"},
  };
  for (const auto& c : cases) {
    PkgVersionPtr v = V(c.Text);
    EXPECT_EQ(Describe(v), c.Fields) << c.Text;
    EXPECT_EQ(String(v), c.Printed) << c.Text;
    if (v) {
      EXPECT_EQ(v->SourceStr, c.Text);
    }
  }
}

TEST(NewVersionTest, BlankIsAbsentWithoutError) {
  for (const char* text : {"", " ", "\t\r\n\f "}) {
    auto v = NewVersion(text);
    // Stops the test before the next line dereferences a failed result.
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(*v, nullptr);
  }
  // A vertical tab is not white space here.
  EXPECT_FALSE(NewVersion("\v").ok());
}

TEST(NewVersionTest, FormatErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.2.3.4.5", "Invalid format for version string: \"1.2.3.4.5\""},
      {"1.*.3", "Invalid format for version string: \"1.*.3\""},
      {"1.*-beta", "Invalid format for version string: \"1.*-beta\""},
      {"*-beta", "Invalid format for version string: \"*-beta\""},
      {"1..2", "Invalid format for version string: \"1..2\""},
      {"1.0.0+", "Invalid format for version string: \"1.0.0\""},
      {"1.0.0+bad!", "Invalid format for version string: \"1.0.0\""},
      {" 1.0 +x..y", "Invalid format for version string: \"1.0\""},
      {"1.0.0-", "Invalid format for version string: \"1.0.0-\""},
      {"1.0.0-beta..1", "Invalid format for version string: \"1.0.0-beta..1\""},
      {"1.0.0-*.beta", "Invalid format for version string: \"1.0.0-*.beta\""},
      {"1.0.0-be ta", "Invalid format for version string: \"1.0.0-be ta\""},
      {"-beta", "Invalid format for version string: \"-beta\""},
      {"a.b", "Invalid format for version string: \"a.b\""},
      {"1.-2", "Invalid format for version string: \"1.-2\""},
      {"+1", "Invalid format for version string: \"\""},
      {"\xff", "Invalid format for version string: \"\\xff\""},
      // A form feed is trimmed from the quoted text, a vertical tab is not.
      {"\v1.0.0\f", "Invalid format for version string: \"\\v1.0.0\""},
      {"99999999999999999999",
       "strconv.ParseInt: parsing \"99999999999999999999\": value out of range"},
  };
  for (const auto& [text, message] : cases) {
    auto v = NewVersion(text);
    ASSERT_FALSE(v.ok()) << text;
    EXPECT_EQ(v.error().Text(), message) << text;
  }
}

TEST(StringNTest, Precision) {
  EXPECT_EQ(StringN(V("4.5"), 2), "4.5");
  EXPECT_EQ(StringN(V("4.7.2"), 2), "4.7.2");
  EXPECT_EQ(StringN(V("4"), 1), "4");
  EXPECT_EQ(StringN(V("4"), 2), "4.0");
  EXPECT_EQ(StringN(V("4"), 4), "4.0.0.0");
  EXPECT_EQ(StringN(V("4.0.0.1"), 1), "4.0.0.1");
  EXPECT_EQ(StringN(V("0.1"), 1), "0.1");
  EXPECT_EQ(StringN(V("1.2.*"), 4), "1.2.*");
  EXPECT_EQ(StringN(V("*"), 4), "*");
  EXPECT_EQ(StringN(nullptr, 3), "nil");
  // String accepts both versions and ranges, so the null is given a type to say which one is
  // meant.
  EXPECT_EQ(String(PkgVersionPtr()), "nil");
}

// Numbers decide first, then labels. A labelled version comes before the same version without
// labels, integer labels come before text, and integers compare by value, so beta.2 precedes
// beta.11. Text compares by case, with "Beta" before "alpha", and a label list that is a prefix of
// another comes first.
TEST(ComparePkgVersionsTest, OrderOfLabels) {
  const char* ascending[] = {"1.0.0-2",
                             "1.0.0-a",
                             "1.0.0-alpha",
                             "1.0.0-alpha.1",
                             "1.0.0-alpha.beta",
                             "1.0.0-beta.2",
                             "1.0.0-beta.11",
                             "1.0.0-rc.1",
                             "1.0.0",
                             "1.0.0.1",
                             "1.0.1-Beta",
                             "1.0.1-alpha",
                             "1.1",
                             "2"};
  const size_t n = sizeof(ascending) / sizeof(ascending[0]);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      // The position in the table is the expected order, so a new entry must go in its exact place
      // and must not equal a neighbour. Running all pairs also checks both argument orders and
      // each version against itself.
      const int want = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(ComparePkgVersions(V(ascending[i]), V(ascending[j])), want)
          << ascending[i] << " vs " << ascending[j];
    }
  }
}

// Zero does not mean the texts are the same: missing numbers count as zero, and metadata and a
// trailing star after another label are ignored. "1.0.0-*" still counts as labelled, so it sorts
// below "1.0.0".
TEST(ComparePkgVersionsTest, EqualitiesAndAbsence) {
  EXPECT_EQ(ComparePkgVersions(V("1.0"), V("1.0.0.0")), 0);
  EXPECT_EQ(ComparePkgVersions(V("1.0.0+build.5"), V("1.0.0")), 0);
  EXPECT_EQ(ComparePkgVersions(V("1.*"), V("1.0.0.0")), 0);
  EXPECT_EQ(ComparePkgVersions(V("1.0.0-beta.*"), V("1.0.0-beta")), 0);
  EXPECT_EQ(ComparePkgVersions(V("1.0.0-*"), V("1.0.0-alpha")), -1);
  EXPECT_EQ(ComparePkgVersions(V("1.0.0-*"), V("1.0.0")), -1);
  EXPECT_EQ(ComparePkgVersions(V("1.0.0-beta.01"), V("1.0.0-beta.1")), 0);
  // A null left side gives -1 whatever stands on the right, even another null, so a zero result
  // cannot be used to detect two absent versions.
  EXPECT_EQ(ComparePkgVersions(nullptr, V("1.0")), -1);
  EXPECT_EQ(ComparePkgVersions(nullptr, nullptr), -1);
  EXPECT_EQ(ComparePkgVersions(V("1.0"), nullptr), 1);
}

TEST(SortVersionsTest, AscendingWithAbsentFirst) {
  SortableVersionList list = {V("2.0.0"),         nullptr,           V("1.0.0-rc"), V("1.0.0"),
                              V("1.0.0-beta.11"), V("1.0.0-beta.2"), nullptr};
  SortVersions(list);
  std::vector<std::string> got;
  for (const auto& v : list) got.push_back(String(v));
  EXPECT_EQ(got, (std::vector<std::string>{"nil", "nil", "1.0.0-beta.2", "1.0.0-beta.11",
                                           "1.0.0-rc", "1.0.0", "2.0.0"}));
}

TEST(NewVersionRangeTest, FormsAndPrinting) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.0", "[1.0.0,)"},
      {"1.*", "[1.*,)"},
      {"[1.0, 2.0)", "[1.0.0, 2.0.0)"},
      {"[1.0,2.0]", "[1.0.0, 2.0.0]"},
      {"(1.0,)", "(1.0.0,)"},
      {"[,3.0]", "[, 3.0.0]"},
      {"(,3.0)", "(, 3.0.0)"},
      {"[1.2]", "[1.2.0, 1.2.0]"},
      {"(1.0)", "(1.0.0, 1.0.0)"},
      {"  [1.0 , 2.0 ]  ", "[1.0.0, 2.0.0]"},
      {"[1.*, 2.0]", "[1.*, 2.0.0]"},
      {"[1.0.0-beta.*, )", "[1.0.0-beta.*,)"},
      {"(1.0, 2.0-rc.1]", "(1.0.0, 2.0.0-rc.1]"},
  };
  for (const auto& [text, printed] : cases) {
    EXPECT_EQ(String(R(text)), printed) << text;
  }
  EXPECT_EQ(String(PkgVersionRangePtr()), "nil");
  auto exact = R("[1.0]");
  EXPECT_EQ(exact->Min, exact->Max);
  EXPECT_TRUE(R("1.*")->IsFloating());
  EXPECT_TRUE(R("[1.0.0-*,]")->IsFloating());
  EXPECT_FALSE(R("[1.0,2.0]")->IsFloating());
}

// At least one bound is required, and a star is accepted only in a lower bound, which also rules
// out "[1.*]". Range errors quote the whole trimmed range, while an error in a bound quotes that
// bound alone. "1.0]" has no opening bracket, so it is read as a version and fails as one.
TEST(NewVersionRangeTest, Errors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Invalid format for version range: \"\""},
      {"  ", "Invalid format for version range: \"\""},
      {"(,)", "Invalid format for version range: \"(,)\""},
      {"[]", "Invalid format for version range: \"[]\""},
      {" [1.0, 2.0, 3.0] ", "Invalid format for version range: \"[1.0, 2.0, 3.0]\""},
      {"[1.0, 2.*]", "Invalid format for version range: \"[1.0, 2.*]\""},
      {"[1.0, 2.0-*]", "Invalid format for version range: \"[1.0, 2.0-*]\""},
      {"[1.*]", "Invalid format for version range: \"[1.*]\""},
      {"[1.0-*]", "Invalid format for version range: \"[1.0-*]\""},
      // Version errors come through unchanged.
      {"[1.0, x]", "Invalid format for version string: \"x\""},
      {"[1..0]", "Invalid format for version string: \"1..0\""},
      {"1.0]", "Invalid format for version string: \"1.0]\""},
      {"[\xff]", "Invalid format for version string: \"\\xff\""},
      {"[1.0, 99999999999999999999]",
       "strconv.ParseInt: parsing \"99999999999999999999\": value out of range"},
  };
  for (const auto& [text, message] : cases) {
    auto r = NewVersionRange(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().Text(), message) << text;
  }
}

struct InRangeCase {
  std::string Range;
  std::string Version;
  bool In;
  bool Optimum;
};

TEST(InRangeTest, MembershipAndOptimum) {
  const InRangeCase cases[] = {
      {"1.0", "1.0.0", true, true},
      {"1.0", "5.0.0", true, false},
      {"1.0", "0.9", false, false},
      {"1.0", "2.0.0-beta", false, false},  // no label in the range
      {"[1.0.0-beta, 2.0)", "1.5.0-rc", true, false},
      {"[1.0.0-beta, 2.0)", "1.0.0-beta", true, true},
      {"[1.0.0-beta, 2.0)", "1.0.0-alpha", false, false},
      {"[1.0, 2.0-rc]", "1.5.0-beta", true, false},  // the upper bound admits labels
      {"[1.*, 2.0-rc]", "1.5.0-beta", true, false},
      {"[1.0]", "1.0.0", true, true},
      {"[1.0]", "1.0.1", false, false},
      {"(1.0)", "1.0.0", false, false},
      {"[1.0, 2.0)", "1.0.0", true, true},
      {"[1.0, 2.0)", "2.0.0", false, false},
      {"[1.0, 2.0]", "2.0.0", true, false},
      {"(1.0, 2.0)", "1.0.0", false, false},
      {"(1.0, 2.0)", "1.5.0", true, false},
      {"(,2.0]", "0.0.1", true, false},
      {"1.2.*", "1.2.0", true, false},
      {"1.2.*", "1.2.9.9", true, false},
      {"1.2.*", "1.3.0", false, false},
      {"1.2.*", "1.1.9", false, false},
      {"1.2.*", "1.2.5-beta", false, false},  // a floating lower bound admits no labels
      {"[1.*, 1.5]", "1.5.0", true, true},
      {"[1.*, 1.5)", "1.4.0", true, false},
      {"*", "7.0.0", true, false},
      {"1.0.0-*", "1.0.0-beta", true, false},
      {"1.0.0-*", "1.0.0", true, false},
      {"1.0.0-beta.*", "1.0.0-beta", true, false},  // no optimum for a floating label
      {"1.0.0-beta.*", "1.0.0-beta.3", true, false},
      {"1.0.0-beta.*", "1.0.0-alpha.3", false, false},
      {"[1.0, 2.0]", "1.*", true, false},  // a floating version is never an optimum
  };
  for (const auto& c : cases) {
    auto r = R(c.Range);
    auto v = V(c.Version);
    EXPECT_EQ(r->InRange(v), c.In) << c.Version << " in " << c.Range;
    EXPECT_EQ(r->OptimumMatch(v), c.Optimum) << c.Version << " optimum of " << c.Range;
  }
  EXPECT_FALSE(R("1.0")->InRange(nullptr));
  EXPECT_FALSE(R("1.0")->OptimumMatch(nullptr));
}

TEST(FloatMatchTest, NumericAndLabelPatterns) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"1.*", "1.0.0", true},
      {"1.*", "1.9.9.9", true},
      {"1.*", "2.0.0", false},
      {"1.2.*", "1.2.7-beta", true},
      {"*", "9.9", true},
      {"1.0.0-beta.*", "1.0.0-beta.3", true},
      {"1.0.0-beta.*", "1.0.0", true},
      {"1.0.0-beta.*", "1.0.0-beta", true},
      {"1.0.0-beta.*", "1.0.0-alpha.1", false},
      {"1.0.0-beta.*", "1.0.1-beta.1", false},
      {"1.0.0-1.*", "1.0.0-1.5", true},
      {"1.0.0-1.*", "1.0.0-01.5", true},  // integers compare by value
      {"1.0.0-Beta.*", "1.0.0-beta.1", false},
      {"1.0.0-*", "1.0.0-anything", true},
      {"1.0.0", "1.0.0", true},
      {"1.0.0", "1.0.0-rc", false},
  };
  for (const auto& [pattern, version, want] : cases) {
    EXPECT_EQ(FloatMatch(V(pattern), V(version)), want) << pattern << " ~ " << version;
  }
  EXPECT_FALSE(FloatMatch(nullptr, V("1.0")));
  EXPECT_FALSE(FloatMatch(V("1.*"), nullptr));
}

// Lets the lists be compared by content and order, where comparing the pointers would fail for
// equal versions parsed separately.
std::vector<std::string> Texts(const std::vector<PkgVersionPtr>& list) {
  std::vector<std::string> out;
  for (const auto& v : list) out.push_back(String(v));
  return out;
}

struct ConsiderCase {
  std::string Range;
  std::vector<std::string> Considered;
  std::vector<std::string> Rejected;
};

TEST(ConsiderVersionsTest, FloatingPicksTheHighestMatch) {
  SortableVersionList sorted;
  for (const char* t : {"1.0.0", "1.1.0", "1.2.0-beta", "1.2.0-beta.2", "1.2.0-beta.10", "1.3.0-rc",
                        "2.0.0", "2.1.0"}) {
    sorted.push_back(V(t));
  }
  SortVersions(sorted);
  const ConsiderCase cases[] = {
      {"1.*",
       {"1.1.0"},
       {"1.0.0", "1.2.0-beta", "1.2.0-beta.2", "1.2.0-beta.10", "1.3.0-rc", "2.0.0", "2.1.0"}},
      {"*",
       {"2.1.0"},
       {"1.0.0", "1.1.0", "1.2.0-beta", "1.2.0-beta.2", "1.2.0-beta.10", "1.3.0-rc", "2.0.0"}},
      {"1.2.0-beta.*",
       {"1.2.0-beta.10"},
       {"1.0.0", "1.1.0", "1.2.0-beta", "1.2.0-beta.2", "1.3.0-rc", "2.0.0", "2.1.0"}},
      {"[1.*, 2.0]",
       {"1.1.0"},
       {"1.0.0", "1.2.0-beta", "1.2.0-beta.2", "1.2.0-beta.10", "1.3.0-rc", "2.0.0", "2.1.0"}},
      {"3.*",
       {},
       {"1.0.0", "1.1.0", "1.2.0-beta", "1.2.0-beta.2", "1.2.0-beta.10", "1.3.0-rc", "2.0.0",
        "2.1.0"}},
      {"[1.0, 2.0)",
       {"1.0.0", "1.1.0"},
       {"1.2.0-beta", "1.2.0-beta.2", "1.2.0-beta.10", "1.3.0-rc", "2.0.0", "2.1.0"}},
      {"[1.2.0-beta.2, 2.0]",
       {"1.2.0-beta.2", "1.2.0-beta.10", "1.3.0-rc", "2.0.0"},
       {"1.0.0", "1.1.0", "1.2.0-beta", "2.1.0"}},
  };
  for (const auto& c : cases) {
    auto [considered, rejected] = R(c.Range)->ConsiderVersions(sorted);
    EXPECT_EQ(Texts(considered), c.Considered) << c.Range;
    EXPECT_EQ(Texts(rejected), c.Rejected) << c.Range;
  }
}

TEST(ConsiderVersionsTest, SpecExampleList) {
  SortableVersionList sorted = {V("1.0.0"), V("1.1.0"), V("1.2.0-beta"), V("2.0.0")};
  auto [c1, r1] = R("1.*")->ConsiderVersions(sorted);
  EXPECT_EQ(Texts(c1), (std::vector<std::string>{"1.1.0"}));
  EXPECT_EQ(Texts(r1), (std::vector<std::string>{"1.0.0", "1.2.0-beta", "2.0.0"}));
  auto [c2, r2] = R("[1.0, 2.0)")->ConsiderVersions(sorted);
  EXPECT_EQ(Texts(c2), (std::vector<std::string>{"1.0.0", "1.1.0"}));
  EXPECT_EQ(Texts(r2), (std::vector<std::string>{"1.2.0-beta", "2.0.0"}));
  auto [c3, r3] = R("1.*")->ConsiderVersions({});
  EXPECT_TRUE(c3.empty());
  EXPECT_TRUE(r3.empty());
}

}  // namespace
}  // namespace tw::nuget
