#include "msbuild/file_pattern.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "msbuild/file_pattern_internal.h"
#include "support/temp_dir.h"

namespace tw::msbuild {
namespace {

TEST(MatchFilePatternTest, Table) {
  struct Case {
    std::string Pattern;
    std::string Name;
    std::string Want;  // "true", "false" or the error text
  } cases[] = {
      {"*.props", "a.props", "true"},
      {"*.props", ".hidden.props", "true"},
      {"*.props", "a.targets", "false"},
      {"*", "", "true"},
      {"a*b*c", "aXbYc", "true"},
      {"a*b*c", "aXbY", "false"},
      {"a*b", "abXb", "true"},
      {"*.*", "a.b.c", "true"},
      {"**x", "yyx", "true"},
      {"*", "a/b", "false"},
      {"a*", "ab/c", "false"},
      {"*\xC3\xA9", "x\xC3\xA9", "true"},
      // Many stars against a long name that fails at its end: answered without blowing up.
      {"*a*a*a*a*a*a*a*a*a*a*b", std::string(200, 'a'), "false"},
      {"?.props", "ab.props", "false"},
      {"?.props", "\xC3\xA9.props", "true"},  // one character of two bytes
      {"[ab].props", "b.props", "true"},
      {"[a-c]x", "cx", "true"},
      {"[a-c]x", "dx", "false"},
      {"[^a-c]x", "dx", "true"},
      {"[^a-c]x", "ax", "false"},
      {"Directory.Build.props", "Directory.Build.props", "true"},
      {"directory.build.props", "Directory.Build.props", "false"},  // case matters
      {"[", "x", "syntax error in pattern"},
      {"[]", "x", "syntax error in pattern"},
      {"[a-", "a", "syntax error in pattern"},
      {"x[", "y", "syntax error in pattern"},  // malformed even where the name differs first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pattern + " ~ " + c.Name);
    auto got = MatchFilePattern(c.Pattern, c.Name);
    EXPECT_EQ(got.ok() ? (*got ? "true" : "false") : got.error().Text(), c.Want);
  }
}

TEST(GlobFilePatternTest, LexicalOrderWithinDirectoriesAndOnlyExistingPaths) {
  testing::TempDir dir;
  dir.WriteFile("props/b.props", "");
  dir.WriteFile("props/a.props", "");
  dir.WriteFile("props/B.props", "");
  dir.WriteFile("props/c.txt", "");
  dir.WriteFile("x1/sub/z.props", "");
  dir.WriteFile("x2/sub/y.props", "");
  dir.MakeDir("x3/sub");
  dir.WriteFile("x4", "a file, not a directory");
  const std::string root = dir.path();
  ASSERT_EQ(::symlink((root + "/props/a.props").c_str(), (root + "/props/link.props").c_str()), 0);

  struct Case {
    std::string Pattern;
    std::vector<std::string> Want;
  } cases[] = {
      {"props/*.props", {"props/B.props", "props/a.props", "props/b.props", "props/link.props"}},
      {"x?/sub/*.props", {"x1/sub/z.props", "x2/sub/y.props"}},
      {"props/[ab].props", {"props/a.props", "props/b.props"}},
      {"props/none*.props", {}},
      {"props/c.txt", {"props/c.txt"}},
      {"props/missing.txt", {}},
      {"nodir/*.props", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pattern);
    auto got = GlobFilePattern(root + "/" + c.Pattern);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    std::vector<std::string> want;
    for (const auto& w : c.Want) want.push_back(root + "/" + w);
    EXPECT_EQ(*got, want);
  }
  auto bad = GlobFilePattern(root + "/props/[a.props");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "syntax error in pattern");
}

}  // namespace
}  // namespace tw::msbuild
