#include "maven/maven_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "maven/maven_settings_internal.h"
#include "support/environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace tw::maven {
namespace {

using ::tw::testing::LogCapture;

bool Has(const std::string& log, const std::string& line) {
  return log.find(line) != std::string::npos;
}

class MavenSettingsTest : public ::testing::Test {
 protected:
  MavenSettingsTest() : env_(tw::testing::MachineEnvironment(home_dir_.path())) {}

  std::string M2() const { return home_dir_.path() + "/.m2"; }

  tw::testing::TempDir home_dir_{"tw-home-"};
  tw::testing::TempDir tree_{"tw-tree-"};
  tw::testing::FakeEnvironment env_;
};

TEST_F(MavenSettingsTest, TokensOfDotMvnFiles) {
  std::string dot_mvn = tree_.MakeDir("proj/.mvn");
  tree_.WriteFile("proj/.mvn/jvm.config", "  -Xmx1g\n-Dfoo -Dbar=1\t-Dshared=jvm\r\n-D -D=x\n");
  tree_.WriteFile("proj/.mvn/maven.config",
                  "-Dshared=maven -s short.xml\n--global-settings=/etc/global.xml\n"
                  "--settings ./my-settings.xml --settings other.xml\n");
  LogCapture logs;
  DotMvnInfo info = ReadDotMvnInfo(dot_mvn);
  std::string out = logs.Finish();
  EXPECT_EQ(info.JvmProps, (PropertyMap{{"foo", "-Dbar=1"}, {"bar", "1"}, {"shared", "jvm"}}));
  EXPECT_EQ(info.UserSettings, "./my-settings.xml");
  EXPECT_EQ(info.SystemSettings, "/etc/global.xml");
  EXPECT_TRUE(Has(out, "[DEBUG] Found jvm.config file in .mvn directory\n"));
  EXPECT_TRUE(Has(out, "[DEBUG] Found maven.config file in .mvn directory\n"));
  EXPECT_TRUE(Has(out, "[DEBUG] Found .mvn Java property \"foo\" with value \"-Dbar=1\"\n"));
  EXPECT_TRUE(Has(out, "[DEBUG] Found .mvn user settings file location \"./my-settings.xml\"\n"));
  EXPECT_TRUE(Has(out, "[DEBUG] Found .mvn system settings file location \"/etc/global.xml\"\n"));
  EXPECT_TRUE(Has(out, "[DEBUG] Found tokens in .mvn file \"" + dot_mvn + "/jvm.config\": "));
  EXPECT_FALSE(Has(out, "other.xml\"\n"));
}

TEST_F(MavenSettingsTest, TheTokensLineMasksSecretProperties) {
  std::string dot_mvn = tree_.MakeDir("secret/.mvn");
  tree_.WriteFile("secret/.mvn/maven.config",
                  "-Drepo.password=hunter2 -Dgithub.token ghp_1 -Dplain=1\n-s s.xml -Dtoken\n");
  LogCapture logs;
  ReadDotMvnInfo(dot_mvn);
  std::string out = logs.Finish();
  EXPECT_TRUE(Has(out, "[DEBUG] Found tokens in .mvn file \"" + dot_mvn +
                           "/maven.config\": -Drepo.password=*** -Dgithub.token *** -Dplain=1 -s "
                           "s.xml -Dtoken\n"))
      << out;
  EXPECT_FALSE(Has(out, "hunter2"));
  EXPECT_FALSE(Has(out, "ghp_1"));
}

TEST_F(MavenSettingsTest, ProfilesNamedInMavenConfig) {
  std::string dot_mvn = tree_.MakeDir("profiles/.mvn");
  tree_.WriteFile("profiles/.mvn/maven.config",
                  "-Pfast,!slow -P +extra,-docs --activate-profiles=ci , -Dp=1\n");
  DotMvnInfo info = ReadDotMvnInfo(dot_mvn);
  EXPECT_EQ(info.ActiveProfiles, (std::vector<std::string>{"fast", "extra", "ci"}));
  EXPECT_EQ(info.InactiveProfiles, (std::vector<std::string>{"slow", "docs"}));
  EXPECT_EQ(info.JvmProps, (PropertyMap{{"p", "1"}}));
}

TEST_F(MavenSettingsTest, SettingsFileChoice) {
  struct Case {
    std::string Name;
    std::string MavenConfig;  // empty: no .mvn directory
    std::string Want;         // relative to the project directory, or absolute
  } cases[] = {
      {"user settings relative", "--settings ./my-settings.xml", "@/my-settings.xml"},
      {"user settings absolute", "--settings=/etc/m/s.xml", "/etc/m/s.xml"},
      {"user wins over global", "--global-settings g.xml --settings u.xml", "@/u.xml"},
      {"global when no user settings", "--global-settings g.xml", "@/g.xml"},
      {"short forms ignored", "-s u.xml -gs g.xml", "~"},
      {"no .mvn directory", "", "~"},
  };
  for (const Case& c : cases) {
    tw::testing::TempDir tree("tw-tree-");
    std::string project = tree.MakeDir("proj");
    if (!c.MavenConfig.empty()) tree.WriteFile("proj/.mvn/maven.config", c.MavenConfig);
    auto [path, props] = GetProjectConf(env_, project);
    std::string want = c.Want;
    if (want == "~") want = M2() + "/settings.xml";
    if (want[0] == '@') want = project + want.substr(1);
    EXPECT_EQ(path, want) << c.Name;
  }
}

TEST_F(MavenSettingsTest, DotMvnSearchGoesUpButNotToTheVolumeRoot) {
  tree_.MakeDir("repo/.mvn");
  std::string deep = tree_.MakeDir("repo/a/b");
  auto found = LocateDotMvnDir(env_, deep);
  ASSERT_TRUE(found.ok()) << found.error().Text();
  EXPECT_EQ(*found, tree_.path() + "/repo/.mvn");

  // A .mvn directly under the volume root is never examined.
  tw::testing::TempDir volume("tw-volume-");
  volume.MakeDir(".mvn");
  std::string project = volume.MakeDir("x/y");
  auto missing = LocateDotMvnDirBelow(project, volume.path());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "locateDorMvnDir: Couldn't find .mvn dir for directory");
  // The project directory itself is examined.
  volume.MakeDir("x/y/.mvn");
  EXPECT_EQ(*LocateDotMvnDirBelow(project, volume.path()), project + "/.mvn");
}

