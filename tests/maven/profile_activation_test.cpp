#include "maven/profile_activation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "maven/profile_activation_internal.h"
#include "support/temp_dir.h"

namespace tw::maven {
namespace {

using tw::testing::TempDir;

// The jdk conditions as Maven 3.8's JDK activator evaluates them.
TEST(JdkConditionTest, PrefixesNegationsAndRanges) {
  struct Case {
    std::string Jdk;
    std::string Version;
    bool Holds;
  };
  const std::vector<Case> cases = {
      {"17", "17", true},          {"1.8", "17", false},
      {"1", "17", true},           {"!1.8", "17", true},
      {"!17", "17.0.2", false},    {"[11,)", "17", true},
      {"[1.8,11)", "17", false},   {"[1.8,11)", "1.8.0_292", true},
      {"(,11]", "11", true},       {"(,11)", "11", false},
      {"(11,17]", "17", true},     {"(17,)", "17", false},
      {"[17,18)", "17.0.9", true}, {"[9,", "17", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Jdk + " / " + c.Version);
    EXPECT_EQ(JdkConditionHolds(c.Jdk, c.Version), c.Holds);
  }
}

PomXmlProfile Profile(const std::string& id) {
  PomXmlProfile p;
  p.Id = id;
  p.HasActivation = true;
  return p;
}

std::vector<std::string> ActiveIds(const std::vector<PomXmlProfile>& profiles,
                                   const ProfileActivationContext& context,
                                   const std::string& dir = "/nowhere") {
  std::vector<std::string> ids;
  for (size_t i : SelectActiveProfiles(profiles, context, dir)) ids.push_back(profiles[i].Id);
  return ids;
}

TEST(SelectActiveProfilesTest, ConditionsAgainstTheModelledSystem) {
  std::vector<PomXmlProfile> profiles;
  auto add = [&](const std::string& id, auto fill) {
    PomXmlProfile p = Profile(id);
    fill(p.Activation);
    profiles.push_back(p);
  };
  add("jdk17", [](PomXmlActivation& a) { a.HasJdk = true, a.Jdk = "17"; });
  add("set", [](PomXmlActivation& a) { a.HasProperty = true, a.PropertyName = "flavor"; });
  add("unset", [](PomXmlActivation& a) { a.HasProperty = true, a.PropertyName = "!flavor"; });
  add("blue", [](PomXmlActivation& a) {
    a.HasProperty = true, a.PropertyName = "flavor", a.PropertyValue = "blue";
  });
  add("not-red", [](PomXmlActivation& a) {
    a.HasProperty = true, a.PropertyName = "flavor", a.PropertyValue = "!red";
  });
  add("os-name", [](PomXmlActivation& a) { a.HasOs = true, a.OsName = "linux"; });
  add("not-mac", [](PomXmlActivation& a) { a.HasOs = true, a.OsFamily = "!mac"; });
  add("windows", [](PomXmlActivation& a) { a.HasOs = true, a.OsFamily = "windows"; });
  // Every condition of a profile must hold.
  add("both", [](PomXmlActivation& a) {
    a.HasJdk = true, a.Jdk = "17", a.HasOs = true, a.OsFamily = "windows";
  });
  add("system", [](PomXmlActivation& a) {
    a.HasProperty = true, a.PropertyName = "os.name", a.PropertyValue = "Linux";
  });
  add("empty", [](PomXmlActivation&) {});

  ProfileActivationContext context = NewProfileActivationContext({{"flavor", "blue"}}, {}, {});
  EXPECT_EQ(ActiveIds(profiles, context),
            (std::vector<std::string>{"jdk17", "set", "blue", "not-red", "os-name", "not-mac",
                                      "system"}));

  // The Java version comes from "-D" when given there.
  context = NewProfileActivationContext({{"java.version", "1.8.0_292"}}, {}, {});
  EXPECT_EQ(ActiveIds(profiles, context),
            (std::vector<std::string>{"unset", "not-red", "os-name", "not-mac", "system"}));
}

TEST(SelectActiveProfilesTest, NamedProfilesAndActiveByDefault) {
  PomXmlProfile by_default = Profile("by-default");
  by_default.Activation.ActiveByDefault = " true ";
  PomXmlProfile named = Profile("named");
  named.HasActivation = false;
  PomXmlProfile off = Profile("off");
  off.Activation.HasProperty = true;
  off.Activation.PropertyName = "never";
  const std::vector<PomXmlProfile> profiles = {by_default, named, off};

  struct Case {
    std::string Name;
    std::vector<std::string> ActiveIds;
    std::vector<std::string> InactiveIds;
    std::vector<std::string> Want;
  };
  const std::vector<Case> cases = {
      {"nothing else active", {}, {}, {"by-default"}},
      {"another profile named", {"named"}, {}, {"named"}},
      {"the default one deactivated", {}, {"by-default"}, {}},
      {"a named one deactivated", {"named"}, {"named"}, {"by-default"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ActiveIds(profiles, NewProfileActivationContext({}, c.ActiveIds, c.InactiveIds)),
              c.Want);
  }
}

TEST(SelectActiveProfilesTest, FileConditionsFromThePomDirectory) {
  TempDir dir;
  dir.WriteFile("marker.txt", "x");
  PomXmlProfile exists = Profile("exists");
  exists.Activation.HasFile = true;
  exists.Activation.FileExists = "${basedir}/marker.txt";
  PomXmlProfile missing = Profile("missing");
  missing.Activation.HasFile = true;
  missing.Activation.FileMissing = "marker.txt";
  PomXmlProfile absent = Profile("absent");
  absent.Activation.HasFile = true;
  absent.Activation.FileMissing = "other.txt";
  EXPECT_EQ(
      ActiveIds({exists, missing, absent}, NewProfileActivationContext({}, {}, {}), dir.path()),
      (std::vector<std::string>{"exists", "absent"}));
}

// A dependency element with the given fields, the others empty.
PomXmlDependency Raw(const std::string& g, const std::string& a, const std::string& v,
                     const std::string& scope = "", const std::string& classifier = "",
                     std::vector<PomXmlDependencyExclusion> exclusions = {}) {
  PomXmlDependency d;
  d.GroupId = g;
  d.ArtifactId = a;
  d.Version = v;
  d.Set(&PomXmlDependencyDetails::Scope, scope);
  d.Set(&PomXmlDependencyDetails::Classifier, classifier);
  d.Exclusions = std::move(exclusions);
  return d;
}

TEST(InjectProfilesTest, ProfileEntriesJoinTheModel) {
  PomXml pom;
  pom.Dependencies = {Raw("g", "a", "1.0")};
  pom.DependencyManagement = {Raw("g", "m", "1.0")};
  pom.Repositories = {{"r", "", "http://old"}};
  PomXmlProfile profile;
  profile.Dependencies = {Raw("g", "a", "", "test", "", {{"x", "y"}}), Raw("g", "b", "2.0"),
                          Raw("g", "a", "3.0", "", "tests")};
  profile.DependencyManagement = {Raw("g", "m", "2.0")};
  profile.Repositories = {{"r", "", "http://new"}, {"s", "", "http://s"}};
  profile.Properties = {{"p", " 1 "}};
  pom.Profiles = {profile, profile};

  PomXml merged = InjectProfiles(pom, {0});
  ASSERT_EQ(merged.Dependencies.size(), 3u);
  // The profile sets the scope and adds an exclusion; the version it does not set stays.
  EXPECT_EQ(merged.Dependencies[0].Version, "1.0");
  EXPECT_EQ(merged.Dependencies[0].Scope(), "test");
  ASSERT_EQ(merged.Dependencies[0].Exclusions.size(), 1u);
  EXPECT_EQ(merged.Dependencies[1].ArtifactId, "b");
  EXPECT_EQ(merged.Dependencies[2].Classifier(), "tests");
  ASSERT_EQ(merged.DependencyManagement.size(), 1u);
  EXPECT_EQ(merged.DependencyManagement[0].Version, "2.0");
  ASSERT_EQ(merged.Repositories.size(), 2u);
  EXPECT_EQ(merged.Repositories[0].Url, "http://new");
  EXPECT_EQ(merged.Repositories[1].Id, "s");
  EXPECT_EQ(InjectProfileProperties({{"p", "0"}, {"q", "0"}}, pom.Profiles, {1}),
            (PropertyMap{{"p", "1"}, {"q", "0"}}));
  EXPECT_EQ(InjectProfiles(pom, {}).Dependencies.size(), 1u);
}

}  // namespace
}  // namespace tw::maven
