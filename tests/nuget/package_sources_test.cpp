#include "nuget/package_sources.h"

#include <gtest/gtest.h>

#include <sstream>

#include "net/net_test_util.h"
#include "nuget/local_package_source.h"
#include "nuget/nuget_test_util.h"
#include "nuget/remote_package_source.h"
#include "support/fake_environment.h"
#include "support/log_capture.h"
#include "support/nuget_feed.h"
#include "support/temp_dir.h"
#include "util/logging.h"

namespace tw::nuget {
namespace {

using tw::nuget::testing::MakeDownloader;
using tw::testing::LogCapture;
using tw::testing::NugetFeed;
using tw::testing::TempDir;
using Texts = std::vector<std::string>;

// Folders laid out by the test; records the folder configuration paths were asked for.
class TestFolders : public NugetFolders {
 public:
  Result<std::string> NupkgsDir() override {
    if (Nupkgs.empty()) return Error("no executable");
    return Nupkgs;
  }
  std::string FallbackPackagesDir() override { return Fallback; }
  std::vector<std::string> TargetingPacksDirs() override { return Packs; }
  std::vector<std::string> ReferenceAssembliesDirs() override { return ReferenceAssemblies; }
  std::vector<std::string> NugetConfigPaths(const std::string& start_dir) override {
    AskedFor.push_back(start_dir);
    return Configs;
  }

  std::string Nupkgs;
  std::string Fallback;
  std::vector<std::string> Packs;
  std::vector<std::string> ReferenceAssemblies;
  std::vector<std::string> Configs;
  std::vector<std::string> AskedFor;
};

std::string Describe(const NugetPackagesSourcePtr& source) {
  if (auto* direct = dynamic_cast<NugetPackagesSourceDirect*>(source.get())) {
    return std::string(direct->MixedCase ? "direct-any-case " : "direct ") + direct->String();
  }
  if (auto* local = dynamic_cast<NugetPackagesSourceLocal*>(source.get())) {
    return "local " + local->String() + " -> " + local->CacheDir;
  }
  if (dynamic_cast<NugetPackagesSourceInstalledFrameworks*>(source.get())) {
    return "frameworks " + source->String();
  }
  if (dynamic_cast<NugetPackagesSourceRemote*>(source.get())) return "remote " + source->String();
  return "?";
}

Texts DescribeAll(const std::vector<NugetPackagesSourcePtr>& sources) {
  Texts out;
  for (const auto& s : sources) out.push_back(Describe(s));
  return out;
}

Texts LinesWith(const std::string& out, const std::string& prefix) {
  Texts lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

class PackageSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    feed_.Start();
    env_.Home = dir_.Sub("home");
    env_.WorkingDir = dir_.path();
  }

  NugetSourcesContext Context() {
    NugetSourcesContext context{env_, folders_, downloader_};
    context.StandardFeed = feed_.FlatContainerUrl();
    return context;
  }

  Result<std::vector<NugetPackagesSourcePtr>> Get(const msbuild::PropertyMap& properties,
                                                  const std::vector<std::string>& blessed = {},
                                                  bool project_refs_only = false,
                                                  const std::string& sln = "") {
    return GetNugetPackagesSources(Context(), sln, dir_.Sub("src/app"), properties, "", blessed,
                                   project_refs_only);
  }

  std::string WriteConfig(const std::string& relative, const std::string& sources) {
    return dir_.WriteFile(relative, "<configuration><packageSources>" + sources +
                                        "</packageSources></configuration>");
  }