TEST_F(MavenSettingsTest, AbsolutePathFailure) {
  tw::testing::FakeEnvironment no_cwd =
      tw::testing::MachineEnvironment(tw::testing::SystemEnv().GetEnv("HOME"));
  no_cwd.AbsError = "no cwd";
  auto r = LocateDotMvnDir(no_cwd, "rel");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(),
            "locateDotMvnDir: Couldn't get absolute path for directory \"rel\": no cwd");
}

constexpr char kSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<settings xmlns="http://maven.apache.org/SETTINGS/1.2.0"
          xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
          xsi:schemaLocation="http://maven.apache.org/SETTINGS/1.2.0 https://maven.apache.org/xsd/settings-1.2.0.xsd">
  <localRepository>${user.home}/${cache.dir}</localRepository>
  <proxies>
    <proxy>
      <id>corp</id>
      <active>true</active>
      <protocol>https</protocol>
      <host>proxy.${corp.domain}</host>
      <port>3128</port>
      <username>${proxy.user}</username>
      <password>s3cr&amp;t</password>
      <nonProxyHosts>localhost|*.${corp.domain}</nonProxyHosts>
    </proxy>
    <proxy><host>plain.example</host></proxy>
  </proxies>
  <mirrors>
    <mirror><mirrorOf>central</mirrorOf><url>https://mirror.${corp.domain}/maven2/</url></mirror>
  </mirrors>
  <profiles>
    <profile>
      <id>corp</id>
      <properties><corp.domain>corp.example</corp.domain><cache.dir>m2cache</cache.dir></properties>
      <repositories><repository><id>releases</id><url>https://nexus.${corp.domain}/releases</url></repository></repositories>
    </profile>
    <profile>
      <id>inactive</id>
      <activation><activeByDefault>false</activeByDefault></activation>
      <repositories><repository><id>snapshots</id><name>Snaps</name><url>${basedir}/snapshots</url></repository></repositories>
    </profile>
  </profiles>
  <activeProfiles><activeProfile>corp</activeProfile></activeProfiles>
</settings>
)";

