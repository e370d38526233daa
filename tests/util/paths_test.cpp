#include "util/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "support/fake_environment.h"
#include "support/temp_dir.h"
#include "util/environment.h"

namespace tw {
namespace {

// Identifiers are remembered per text: asked again, and after the memory is full and starts
// over, each text keeps its own identifier.
TEST(StringToUniqueIDTest, RememberedIdentifiersStayThoseOfTheirTexts) {
  const std::string first = StringToUniqueID(std::string_view("abc"));
  std::map<std::string, std::string> seen;
  for (int i = 0; i < 70000; ++i) {
    std::string text = "g:a" + std::to_string(i % 40000) + ":jar:1.0";
    std::string id = StringToUniqueID(std::string_view(text));
    auto [slot, added] = seen.emplace(text, id);
    ASSERT_EQ(slot->second, id) << text;
  }
  EXPECT_EQ(seen.size(), 40000u);
  std::set<std::string> ids;
  for (const auto& [text, id] : seen) ids.insert(id);
  EXPECT_EQ(ids.size(), seen.size());
  EXPECT_EQ(StringToUniqueID(std::string_view("abc")), first);
  EXPECT_EQ(first, "90015098-3cd2-4fb0-d696-3f7d28e17f72");
  EXPECT_EQ(StringToUniqueID(std::string_view("g:a7:jar:1.0")),
            StringToUniqueID(std::string_view(std::string("g:a7:jar:1.0"))));
}

// A text given in pieces has the identifier of the whole text, short or long (digested as the
// pieces come past 64 KiB), whatever the sizes of its pieces; a long text is the same asked twice.
TEST(StringToUniqueIDTest, TextsInPiecesHaveTheIdentifiersOfTheWholeTexts) {
  for (size_t length : {0u, 1u, 65535u, 65536u, 65537u, 65600u, 300001u}) {
    std::string whole;
    for (size_t i = 0; whole.size() < length; ++i) whole += "g" + std::to_string(i) + ":a\n";
    whole.resize(length);
    for (size_t piece : {1u, 7u, 4096u, 65536u, 70000u}) {
      SCOPED_TRACE(std::to_string(length) + "/" + std::to_string(piece));
      UniqueIdText text;
      for (size_t at = 0; at < whole.size(); at += piece) {
        text.Append(std::string_view(whole).substr(at, piece));
      }
      EXPECT_EQ(text.Id(), StringToUniqueID(std::string_view(whole)));
    }
    EXPECT_EQ(StringToUniqueID(std::string_view(whole)), StringToUniqueID(std::string_view(whole)));
  }
  UniqueIdText abc;
  for (std::string_view piece : {"a", "", "bc"}) abc.Append(piece);
  EXPECT_EQ(abc.Id(), "90015098-3cd2-4fb0-d696-3f7d28e17f72");
}

TEST(StringToUniqueIDTest, IsTheMd5DigestInGroupsOfHexDigits) {
  EXPECT_EQ(StringToUniqueID(std::string_view("abc")), "90015098-3cd2-4fb0-d696-3f7d28e17f72");
  EXPECT_EQ(StringToUniqueID(std::string_view("")), "d41d8cd9-8f00-b204-e980-0998ecf8427e");
  EXPECT_EQ(StringToUniqueID(std::nullopt), "00000000-0000-0000-0000-000000000000");
  // Bytes are hashed as they are, whatever the text holds.
  EXPECT_EQ(StringToUniqueID(std::string_view("a\0b", 3)).size(), 36u);
  EXPECT_NE(StringToUniqueID(std::string_view("a\0b", 3)), StringToUniqueID(std::string_view("a")));
}

TEST(CleanPathTest, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"a/b/", "a/b"},
      {"a//b", "a/b"},
      {"/a/./b/../c", "/a/c"},
      {"/../a", "/a"},
      {"../../a", "../../a"},
      {"a/../..", ".."},
      {"a/..", "."},
      {"//server/share/x", "/server/share/x"},
      // Already clean: returned as written.
      {"/home/u/.m2/repository/org/a/1.0/a-1.0.pom", "/home/u/.m2/repository/org/a/1.0/a-1.0.pom"},
      {"a/...b/..c/c..", "a/...b/..c/c.."},
      {"x", "x"},
      {"/a/b/.", "/a/b"},
      {"/a/b/..", "/a"},
      {"./a", "a"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
}

TEST(AbsTest, JoinsRelativePathsWithTheWorkingDirectory) {
  testing::TempDir dir;
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const SystemEnvironment env;
  auto rel = env.Abs("sub/../x/./y");
  auto dot = env.Abs(".");
  auto abs = env.Abs("/p//q/");
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_TRUE(rel.ok());
  EXPECT_EQ(*rel, dir.path() + "/x/y");
  EXPECT_EQ(*dot, dir.path());
  EXPECT_EQ(*abs, "/p/q");
}

TEST(IsFileTest, RegularFilesDirectoriesAndAbsentPaths) {
  testing::TempDir dir;
  std::string file = dir.WriteFile("pom.xml", "<project/>");
  std::string sub = dir.MakeDir("sub");
  ASSERT_EQ(::symlink(file.c_str(), dir.Sub("link").c_str()), 0);

  EXPECT_TRUE(*IsFile(file));
  EXPECT_TRUE(*IsFile(dir.Sub("link")));  // links are followed
  EXPECT_FALSE(*IsFile(sub));
  auto absent = IsFile(dir.Sub("missing"));
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(*absent);

  auto below_file = IsFile(file + "/x");
  ASSERT_TRUE(below_file.ok());
  EXPECT_FALSE(*below_file);

  auto too_long = IsFile(std::string(5000, 'a'));
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error().Text(),
            "IsFile: stat " + std::string(5000, 'a') + ": file name too long");
}

TEST(GetUserHomeTest, MakesTheHomeAbsoluteAndWrapsFailures) {
  tw::testing::FakeEnvironment env;
  env.Home = "/home/me/../you/";
  auto home = GetUserHome(env);
  env.WorkingDir = "/w";
  env.Home = "rel/home";
  auto relative = GetUserHome(env);
  env.Home = std::nullopt;
  auto missing = GetUserHome(env);

  ASSERT_TRUE(home.ok());
  EXPECT_EQ(*home, "/home/you");
  ASSERT_TRUE(relative.ok());
  EXPECT_EQ(*relative, "/w/rel/home");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(),
            "GetUserHome: Failed to retrieve the user home directory.: $HOME is not defined");
  ASSERT_TRUE(missing.error().Cause().has_value());
}