  TempDir dir_{"tw-sources-"};
  tw::testing::FakeEnvironment env_;
  TestFolders folders_;
  std::shared_ptr<net::Downloader> downloader_ = MakeDownloader();
  NugetFeed feed_;
};

TEST_F(PackageSourcesTest, EverySourceInItsPlace) {
  folders_.Nupkgs = dir_.Sub("bin/nupkgs");
  folders_.Fallback = "/fallback/one;/fallback/two";
  folders_.Packs = {"/dotnet/packs"};
  folders_.ReferenceAssemblies = {"/refasm"};
  folders_.Configs = {
      WriteConfig("far.config", "<add key=\"remote\" value=\"" + feed_.ServiceIndexUrl() +
                                    "\"/><add key=\"near\" value=\"feeds/far\"/>"),
      dir_.Sub("missing.config"),
      WriteConfig("near.config",
                  "<add key=\"near\" value=\"/feeds/near\"/>"
                  "<add key=\"other\" value=\"/feeds/other\"/>")};
  msbuild::PropertyMap properties{
      {"restoresources", " /feeds/restore ;" + feed_.server().url() + "/restore/ ;;"},
      {"restoreadditionalprojectsources", "extra;" + feed_.server().url() + "/extra/"},
  };
  auto sources = Get(properties);
  ASSERT_TRUE(sources.ok()) << sources.error().Text();
  const std::string cache = dir_.Sub("home/.nuget/packages");
  const std::string url = feed_.server().url();
  EXPECT_EQ(DescribeAll(*sources),
            (Texts{"direct " + cache, "local " + dir_.Sub("bin/nupkgs") + " -> " + cache,
                   "direct /fallback/one", "direct /fallback/two", "direct-any-case /dotnet/packs",
                   "frameworks /refasm", "local /feeds/restore -> " + cache,
                   "remote " + url + "/restore/", "local /feeds/near -> " + cache,
                   "local /feeds/other -> " + cache, "remote " + url + "/v3-flatcontainer/",
                   "local " + dir_.Sub("extra") + " -> " + cache, "remote " + url + "/extra/"}));
  EXPECT_EQ(folders_.AskedFor, (Texts{dir_.Sub("src/app")}));
}

TEST_F(PackageSourcesTest, PublicGalleryOnlyWhenNothingIsConfigured) {
  const std::string cache = dir_.Sub("home/.nuget/packages");
  auto bare = Get({});
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(DescribeAll(*bare),
            (Texts{"direct " + cache, "direct ", "remote " + feed_.FlatContainerUrl()}));

  auto refs_only = Get({}, {}, true);
  ASSERT_TRUE(refs_only.ok());
  EXPECT_EQ(DescribeAll(*refs_only), (Texts{"direct " + cache, "direct "}));

  // A configured local feed and no remote one: no public gallery.
  folders_.Configs = {WriteConfig("c.config", "<add key=\"l\" value=\"/feeds/l\"/>")};
  auto local_only = Get({});
  ASSERT_TRUE(local_only.ok());
  EXPECT_EQ(DescribeAll(*local_only),
            (Texts{"direct " + cache, "direct ", "local /feeds/l -> " + cache}));

  // RestoreSources do not count as configuration.
  folders_.Configs.clear();
  auto restore = Get({{"restoresources", "/feeds/r"}});
  ASSERT_TRUE(restore.ok());
  EXPECT_EQ(DescribeAll(*restore).back(), "remote " + feed_.FlatContainerUrl());
}

TEST_F(PackageSourcesTest, CommandLineFeedsReplaceConfiguredOnes) {
  const std::string cache = dir_.Sub("home/.nuget/packages");
  const std::string url = feed_.server().url();
  folders_.Configs = {
      WriteConfig("c.config", "<add key=\"r\" value=\"" + url + "/configured/\"/>")};
  msbuild::PropertyMap properties{{"restoresources", "/feeds/r;" + url + "/restore/"},
                                  {"restoreadditionalprojectsources", url + "/extra/;/feeds/x"}};
  auto sources = Get(properties, {url + "/blessed/"});
  ASSERT_TRUE(sources.ok());
  EXPECT_EQ(DescribeAll(*sources),
            (Texts{"direct " + cache, "direct ", "local /feeds/r -> " + cache,
                   "remote " + url + "/blessed/", "local /feeds/x -> " + cache}));
}

TEST_F(PackageSourcesTest, ThePackagesFolder) {
  struct Case {
    std::string Given;
    msbuild::PropertyMap Properties;
    std::string Folder;
  };
  const std::vector<Case> cases = {
      {"/given", {{"restorepackagespath", "/prop"}, {"nuget_packages", "/env"}}, "/given"},
      {"", {{"restorepackagespath", "/prop"}, {"nuget_packages", "/env"}}, "/prop"},
      {"", {{"nuget_packages", "/env"}}, "/env"},
      {"", {}, dir_.Sub("home/.nuget/packages")},
  };
  for (const Case& c : cases) {
    auto sources = GetNugetPackagesSources(Context(), "", "", c.Properties, c.Given, {}, true);
    ASSERT_TRUE(sources.ok());
    EXPECT_EQ(Describe((*sources)[0]), "direct " + c.Folder);
  }
  env_.Home.reset();
  auto no_home = Get({});
  ASSERT_FALSE(no_home.ok());
  EXPECT_EQ(no_home.error().Text(),
            "GetNugetPackagesSources: error getting user home dir: $HOME is not defined");
  EXPECT_TRUE(Get({{"nuget_packages", "/env"}}).ok());
}

TEST_F(PackageSourcesTest, ConfigurationFilesToRead) {
  folders_.Configs = {WriteConfig("default.config", "<add key=\"d\" value=\"/feeds/d\"/>")};
  const std::string only = WriteConfig("only.config", "<add key=\"o\" value=\"/feeds/o\"/>");
  auto with_only = Get({{"restoreconfigfile", only}}, {}, true);
  ASSERT_TRUE(with_only.ok());
  EXPECT_EQ(Describe(with_only->back()), "local /feeds/o -> " + dir_.Sub("home/.nuget/packages"));
  EXPECT_TRUE(folders_.AskedFor.empty());

  auto with_solution = Get({}, {}, true, dir_.Sub("all/app.sln"));
  ASSERT_TRUE(with_solution.ok());
  EXPECT_EQ(folders_.AskedFor, (Texts{dir_.Sub("all")}));
}

TEST_F(PackageSourcesTest, ConfiguredFeedFoldersAreTakenFromTheirFile) {
  // The working directory is elsewhere: "./feed" and "../packages" name folders beside the
  // configuration files, not below the working directory.
  env_.WorkingDir = dir_.Sub("elsewhere");
  folders_.Configs = {WriteConfig("conf/NuGet.Config", "<add key=\"up\" value=\"../packages\"/>"),
                      WriteConfig("src/NuGet.Config", "<add key=\"f\" value=\"./feed\"/>")};
  auto sources = Get({{"restoresources", "restore"}}, {}, true);
  ASSERT_TRUE(sources.ok()) << sources.error().Text();
  const std::string cache = dir_.Sub("home/.nuget/packages");
  EXPECT_EQ(DescribeAll(*sources), (Texts{"direct " + cache, "direct ",
                                          "local " + dir_.Sub("elsewhere/restore") + " -> " + cache,
                                          "local " + dir_.Sub("packages") + " -> " + cache,
                                          "local " + dir_.Sub("src/feed") + " -> " + cache}));
}

TEST_F(PackageSourcesTest, WarningsNameTheFeedWithoutItsPassword) {
  const std::string port = std::to_string(feed_.server().port());
  const std::string secret_feed = "http://me:s3cret@127.0.0.1:" + port + "/broken/index.json";
  feed_.server().SetStatus("/broken/index.json", 500);
  const std::string broken = dir_.WriteFile(
      "broken.config", "<configuration><packageSources><add key=\"a\" value=\"" + secret_feed +
                           "\"/>\n<add key=\"b\" value=\"/feeds/b\"/><oops></configuration>");
  folders_.Configs = {broken};
  folders_.Nupkgs = dir_.WriteFile("not-a-folder", "x");
  LogCapture capture;
  msbuild::PropertyMap properties{{"restoresources", secret_feed},
                                  {"restoreadditionalprojectsources", "ftp://me:s3cret@x/"}};
  auto sources = GetNugetPackagesSources(Context(), "", "", properties, "/given", {}, false);
  const std::string log = capture.Finish();
  ASSERT_TRUE(sources.ok()) << sources.error().Text();
  // given folder, the bundled feed, the fallback "" folder, the local feed from the broken
  // file, the ftp entry as a local feed
  EXPECT_EQ(sources->size(), 5u) << log;
  const std::string shown = "http://me:xxxxx@127.0.0.1:" + port + "/broken/index.json";
  const std::string fail =
      "NewNugetPackagesSourceRemote: getHttpJson: Download: Non-Success "
      "http code (500) received";
  EXPECT_EQ(
      LinesWith(log, "[WARN]"),
      (Texts{
          "[WARN] GetNugetPackagesSources: ignoring RestoreSources feed \"" + shown + "\": " + fail,
          "[WARN] GetNugetPackagesSources: ignoring private feeds: NugetConfigInfo: "
          "AddConfigFile: error parsing config file '" +
              broken + "': XML syntax error on line 2: mismatched tag",
          "[WARN] GetNugetPackagesSources: ignoring remote feed \"" + shown + "\": " + fail}));
  EXPECT_EQ(LinesWith(log, "[INFO]"),
            (Texts{"[INFO] Using provided nuget packages directory \"/given\""}));
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

}  // namespace
}  // namespace tw::nuget