TEST_F(MavenSettingsTest, LoadConfReadsTheSettingsFile) {
  std::string project = tree_.MakeDir("proj");
  tree_.WriteFile("proj/.mvn/maven.config", "-Dproxy.user=alice --settings conf/settings.xml");
  std::string settings_path = tree_.WriteFile("proj/conf/settings.xml", kSettings);
  LogCapture logs;
  MavenConf conf = LoadConf(env_, project);
  std::string out = logs.Finish();

  EXPECT_EQ(conf.JvmProperties, (PropertyMap{{"proxy.user", "alice"}}));
  const MavenSettings& s = conf.Settings;
  EXPECT_EQ(s.LocalRepository, home_dir_.path() + "/m2cache");
  ASSERT_EQ(s.Proxies.size(), 2u);
  EXPECT_EQ(s.Proxies[0].Host, "proxy.corp.example");
  EXPECT_EQ(s.Proxies[0].Username, std::vector<std::string>{"alice"});
  EXPECT_EQ(s.Proxies[0].Password, std::vector<std::string>{"s3cr&t"});
  EXPECT_EQ(s.Proxies[0].NonProxyHosts, "localhost|*.corp.example");
  // Defaults of a proxy without id, active, protocol and port.
  EXPECT_EQ(s.Proxies[1].Id, "default");
  EXPECT_EQ(s.Proxies[1].Active, "true");
  EXPECT_EQ(s.Proxies[1].Protocol, "http");
  EXPECT_EQ(s.Proxies[1].Port, "8080");
  ASSERT_EQ(s.Mirrors.size(), 1u);
  EXPECT_EQ(s.Mirrors[0].Id, "default");
  EXPECT_EQ(s.Mirrors[0].Url, "https://mirror.corp.example/maven2/");
  ASSERT_EQ(s.Repositories.size(), 2u);  // active or not
  EXPECT_EQ(s.Repositories[0].Url, "https://nexus.corp.example/releases");
  EXPECT_EQ(s.Repositories[1].Url, project + "/conf/snapshots");

  EXPECT_TRUE(Has(out, "[DEBUG] Found .mvn directory for project dir \"" + project + "\"\n"));
  EXPECT_TRUE(Has(out, "[DEBUG] Using maven settings file \"" + settings_path + "\"\n"));
  EXPECT_TRUE(Has(out, "[DEBUG] Parsing settings file \"" + settings_path + "\"\n"));
  EXPECT_TRUE(
      Has(out, "[INFO] Using settings defined local cache \"" + home_dir_.path() + "/m2cache\"\n"));

  MavenRepositoryProxy p = XmlToMavenRepositoryProxy(s.Proxies[0]);
  EXPECT_TRUE(p.Active);
  EXPECT_EQ(p.Port, 3128);
  EXPECT_TRUE(p.HasCredentials);
  EXPECT_EQ(p.Username, "alice");
  EXPECT_EQ(p.Password, "s3cr&t");
  EXPECT_EQ(p.NonProxyHostsPatterns, (std::vector<std::string>{"localhost", "*.corp.example"}));
}

TEST_F(MavenSettingsTest, DefaultSettingsFileAndItsAbsence) {
  std::string project = tree_.MakeDir("proj");
  {
    LogCapture logs;
    MavenConf conf = LoadConf(env_, project);
    std::string out = logs.Finish();
    EXPECT_EQ(conf.Settings.LocalRepository, M2() + "/repository");
    EXPECT_TRUE(conf.Settings.Proxies.empty());
    EXPECT_TRUE(Has(out, "[DEBUG] Maven settings file \"" + M2() +
                             "/settings.xml\" doesn't exist, skipping settings parsing\n"));
  }
  // A settings file without localRepository still gets the INFO line with the default cache.
  tw::testing::TempDir unused;
  std::string path = M2() + "/settings.xml";
  ::mkdir(M2().c_str(), 0755);
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("<settings><mirrors><mirror><id>m</id></mirror></mirrors></settings>", f);
  std::fclose(f);
  LogCapture logs;
  MavenConf conf = LoadConf(env_, project);
  std::string out = logs.Finish();
  EXPECT_EQ(conf.Settings.Mirrors.size(), 1u);
  EXPECT_TRUE(Has(out, "[INFO] Using settings defined local cache \"" + M2() + "/repository\"\n"));
}

