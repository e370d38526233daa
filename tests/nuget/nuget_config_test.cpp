#include "nuget/nuget_config.h"

#include <gtest/gtest.h>

#include "nuget/nuget_config_internal.h"
#include "nuget/nuget_folders.h"
#include "nuget/package_source.h"
#include "support/fake_environment.h"
#include "support/temp_dir.h"

namespace tw::nuget {
namespace {

using tw::testing::TempDir;
using Texts = std::vector<std::string>;

std::string Config(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration>\n" + body +
         "</configuration>\n";
}

TEST(NugetConfigTest, NearerFilesOverrideAndClear) {
  TempDir dir("tw-config-");
  const std::string far = dir.WriteFile(
      "far.config",
      Config("<packageSources>\n"
             "  <add key=\"nuget.org\" value=\"https://gallery.example/v3/index.json\" />\n"
             "  <add key=\"local\" value=\"/srv/feed\" />\n"
             "  <add key=\"empty\" value=\"\" />\n"
             "  <add key=\"company\" value=\"http://company.example/nuget\" />\n"
             "</packageSources>\n"
             "<disabledPackageSources><add key=\"company\" value=\"false\" "
             "/></disabledPackageSources>\n"
             "<config><add key=\"globalPackagesFolder\" value=\"/elsewhere\" /></config>\n"));
  const std::string near = dir.WriteFile(
      "near.config", Config("<packageSources>\n"
                            "  <add key=\"local\" value=\"feeds/local\" />\n"
                            "  <add key=\"second\" value=\"HTTPS://upper.example/index.json\" />\n"
                            "</packageSources>\n"));
  NugetConfigInfo info;
  ASSERT_TRUE(info.AddConfigFile(far).ok());
  ASSERT_TRUE(info.AddConfigFile(near).ok());
  EXPECT_EQ(info.FeedNames, (Texts{"nuget.org", "local", "company", "second"}));
  // Relative folders are taken from the folder of the file that names them; an upper-case
  // scheme is not a URL.
  EXPECT_EQ(info.FeedLocations["local"], dir.Sub("feeds/local"));
  EXPECT_EQ(info.LocalFeeds(),
            (Texts{dir.Sub("feeds/local"), dir.Sub("HTTPS:/upper.example/index.json")}));
  EXPECT_EQ(info.RemoteFeeds(), (Texts{"https://gallery.example/v3/index.json"}));

  const std::string clearing = dir.WriteFile(
      "clear.config", Config("<packageSources><clear/>\n"
                             "<add key=\"mine\" value=\"https://mine.example/index.json\"/>\n"
                             "</packageSources>\n"));
  ASSERT_TRUE(info.AddConfigFile(clearing).ok());
  EXPECT_EQ(info.FeedNames, (Texts{"mine"}));
  EXPECT_EQ(info.FeedExcludes.count("company"), 1u);
  EXPECT_TRUE(info.LocalFeeds().empty());
  EXPECT_EQ(info.RemoteFeeds(), (Texts{"https://mine.example/index.json"}));
}

TEST(NugetConfigTest, RelativeFeedFoldersAreTakenFromTheirFile) {
  TempDir dir("tw-config-");
  const std::string outer = dir.WriteFile(
      "repo/NuGet.Config", Config("<packageSources>\n"
                                  "  <add key=\"shared\" value=\"./feeds/shared\" />\n"
                                  "  <add key=\"moved\" value=\"old\" />\n"
                                  "</packageSources>\n"));
  dir.WriteFile("repo/src/app/nuget.config",
                Config("<packageSources>\n"
                       "  <add key=\"up\" value=\"../../packages\" />\n"
                       "  <add key=\"here\" value=\"feed\" />\n"
                       "  <add key=\"moved\" value=\"new/\" />\n"
                       "  <add key=\"abs\" value=\"/srv/feed\" />\n"
                       "  <add key=\"web\" value=\"https://x.example/i\" />\n"
                       "</packageSources>\n"));
  NugetConfigInfo info;
  ASSERT_TRUE(info.AddConfigFile(outer).ok());
  // Found in another letter case: still its own folder.
  ASSERT_TRUE(info.AddConfigFile(dir.Sub("repo/src/app/NuGet.Config")).ok());
  EXPECT_EQ(info.LocalFeeds(),
            (Texts{dir.Sub("repo/feeds/shared"), dir.Sub("repo/src/app/new"),
                   dir.Sub("repo/packages"), dir.Sub("repo/src/app/feed"), "/srv/feed"}));
  EXPECT_EQ(info.RemoteFeeds(), Texts{"https://x.example/i"});
}

TEST(NugetConfigTest, BrokenAndMissingFiles) {
  TempDir dir("tw-config-");
  const std::string broken = dir.WriteFile("broken.config",
                                           "<configuration><packageSources>\n<add key=\"a\" "
                                           "value=\"/a\" />\n<add key=\"b\" value=/b />\n");
  NugetConfigInfo info;
  Status status = info.AddConfigFile(broken);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "NugetConfigInfo: AddConfigFile: error parsing config file '" +
                                       broken +
                                       "': XML syntax error on line 3: not well-formed (invalid "
                                       "token)");
  EXPECT_EQ(info.FeedNames, Texts{"a"});