TEST(GetVolumeNameTest, PathsHaveNoVolumeHere) {
  EXPECT_EQ(GetVolumeName("/home/me/.m2"), "/");
  EXPECT_EQ(GetVolumeName("relative/dir"), "/");
  EXPECT_EQ(GetVolumeName(""), "/");
}

TEST(DirToFileUrlTest, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/me/.m2/repository", "file:///home/me/.m2/repository/"},
      {"/home/me/.m2/repository/", "file:///home/me/.m2/repository/"},
      {"/srv/my repo", "file:///srv/my%20repo/"},
      {"/srv/a;b,c?d#e", "file:///srv/a%3Bb%2Cc%3Fd%23e/"},
      {"/srv/keep:$&+=@-_.~", "file:///srv/keep:$&+=@-_.~/"},
      {"/srv/caf\xC3\xA9", "file:///srv/caf%C3%A9/"},
      {"/srv/100%", "file:///srv/100%25/"},
      {"/a/./b/../c", "file:///a/c/"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(DirToFileUrl(in), want) << in;
}

TEST(UrlPathToFSPathTest, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/me/repo", "/home/me/repo"},
      {"/home/me/repo/", "/home/me/repo"},
      {"/home/me/../you/./repo", "/home/you/repo"},
      {"//server/share/x", "/server/share/x"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(UrlPathToFSPath(in), want) << in;
}

TEST(RuntimeOSTest, IsLinux) { EXPECT_STREQ(kRuntimeOS, "linux"); }

}  // namespace
}  // namespace tw