TEST_F(MavenSettingsTest, BrokenSettingsFallBackToDefaults) {
  struct Case {
    std::string Name;
    std::string Content;  // empty: make a directory instead
    std::string Log;
  } cases[] = {
      {"not well-formed", "<settings><localRepository>/x</settings>",
       "[WARN] An error occurred when parsing the Maven settings file \"@\". parseSettingsFile: "
       "Settings file couldn't be parsed: XML syntax error on line 1: mismatched tag\n"},
      {"a directory", "",
       "[WARN] Identified Maven settings file \"@\" is not a regular file, skipping settings "
       "parsing\n"},
  };
  for (const Case& c : cases) {
    tw::testing::TempDir tree("tw-tree-");
    std::string project = tree.MakeDir("p");
    tree.WriteFile("p/.mvn/maven.config", "--settings s.xml");
    std::string path = project + "/s.xml";
    if (c.Content.empty()) {
      tree.MakeDir("p/s.xml");
    } else {
      tree.WriteFile("p/s.xml", c.Content);
    }
    LogCapture logs;
    MavenConf conf = LoadConf(env_, project);
    std::string out = logs.Finish();
    EXPECT_EQ(conf.Settings.LocalRepository, M2() + "/repository") << c.Name;
    std::string want = c.Log;
    want.replace(want.find('@'), 1, path);
    EXPECT_TRUE(Has(out, want)) << c.Name << "\n" << out;
  }
}

TEST_F(MavenSettingsTest, UnsubstitutedRetry) {
  std::string project = tree_.MakeDir("p");
  // The property's name holds markup, so substituting it breaks the document.
  tree_.WriteFile("p/.mvn/maven.config", "-Dv</localRepository><mirrors>=1 --settings s.xml");
  tree_.WriteFile("p/s.xml",
                  "<settings><localRepository>/repo${v</localRepository><mirrors>}</mirrors>"
                  "</settings>");
  LogCapture logs;
  MavenConf conf = LoadConf(env_, project);
  std::string out = logs.Finish();
  EXPECT_EQ(conf.Settings.LocalRepository, "/repo${v");
  EXPECT_TRUE(Has(out,
                  "[DEBUG] Parsing settings.xml with resolved properties failed. Retrying "
                  "parsing the original file.\n"));
}

TEST_F(MavenSettingsTest, UnknownHome) {
  tw::testing::FakeEnvironment no_home = tw::testing::MachineEnvironment(std::nullopt);
  LogCapture logs;
  MavenConf conf = LoadConf(no_home, tree_.path());
  std::string out = logs.Finish();
  EXPECT_EQ(conf.Settings.LocalRepository, "");
  EXPECT_TRUE(Has(out, "[WARN] Settings file location couldn't be found\n"));
  EXPECT_EQ(CalcDefaultMavenCacheLocation(no_home), "");
}

TEST(XmlToMavenRepositoryProxyTest, Cases) {
  struct Case {
    ProxyXml In;
    bool Active;
    int Port;
    bool Credentials;
    std::vector<std::string> Patterns;
  } cases[] = {
      {{"p", "True", "http", {"u"}, {"pw"}, "+81", "h", ""}, true, 81, true, {}},
      {{"p", "yes", "http", {"u"}, {}, "x", "h", "a| b |"}, false, 8080, false, {"a", " b ", ""}},
      {{"p", "F", "http", {}, {""}, "-1", "h", "one"}, false, -1, false, {"one"}},
      {{"p", "1", "http", {"", "second"}, {"", "x"}, "99999999999", "h", ""}, true, 8080, true, {}},
      {{"p", " true", "http", {}, {}, " 80", "h", ""}, false, 8080, false, {}},
  };
  for (const Case& c : cases) {
    MavenRepositoryProxy p = XmlToMavenRepositoryProxy(c.In);
    EXPECT_EQ(p.Active, c.Active) << c.In.Active;
    EXPECT_EQ(p.Port, c.Port) << c.In.Port;
    EXPECT_EQ(p.HasCredentials, c.Credentials);
    EXPECT_EQ(p.NonProxyHostsPatterns, c.Patterns);
    EXPECT_EQ(p.Host, "h");
    if (c.Credentials) {
      EXPECT_EQ(p.Username, c.In.Username.front());
    } else {
      EXPECT_EQ(p.Username, "");
    }
  }
}

}  // namespace
}  // namespace tw::maven
