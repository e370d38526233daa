#include "nuget/local_package_source.h"

#include <gtest/gtest.h>

#include "nuget/nuget_test_util.h"
#include "support/fake_environment.h"
#include "support/nuget_feed.h"
#include "support/temp_dir.h"

namespace tw::nuget {
namespace {

using tw::nuget::testing::Tree;
using tw::nuget::testing::V;
using tw::nuget::testing::VersionTexts;
using tw::testing::BuildNupkg;
using tw::testing::BuildZip;
using tw::testing::ReadFile;
using tw::testing::TempDir;
using tw::testing::WriteBytes;

using Texts = std::vector<std::string>;

TEST(DirectSourceTest, ListsVersionFoldersOnly) {
  TempDir dir("tw-direct-");
  for (const char* sub : {"1.0.0", "2.0.0-beta", "notes", "10.0.0", "1.0"}) {
    dir.MakeDir(std::string("newtonsoft.json/") + sub);
  }
  dir.WriteFile("newtonsoft.json/3.0.0", "a file");
  dir.MakeDir("newtonsoft.json/.tw-partial-4.0.0-abc123");
  NugetPackagesSourceDirect source(dir.path(), IdFolderCase::kLower);
  auto versions = source.GetAvailableVersions("Newtonsoft.Json");
  ASSERT_TRUE(versions.ok()) << versions.error().Text();
  Texts texts = VersionTexts(*versions);
  // 1.0 and 1.0.0 are equal versions; their order between them is not fixed.
  std::sort(texts.begin(), texts.begin() + 2);
  EXPECT_EQ(texts, (Texts{"1.0", "1.0.0", "2.0.0-beta", "10.0.0"}));
  EXPECT_TRUE(source.IsLocal());
  EXPECT_EQ(source.String(), dir.path());

  // A folder named 1.0 is found again from the listed text.
  auto folder = source.GetDependencyDir("Newtonsoft.Json", V("1.0"));
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, dir.Sub("newtonsoft.json/1.0"));
}

TEST(DirectSourceTest, LowerCaseAndMixedCaseLayouts) {
  TempDir dir("tw-direct-");
  dir.MakeDir("Microsoft.NETCore.App.Ref/6.0.0");
  dir.MakeDir("newtonsoft.json/13.0.1");

  NugetPackagesSourceDirect lower(dir.path(), IdFolderCase::kLower);
  auto missing = lower.GetAvailableVersions("microsoft.netcore.app.ref");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "NugetPackagesSourceDirect.GetAvailableVersions: open " +
                                        dir.Sub("microsoft.netcore.app.ref") +
                                        ": no such file or directory");
  EXPECT_TRUE(IsNotFound(missing.error()));

  NugetPackagesSourceDirect mixed(dir.path(), IdFolderCase::kAny);
  auto found = mixed.GetAvailableVersions("microsoft.netcore.app.ref");
  ASSERT_TRUE(found.ok()) << found.error().Text();
  EXPECT_EQ(VersionTexts(*found), Texts{"6.0.0"});
  auto folder = mixed.GetDependencyDir("MICROSOFT.NETCORE.APP.REF", V("6.0.0"));
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, dir.Sub("Microsoft.NETCore.App.Ref/6.0.0"));

  auto absent = mixed.GetAvailableVersions("Nothing.Here");
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().Text(),
            "NugetPackagesSourceDirect.GetAvailableVersions: "
            "NugetPackagesSourceDirect.findDirAnyCase: open " +
                dir.Sub("nothing.here") + ": no such file or directory");
  EXPECT_TRUE(IsNotFound(absent.error()));

  auto plain = lower.GetDependencyDir("Newtonsoft.Json", V("13.0.1"));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, dir.Sub("newtonsoft.json/13.0.1"));
}

TEST(SourceArgumentsTest, NameAndVersionAreRequired) {
  TempDir dir("tw-args-");
  tw::testing::FakeEnvironment env;
  NugetPackagesSourceDirect direct(dir.path(), IdFolderCase::kLower);
  auto local = NewNugetPackagesSourceLocal(env, dir.Sub("cache"), dir.Sub("feed"));
  ASSERT_TRUE(local.ok());
  struct Case {
    NugetPackagesSource* Source;
    std::string Id;
    PkgVersionPtr Version;
    std::string Error;
  };
  const std::vector<Case> cases = {
      {&direct, "", V("1.0.0"),
       "NugetPackagesSourceDirect.GetDependencyDir: Package name must be specified"},
      {&direct, "x", nullptr,
       "NugetPackagesSourceDirect.GetDependencyDir: Version must be specified"},
      {local->get(), "", V("1.0.0"),
       "NugetPackagesSourceLocal.GetDependencyDir: Package name must be specified"},
      {local->get(), "x", nullptr,
       "NugetPackagesSourceLocal.GetDependencyDir: Version must be specified"},
  };
  for (const Case& c : cases) {
    auto result = c.Source->GetDependencyDir(c.Id, c.Version);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().Text(), c.Error);
  }
}

class LocalFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.WorkingDir = dir_.path();
    WriteBytes(dir_.Sub("feed/my.lib/1.2.0/my.lib.1.2.0.nupkg"),
               BuildNupkg("My.Lib", "1.2.0", {"net45"}, {{"lib\\net45\\extra.dll", "x"}}));
    WriteBytes(dir_.Sub("feed/my.lib/2.0.0-rc/my.lib.2.0.0-rc.nupkg"),
               BuildNupkg("My.Lib", "2.0.0-RC", {"net6.0"}));
    dir_.MakeDir("feed/my.lib/1.0");
    auto source = NewNugetPackagesSourceLocal(env_, "cache", "feed");
    EXPECT_TRUE(source.ok());
    source_ = *source;
  }

  TempDir dir_{"tw-localfeed-"};
  tw::testing::FakeEnvironment env_;
  std::shared_ptr<NugetPackagesSourceLocal> source_;
};

TEST_F(LocalFeedTest, PathsAreMadeAbsolute) {
  EXPECT_EQ(source_->CacheDir, dir_.Sub("cache"));
  EXPECT_EQ(source_->PackagesDir, dir_.Sub("feed"));
  EXPECT_EQ(source_->String(), dir_.Sub("feed"));
}

TEST_F(LocalFeedTest, ListsAndUnpacksOnDemand) {
  auto versions = source_->GetAvailableVersions("MY.LIB");
  ASSERT_TRUE(versions.ok());
  EXPECT_EQ(VersionTexts(*versions), (Texts{"1.0", "1.2.0", "2.0.0-rc"}));

  auto folder = source_->GetDependencyDir("My.Lib", V("1.2.0"));
  ASSERT_TRUE(folder.ok()) << folder.error().Text();
  EXPECT_EQ(*folder, dir_.Sub("cache/my.lib/1.2.0"));
  EXPECT_EQ(Tree(dir_.Sub("cache")),
            (Texts{"my.lib/", "my.lib/1.2.0/", "my.lib/1.2.0/lib/", "my.lib/1.2.0/lib/net45/",
                   "my.lib/1.2.0/lib/net45/My.Lib.dll", "my.lib/1.2.0/lib/net45/extra.dll",
                   "my.lib/1.2.0/my.lib.1.2.0.nupkg", "my.lib/1.2.0/my.lib.1.2.0.nupkg.sha512",
                   "my.lib/1.2.0/my.lib.nuspec"}));

  // The prerelease label is lower-cased in the folder and archive names.
  auto rc = source_->GetDependencyDir("My.Lib", V("2.0.0-RC"));
  ASSERT_TRUE(rc.ok()) << rc.error().Text();
  EXPECT_EQ(*rc, dir_.Sub("cache/my.lib/2.0.0-rc"));

  // An unpacked folder is used as it is: the feed is not read again.
  std::filesystem::remove_all(dir_.Sub("feed/my.lib/1.2.0"));
  auto again = source_->GetDependencyDir("my.lib", V("1.2.0"));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, dir_.Sub("cache/my.lib/1.2.0"));
}

TEST_F(LocalFeedTest, SourcesSharingListingsSeeWhatEachOtherInstalls) {
  // The packages folder and a feed unpacking into it, reading folders through one listing.
  FolderListings listings;
  NugetPackagesSourceDirect packages(dir_.Sub("cache"), IdFolderCase::kLower, &listings);
  auto feed = NewNugetPackagesSourceLocal(env_, "cache", "feed", &listings);
  ASSERT_TRUE(feed.ok());
  auto before = packages.GetAvailableVersions("My.Lib");
  ASSERT_FALSE(before.ok());
  EXPECT_TRUE(IsNotFound(before.error()));

  auto folder = (*feed)->GetDependencyDir("My.Lib", V("1.2.0"));
  ASSERT_TRUE(folder.ok()) << folder.error().Text();
  auto after = packages.GetAvailableVersions("My.Lib");
  ASSERT_TRUE(after.ok()) << after.error().Text();
  EXPECT_EQ(VersionTexts(*after), Texts{"1.2.0"});
  ASSERT_TRUE((*feed)->GetDependencyDir("My.Lib", V("2.0.0-rc")).ok());
  EXPECT_EQ(VersionTexts(*packages.GetAvailableVersions("my.lib")), (Texts{"1.2.0", "2.0.0-rc"}));

  // Folders nobody announces stay as first read for the rest of the run.
  dir_.MakeDir("cache/my.lib/3.0.0");
  EXPECT_EQ(VersionTexts(*packages.GetAvailableVersions("my.lib")), (Texts{"1.2.0", "2.0.0-rc"}));
}

