#include "nuget/folder_listings.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

#include "support/temp_dir.h"
#include "util/file_error.h"

namespace tw::nuget {
namespace {

using tw::testing::TempDir;
using Texts = std::vector<std::string>;

Texts Names(const std::vector<FolderListings::Entry>& entries) {
  Texts names;
  for (const auto& entry : entries) names.push_back(entry.Name);
  return names;
}

// The errno of a Stat answer (0 when the path is there) and whether it names a directory.
std::pair<int, bool> StatOf(FolderListings& listings, const std::string& path) {
  Result<bool> answer = listings.Stat(path);
  if (!answer.ok()) return {FileErrorCode(answer.error()), false};
  return {0, *answer};
}

TEST(FolderListingsTest, AFolderIsReadOnceUntilAFolderIsCreatedInIt) {
  TempDir dir("tw-listings-");
  dir.MakeDir("pkg/2.0.0");
  dir.MakeDir("pkg/1.0.0");
  dir.WriteFile("pkg/notes", "x");
  FolderListings listings;
  const FolderListings::Listing& pkg = listings.Read(dir.Sub("pkg"));
  ASSERT_TRUE(pkg.Entries.ok());
  EXPECT_EQ(Names(pkg.Sorted()), (Texts{"1.0.0", "2.0.0", "notes"}));
  EXPECT_EQ(pkg.Entries->size(), 3u);

  const FolderListings::Listing& missing = listings.Read(dir.Sub("other"));
  ASSERT_FALSE(missing.Entries.ok());
  EXPECT_TRUE(missing.OpenFailed);
  EXPECT_EQ(missing.OpenErrno, ENOENT);
  EXPECT_EQ(missing.Entries.error().Text(),
            "open " + dir.Sub("other") + ": no such file or directory");

  // Folders appearing later are not seen ...
  dir.MakeDir("pkg/3.0.0");
  dir.MakeDir("other/1.0.0");
  EXPECT_EQ(listings.Read(dir.Sub("pkg")).Entries->size(), 3u);
  EXPECT_FALSE(listings.Read(dir.Sub("other")).Entries.ok());
  // ... until the one who made them says so: a parent remembered as missing is read again, a
  // remembered parent gains the new entry.
  listings.Created(dir.Sub("other/1.0.0"));
  ASSERT_TRUE(listings.Read(dir.Sub("other")).Entries.ok());
  EXPECT_EQ(Names(listings.Read(dir.Sub("other")).Sorted()), Texts{"1.0.0"});
  EXPECT_EQ(listings.Read(dir.Sub("pkg")).Entries->size(), 3u);
  listings.Created(dir.Sub("pkg/3.0.0"));
  EXPECT_EQ(Names(listings.Read(dir.Sub("pkg")).Sorted()),
            (Texts{"1.0.0", "2.0.0", "3.0.0", "notes"}));
}

TEST(FolderListingsTest, WhatLiesBelowACreatedFolderIsReadAgain) {
  TempDir dir("tw-listings-");
  for (const char* sub : {"b/x", "b-c", "bc", "b/x/y"}) dir.MakeDir(sub);
  FolderListings listings;
  for (const char* sub : {"b", "b/x", "b/x/y", "b-c", "bc"}) {
    ASSERT_TRUE(listings.Read(dir.Sub(sub)).Entries.ok()) << sub;
  }
  for (const char* sub : {"b/new", "b/x/new", "b/x/y/new", "b-c/new", "bc/new"}) {
    dir.MakeDir(sub);
  }
  listings.Created(dir.Sub("b/x"));
  EXPECT_EQ(Names(listings.Read(dir.Sub("b/x")).Sorted()), (Texts{"new", "y"}));
  EXPECT_EQ(Names(listings.Read(dir.Sub("b/x/y")).Sorted()), Texts{"new"});
  // The parent had x already; neighbours whose names start alike are kept as read.
  EXPECT_EQ(Names(listings.Read(dir.Sub("b")).Sorted()), Texts{"x"});
  EXPECT_TRUE(listings.Read(dir.Sub("b-c")).Entries->empty());
  EXPECT_TRUE(listings.Read(dir.Sub("bc")).Entries->empty());
}

TEST(FolderListingsTest, ACreatedFolderAppearsInItsParents) {
  TempDir dir("tw-listings-");
  dir.MakeDir("z");
  FolderListings listings;
  EXPECT_EQ(Names(listings.Read(dir.path()).Sorted()), Texts{"z"});
  EXPECT_EQ(StatOf(listings, dir.Sub("a/b/c")).first, ENOENT);
  EXPECT_EQ(StatOf(listings, dir.Sub("a")).first, ENOENT);
  dir.MakeDir("a/b/c");
  listings.Created(dir.Sub("a/b/c"));
  EXPECT_EQ(StatOf(listings, dir.Sub("a/b/c")), std::make_pair(0, true));
  EXPECT_EQ(StatOf(listings, dir.Sub("a")).first, 0);
  EXPECT_EQ(Names(listings.Read(dir.path()).Sorted()), (Texts{"a", "z"}));
  EXPECT_EQ(Names(*listings.Read(dir.path()).Entries), (Texts{"z", "a"}));
  EXPECT_EQ(Names(listings.Read(dir.Sub("a/b")).Sorted()), Texts{"c"});
}

TEST(FolderListingsTest, SpellingsOfOneFolderShareItsListing) {
  TempDir dir("tw-listings-");
  dir.MakeDir("a/b");
  FolderListings listings;
  const FolderListings::Listing* first = &listings.Read(dir.Sub("a"));
  EXPECT_EQ(&listings.Read(dir.Sub("a/")), first);
  EXPECT_EQ(&listings.Read(dir.Sub("a/b/..")), first);
  EXPECT_EQ(&listings.Read(dir.Sub("./a")), first);
  // A relative path is taken from the working directory.
  const std::string before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  FolderListings relative;
  const FolderListings::Listing* from_here = &relative.Read("a");
  EXPECT_EQ(&relative.Read(dir.Sub("a")), from_here);
  EXPECT_EQ(Names(from_here->Sorted()), Texts{"b"});
  std::filesystem::current_path(before);
}

// Every answer of Stat is the one stat(2) gives.
TEST(FolderListingsTest, StatAnswersAsTheFileSystemDoes) {
  TempDir dir("tw-listings-");
  dir.WriteFile("pkg/lib/net45/A.dll", "MZ");
  dir.MakeDir("pkg/ref");
  ASSERT_EQ(::symlink(dir.Sub("pkg/lib").c_str(), dir.Sub("pkg/linked").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Sub("pkg/none").c_str(), dir.Sub("pkg/dangling").c_str()), 0);
  struct Case {
    std::string Path;
    int Err;
    bool Directory;
  };
  const std::vector<Case> cases = {
      {"pkg/lib/net45/A.dll", 0, false},
      {"pkg/lib/net45", 0, true},
      {"pkg/ref", 0, true},
      {"pkg/lib/net45/B.dll", ENOENT, false},
      {"pkg/lib/net6.0/A.dll", ENOENT, false},
      {"pkg/lib/net45/A.dll/x", ENOTDIR, false},
      {"pkg/linked", 0, true},
      {"pkg/linked/net45/A.dll", 0, false},
      {"pkg/dangling", ENOENT, false},
      {"pkg/lib/net45/", 0, true},
      {"pkg/lib/net45/.", 0, true},
  };
  FolderListings listings;
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Path);
      EXPECT_EQ(StatOf(listings, dir.Sub(c.Path)), std::make_pair(c.Err, c.Directory));
    }
  }
}

}  // namespace
}  // namespace tw::nuget