  Status missing = info.AddConfigFile(dir.Sub("none/NuGet.Config"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(IsNotFound(missing.error()));
  EXPECT_EQ(missing.error().Text(),
            "open " + dir.Sub("none/NuGet.Config") + ": no such file or directory");

  dir.MakeDir("folder.config");
  Status folder = info.AddConfigFile(dir.Sub("folder.config"));
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().Text(), "NugetConfigInfo: AddConfigFile: error parsing config file '" +
                                       dir.Sub("folder.config") + "': read " +
                                       dir.Sub("folder.config") + ": is a directory");

  EXPECT_TRUE(info.AddConfigFile(dir.WriteFile("empty.config", "")).ok());
}

TEST(OpenCaseInsensitiveTest, LastElementInAnyCase) {
  TempDir dir("tw-open-");
  dir.WriteFile("one/nuget.config", "lower");
  dir.WriteFile("two/nuget.config", "lower");
  dir.WriteFile("two/NUGET.CONFIG", "upper");
  dir.WriteFile("three/NuGet.Config", "exact");
  dir.WriteFile("three/nuget.config", "lower");
  auto one = OpenCaseInsensitive(dir.Sub("one/NuGet.Config"));
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->path(), dir.Sub("one/nuget.config"));
  auto two = OpenCaseInsensitive(dir.Sub("two/NuGet.Config"));
  ASSERT_FALSE(two.ok());
  EXPECT_EQ(two.error().Text(),
            "open " + dir.Sub("two/NuGet.Config") + ": no such file or directory");
  auto three = OpenCaseInsensitive(dir.Sub("three/NuGet.Config"));
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(three->path(), dir.Sub("three/NuGet.Config"));
  auto none = OpenCaseInsensitive(dir.Sub("four/NuGet.Config"));
  ASSERT_FALSE(none.ok());
  EXPECT_TRUE(IsNotFound(none.error()));
}

TEST(SystemNugetFoldersTest, ConfigurationPaths) {
  tw::testing::FakeEnvironment env;
  env.Home = "/home/me";
  SystemNugetFolders folders(env, {"/sys-root", ""});
  EXPECT_EQ(folders.NugetConfigPaths("/work/app"),
            (Texts{"/sys-root/usr/local/share/NuGetDefaults.Config",
                   "/home/me/.local/share/NuGetDefaults.Config",
                   "/sys-root/usr/local/share/NuGet.Config", "/home/me/.local/share/NuGet.Config",
                   "/home/me/.config/NuGet/NuGet.Config", "/home/me/.nuget/NuGet/NuGet.Config",
                   "/NuGet.Config", "/work/NuGet.Config", "/work/app/NuGet.Config"}));

  env.Vars["XDG_DATA_HOME"] = "/xdg";
  env.Home.reset();
  SystemNugetFolders xdg(env, {"", ""});
  EXPECT_EQ(xdg.NugetConfigPaths(""), (Texts{"/xdg/NuGetDefaults.Config", "/xdg/NuGet.Config"}));
}

TEST(SystemNugetFoldersTest, DotnetRoot) {
  TempDir dir("tw-dotnet-");
  tw::testing::FakeEnvironment env;
  {
    SystemNugetFolders folders(env, {dir.path(), ""});
    EXPECT_EQ(folders.DotnetRoot(), dir.Sub("usr/share/dotnet"));
    EXPECT_EQ(folders.FallbackPackagesDir(), dir.Sub("usr/share/dotnet/sdk/NuGetFallbackFolder"));
    EXPECT_EQ(folders.TargetingPacksDirs(), (Texts{dir.Sub("usr/share/dotnet/packs")}));
    EXPECT_TRUE(folders.ReferenceAssembliesDirs().empty());
    auto nupkgs = folders.NupkgsDir();
    ASSERT_FALSE(nupkgs.ok());
    EXPECT_EQ(nupkgs.error().Text(), "defaultNupkgsDir: executable path unknown");
  }
  dir.WriteFile("etc/dotnet/install_location", "/opt/dotnet\n/second/line\n");
  {
    SystemNugetFolders folders(env, {dir.path(), "/opt/tarnwick/bin/tarnwick"});
    EXPECT_EQ(folders.DotnetRoot(), "/opt/dotnet");
    // Found once: a later change of the file does not matter.
    dir.WriteFile("etc/dotnet/install_location", "/moved");
    EXPECT_EQ(folders.DotnetRoot(), "/opt/dotnet");
    EXPECT_EQ(*folders.NupkgsDir(), "/opt/tarnwick/bin/nupkgs");
  }
  env.Vars["DOTNET_ROOT"] = "/env/dotnet";
  SystemNugetFolders folders(env, {dir.path(), ""});
  EXPECT_EQ(folders.DotnetRoot(), "/env/dotnet");
}

}  // namespace
}  // namespace tw::nuget
