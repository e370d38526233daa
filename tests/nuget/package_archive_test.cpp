#include "nuget/package_archive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "nuget/nuget_test_util.h"
#include "nuget/package_archive_internal.h"
#include "nuget/package_source.h"
#include "support/nuget_feed.h"
#include "support/temp_dir.h"
#include "util/limits.h"

namespace tw::nuget {
namespace {

using tw::nuget::testing::Mode;
using tw::nuget::testing::Tree;
using tw::testing::BuildZip;
using tw::testing::ReadFile;
using tw::testing::TempDir;
using tw::testing::WriteBytes;
using tw::testing::ZipEntry;

struct EntryCase {
  std::string Name;
  std::string Written;  // path below the destination, or "" when refused or nothing written
  std::string Error;
};

TEST(ExtractZipEntryTest, NamesAreCheckedAndMapped) {
  const std::vector<EntryCase> cases = {
      {"lib\\net45\\a.dll", "lib/net45/a.dll", ""},
      {"Package.NuSpec", "package.nuspec", ""},
      {"sub/My.Lib.NUSPEC", "sub/my.lib.nuspec", ""},
      {"content/ReadMe.TXT", "content/ReadMe.TXT", ""},
      {"lib/net45/", "", ""},
      {"a..b/c..d.dll", "a..b/c..d.dll", ""},
      {"./lib/./a.dll", "lib/a.dll", ""},
      {"lib//net45///b.dll", "lib/net45/b.dll", ""},
      {"./", "", ""},
      {"../evil.dll", "",
       "extractZipEntry: Illegal occurrence of \"..\" in zip entry name: ../evil.dll"},
      {"lib/../../x.dll", "",
       "extractZipEntry: Illegal occurrence of \"..\" in zip entry name: lib/../../x.dll"},
      {"lib\\..\\..\\x.dll", "",
       "extractZipEntry: Illegal occurrence of \"..\" in zip entry name: lib\\..\\..\\x.dll"},
      {"..", "", "extractZipEntry: Illegal occurrence of \"..\" in zip entry name: .."},
      {"/etc/evil", "", "extractZipEntry: Illegal absolute path in zip entry name: /etc/evil"},
      {"\\evil.dll", "", "extractZipEntry: Illegal absolute path in zip entry name: \\evil.dll"},
      {"C:/evil.dll", "", "extractZipEntry: Illegal absolute path in zip entry name: C:/evil.dll"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir("tw-entry-");
    const std::string zip_path = dir.Sub("a.zip");
    WriteBytes(zip_path, BuildZip({{c.Name, "content"}}));
    int code = 0;
    zip_t* archive = zip_open(zip_path.c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(archive, nullptr);
    const std::string dest = dir.MakeDir("out");
    Status status = ExtractZipEntry(archive, 0, dest);
    zip_discard(archive);
    if (!c.Error.empty()) {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().Text(), c.Error);
      EXPECT_FALSE(status.error().Cause().has_value());
      EXPECT_TRUE(Tree(dest).empty());
      continue;
    }
    ASSERT_TRUE(status.ok()) << status.error().Text();
    if (c.Written.empty()) continue;
    EXPECT_EQ(ReadFile(dest + "/" + c.Written), "content");
    EXPECT_EQ(Mode(dest + "/" + c.Written), 0600u);
  }
}

TEST(ExtractZipEntryTest, TheManifestIsBoundedByTheDocumentLimit) {
  struct Case {
    std::string Name;
    size_t Size;
    std::string Error;
  } cases[] = {
      {"pkg.nuspec", kMaxDocumentSize, ""},
      {"pkg.nuspec", kMaxDocumentSize + 1,
       "extractZipEntry: read zip entry pkg.nuspec: inflates to more than 67108864 bytes"},
      {"lib/big.dll", kMaxDocumentSize + 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name + " " + std::to_string(c.Size));
    TempDir dir("tw-entry-");
    const std::string zip_path = dir.Sub("a.zip");
    WriteBytes(zip_path, BuildZip({{c.Name, std::string(c.Size, ' ')}}));
    int code = 0;
    zip_t* archive = zip_open(zip_path.c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(archive, nullptr);
    Status status = ExtractZipEntry(archive, 0, dir.MakeDir("out"));
    zip_discard(archive);
    if (c.Error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().Text(), c.Error);
    }
  }
}

TEST(UnpackArchiveBesideTest, NoEntryReplacesWhatVouchesForThePackage) {
  struct Case {
    std::vector<ZipEntry> Entries;
    std::string Error;
  } cases[] = {
      {{{"Pkg.nuspec", "<package/>"}, {"pkg.1.0.0.nupkg", "forged"}},
       "extractZipEntry: zip entry pkg.1.0.0.nupkg would replace the package's pkg.1.0.0.nupkg"},
      {{{"./lib/../PKG.1.0.0.nupkg", "forged"}},
       "extractZipEntry: Illegal occurrence of \"..\" in zip entry name: ./lib/../PKG.1.0.0.nupkg"},
      {{{".//PKG.1.0.0.NUPKG", "forged"}},
       "extractZipEntry: zip entry .//PKG.1.0.0.NUPKG would replace the package's "
       "pkg.1.0.0.nupkg"},
      {{{"pkg.1.0.0.nupkg.SHA512", "AAAA"}},
       "extractZipEntry: zip entry pkg.1.0.0.nupkg.SHA512 would replace the package's "
       "pkg.1.0.0.nupkg.sha512"},
      {{{"Pkg.nuspec", "<package/>"}, {"PKG.NUSPEC", "<forged/>"}},
       "extractZipEntry: zip entry PKG.NUSPEC would replace PKG.NUSPEC, written already"},
      {{{"lib/a.dll", "a"}, {"lib\\a.dll", "forged"}},
       "extractZipEntry: zip entry lib\\a.dll would replace lib/a.dll, written already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Error);
    TempDir dir("tw-unpack-");
    const std::string archive = dir.Sub("pkg/1.0.0/pkg.1.0.0.nupkg");
    const std::string bytes = BuildZip(c.Entries);
    WriteBytes(archive, bytes);
    Status status = UnpackArchiveBeside(archive);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Text(), c.Error);
    // The archive is the one that came; its digest file is never written by an entry.
    EXPECT_EQ(ReadFile(archive), bytes);
    EXPECT_FALSE(std::filesystem::exists(archive + ".sha512"));
    EXPECT_EQ(Tree(dir.path()).front(), "pkg/");
  }
}

TEST(UnpackArchiveBesideTest, TheDigestIsOfTheArchiveAsItCame) {
  TempDir dir("tw-unpack-");
  const std::string archive = dir.Sub("pkg/1.0.0/pkg.1.0.0.nupkg");
  WriteBytes(archive, BuildZip({{"Pkg.nuspec", "<package/>"}, {"lib/a.dll", "a"}}));
  const std::string sha = *FileSha512Base64(archive);
  ASSERT_TRUE(UnpackArchiveBeside(archive).ok());
  EXPECT_EQ(ReadFile(archive + ".sha512"), sha);
  EXPECT_EQ(Tree(dir.Sub("pkg/1.0.0")),
            (std::vector<std::string>{"lib/", "lib/a.dll", "pkg.1.0.0.nupkg",
                                      "pkg.1.0.0.nupkg.sha512", "pkg.nuspec"}));
}

TEST(UnpackArchiveBesideTest, EntriesAreBoundedWhileTheyInflate) {
  struct Case {
    std::vector<ZipEntry> Entries;
    std::string Error;  // empty: unpacked
    std::vector<std::string> Left;
  } cases[] = {
      {{{"lib/a.dll", std::string(10, 'a')}, {"lib/b.dll", std::string(10, 'b')}},
       "",
       {"lib/", "lib/a.dll", "lib/b.dll", "x.1.0.0.nupkg", "x.1.0.0.nupkg.sha512"}},
      {{{"lib/a.dll", std::string(11, 'a')}},
       "extractZipEntry: read zip entry lib/a.dll: inflates to more than 10 bytes",
       {"lib/", "x.1.0.0.nupkg"}},
      {{{"lib/a.dll", std::string(10, 'a')},
        {"lib/b.dll", std::string(10, 'b')},
        {"lib/c.dll", std::string(10, 'c')}},
       "extractZipEntry: read zip entry lib/c.dll: the package inflates past its limit",
       {"lib/", "lib/a.dll", "lib/b.dll", "x.1.0.0.nupkg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Error);
    TempDir dir("tw-unpack-");
    const std::string archive = dir.Sub("x.1.0.0.nupkg");
    WriteBytes(archive, BuildZip(c.Entries));
    Status status = UnpackArchiveBeside(archive, UnpackLimits{10, 25});
    if (c.Error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().Text();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().Text(), c.Error);
    }
    // The entry that went past its bound leaves no part behind.
    EXPECT_EQ(Tree(dir.path()), c.Left);
  }
}

TEST(FileSha512Test, StandardBase64OfTheDigest) {
  TempDir dir("tw-sha-");
  auto sha = FileSha512Base64(dir.WriteFile("abc", "abc"));
  ASSERT_TRUE(sha.ok());
  EXPECT_EQ(
      *sha,
      "3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw==");
}

TEST(ExtractNugetPackageTest, CopiesUnpacksAndWritesTheDigest) {
  TempDir dir("tw-extract-");
  const std::string nupkg = dir.Sub("feed/x.1.0.0.nupkg");
  WriteBytes(nupkg, tw::testing::BuildNupkg("X", "1.0.0", {"net45", "netstandard2.0"},
                                            {{"lib\\net45\\extra.dll", "e"}}));
  const std::string target = dir.Sub("cache/x/1.0.0/x.1.0.0.nupkg");
  Status status = ExtractNugetPackage(nupkg, target);
  ASSERT_TRUE(status.ok()) << status.error().Text();
  EXPECT_EQ(
      Tree(dir.Sub("cache/x/1.0.0")),
      (std::vector<std::string>{"lib/", "lib/net45/", "lib/net45/X.dll", "lib/net45/extra.dll",
                                "lib/netstandard2.0/", "lib/netstandard2.0/X.dll", "x.1.0.0.nupkg",
                                "x.1.0.0.nupkg.sha512", "x.nuspec"}));
  EXPECT_EQ(ReadFile(target), ReadFile(nupkg));
  const std::string sha = ReadFile(target + ".sha512");
  EXPECT_EQ(sha.size(), 88u);
  EXPECT_EQ(sha, *FileSha512Base64(nupkg));
  EXPECT_EQ(Mode(target), 0600u);
  EXPECT_EQ(Mode(target + ".sha512"), 0600u);
  EXPECT_EQ(Mode(dir.Sub("cache/x/1.0.0/lib/net45")), 0700u);
}

TEST(ExtractNugetPackageTest, FailuresNameTheirStep) {
  TempDir dir("tw-extract-");
  Status missing = ExtractNugetPackage(dir.Sub("none.nupkg"), dir.Sub("out/none.nupkg"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(),
            "extractNugetPackage: open " + dir.Sub("none.nupkg") + ": no such file or directory");
  EXPECT_TRUE(IsNotFound(missing.error()));

  WriteBytes(dir.Sub("bad.nupkg"), "not a zip");
  Status bad = ExtractNugetPackage(dir.Sub("bad.nupkg"), dir.Sub("out/bad.nupkg"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(),
            "extractNugetpackage: zip: " + dir.Sub("out/bad.nupkg") + ": Not a zip archive");

  WriteBytes(dir.Sub("evil.nupkg"), BuildZip({{"a.nuspec", "x"}, {"../evil.dll", "x"}}));
  Status evil = ExtractNugetPackage(dir.Sub("evil.nupkg"), dir.Sub("out/evil.nupkg"));
  ASSERT_FALSE(evil.ok());
  EXPECT_EQ(evil.error().Text(),
            "extractNugetpackage: extractZipEntry: Illegal occurrence of \"..\" in zip entry "
            "name: ../evil.dll");
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("evil.dll")));
}

TEST(InstallPackageFolderTest, TheFolderAppearsOnlyWhenComplete) {
  TempDir dir("tw-install-");
  const std::string result = dir.Sub("cache/x/1.0.0");
  Status failed = InstallPackageFolder(result, [](const std::string& staging) -> Status {
    WriteBytes(staging + "/half.dll", "half");
    return Error("interrupted");
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().Text(), "interrupted");
  EXPECT_TRUE(Tree(dir.Sub("cache/x")).empty());

  std::string seen;
  Status done = InstallPackageFolder(result, [&](const std::string& staging) -> Status {
    seen = staging;
    WriteBytes(staging + "/whole.dll", "whole");
    return Ok();
  });
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(seen.rfind(dir.Sub("cache/x/.tw-partial-1.0.0-"), 0), 0u) << seen;
  EXPECT_EQ(Tree(dir.Sub("cache/x")), (std::vector<std::string>{"1.0.0/", "1.0.0/whole.dll"}));
  EXPECT_EQ(Mode(result), 0700u);
}

TEST(InstallPackageFolderTest, StaleStagingFoldersOfKilledRunsAreRemoved) {
  TempDir dir("tw-install-");
  // A killed run's staging folder (two hours old) and one of a run still at work (fresh).
  WriteBytes(dir.Sub("cache/x/.tw-partial-0.9.0-AbCdEf") + "/half.dll", "half");
  WriteBytes(dir.Sub("cache/x/.tw-partial-0.8.0-GhIjKl") + "/busy.dll", "busy");
  const std::string stale = dir.Sub("cache/x/.tw-partial-0.9.0-AbCdEf");
  const auto two_hours_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  std::filesystem::last_write_time(stale, two_hours_ago);
  Status done = InstallPackageFolder(dir.Sub("cache/x/1.0.0"), [](const std::string& staging) {
    WriteBytes(staging + "/whole.dll", "whole");
    return Ok();
  });
  ASSERT_TRUE(done.ok()) << done.error().Text();
  EXPECT_EQ(Tree(dir.Sub("cache/x")), (std::vector<std::string>{".tw-partial-0.8.0-GhIjKl/",
                                                                ".tw-partial-0.8.0-GhIjKl/busy.dll",
                                                                "1.0.0/", "1.0.0/whole.dll"}));
}

TEST(InstallPackageFolderTest, AFolderCompletedMeanwhileIsKept) {
  TempDir dir("tw-install-");
  const std::string result = dir.Sub("cache/x/1.0.0");
  Status done = InstallPackageFolder(result, [&](const std::string& staging) -> Status {
    WriteBytes(result + "/other.dll", "other");  // another process finished first
    WriteBytes(staging + "/mine.dll", "mine");
    return Ok();
  });
  ASSERT_TRUE(done.ok()) << done.error().Text();
  EXPECT_EQ(Tree(dir.Sub("cache/x")), (std::vector<std::string>{"1.0.0/", "1.0.0/other.dll"}));
}

}  // namespace
}  // namespace tw::nuget