TEST_F(LocalFeedTest, MissingPackagesAreNotFound) {
  auto absent = source_->GetAvailableVersions("Other");
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().Text(), "NugetPackagesSourceLocal.GetAvailableVersions: open " +
                                       dir_.Sub("feed/other") + ": no such file or directory");
  EXPECT_TRUE(IsNotFound(absent.error()));

  // A folder named 1.0 is looked up as 1.0.0.
  auto short_form = source_->GetDependencyDir("My.Lib", V("1.0"));
  ASSERT_FALSE(short_form.ok());
  EXPECT_EQ(short_form.error().Text(),
            "NugetPackagesSourceLocal.GetDependencyDir: extractNugetPackage: open " +
                dir_.Sub("feed/my.lib/1.0.0/my.lib.1.0.0.nupkg") + ": no such file or directory");
  EXPECT_TRUE(IsNotFound(short_form.error()));
  EXPECT_EQ(Tree(dir_.Sub("cache")), (Texts{"my.lib/"}));
}

TEST_F(LocalFeedTest, AFailedUnpackLeavesNothingToTrust) {
  WriteBytes(dir_.Sub("feed/evil/1.0.0/evil.1.0.0.nupkg"),
             BuildZip({{"evil.nuspec", "<package/>"},
                       {"lib/net45/good.dll", "g"},
                       {"lib/../../../escaped.dll", "e"}}));
  auto folder = source_->GetDependencyDir("Evil", V("1.0.0"));
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().Text(),
            "NugetPackagesSourceLocal.GetDependencyDir: extractNugetpackage: extractZipEntry: "
            "Illegal occurrence of \"..\" in zip entry name: lib/../../../escaped.dll");
  EXPECT_FALSE(IsNotFound(folder.error()));
  EXPECT_EQ(Tree(dir_.Sub("cache")), (Texts{"evil/"}));
  EXPECT_FALSE(std::filesystem::exists(dir_.Sub("escaped.dll")));

  // The next attempt tries again rather than trusting a partial folder.
  auto retry = source_->GetDependencyDir("Evil", V("1.0.0"));
  ASSERT_FALSE(retry.ok());
  EXPECT_EQ(retry.error().Text(), folder.error().Text());
}

TEST(InstalledFrameworksTest, AnswersForReferenceAssemblyPackages) {
  TempDir dir("tw-refasm-");
  dir.MakeDir("Microsoft/Framework/.NETFramework/v4.8");
  dir.MakeDir("Microsoft/Framework/.NETFramework/v4.7.2");
  NugetPackagesSourceInstalledFrameworks source(dir.path());

  auto net48 = source.GetAvailableVersions("Microsoft.NETFramework.ReferenceAssemblies.net48");
  ASSERT_TRUE(net48.ok()) << net48.error().Text();
  ASSERT_EQ(net48->size(), 1u);
  const PkgVersionPtr& placeholder = (*net48)[0];
  EXPECT_EQ(placeholder->SourceStr, "FAKE: for installed .NET Framework resolution");
  EXPECT_EQ(placeholder->String(), "*");
  auto range = NewVersionRange("[4.8, 100)");
  ASSERT_TRUE(range.ok());
  EXPECT_TRUE((*range)->InRange(placeholder));
  EXPECT_FALSE((*range)->OptimumMatch(placeholder));
  auto second = source.GetAvailableVersions("microsoft.netframework.referenceassemblies.net48");
  EXPECT_NE((*second)[0].get(), placeholder.get());

  struct Case {
    std::string Id;
    std::string Dir;    // GetDependencyDir, below the source's folder; "" for an error
    std::string Error;  // GetAvailableVersions
  };
  const std::string base = dir.path() + "/Microsoft/Framework/.NETFramework/";
  const std::vector<Case> cases = {
      {"microsoft.netframework.referenceassemblies.net472", base + "v4.7.2", ""},
      {"microsoft.netframework.referenceassemblies.net4", base + "v4",
       "NugetPackagesSourceInstalledFrameworks.GetAvailableVersions: open " + base +
           "v4: no such file or directory"},
      {"Newtonsoft.Json", "",
       "NugetPackagesSourceInstalledFrameworks.GetAvailableVersions: "
       "NugetPackagesSourceInstalledFrameworks.versionDir: file does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    auto versions = source.GetAvailableVersions(c.Id);
    if (c.Error.empty()) {
      EXPECT_TRUE(versions.ok());
    } else {
      ASSERT_FALSE(versions.ok());
      EXPECT_EQ(versions.error().Text(), c.Error);
      EXPECT_TRUE(IsNotFound(versions.error()));
    }
    auto folder = source.GetDependencyDir(c.Id, placeholder);
    if (c.Dir.empty()) {
      EXPECT_FALSE(folder.ok());
    } else {
      ASSERT_TRUE(folder.ok());
      EXPECT_EQ(*folder, c.Dir);
    }
  }
}

}  // namespace
}  // namespace tw::nuget
