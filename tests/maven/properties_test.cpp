#include "maven/properties.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "maven/pom_xml.h"
#include "maven/properties_internal.h"
#include "support/environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/paths.h"
#include "util/xml_decoder.h"
#include "util/xml_decoder_internal.h"

namespace tw::maven {
namespace {

using ::tw::testing::LogCapture;

class PropertiesTest : public ::testing::Test {
 protected:
  PropertiesTest() : env_(tw::testing::MachineEnvironment(home_dir_.path())) {}

  tw::testing::TempDir home_dir_{"tw-home-"};
  tw::testing::FakeEnvironment env_;
};

TEST_F(PropertiesTest, Precedence) {
  struct Case {
    std::string Name;
    PropertyMap User, Parent, ExplicitProps, OverrideProps;
    std::string Property;
    std::optional<std::string> Want;
  } cases[] = {
      {"-D wins over the POM", {{"p", "fromD"}}, {}, {{"p", "fromPom"}}, {}, "p", "fromD"},
      {"POM wins over the parent", {}, {{"p", "parent"}}, {{"p", "pom"}}, {}, "p", "pom"},
      {"parent used when the POM lacks it", {}, {{"p", "parent"}}, {}, {}, "p", "parent"},
      {"POM wins over user.home", {}, {}, {{"user.home", "/pom"}}, {}, "user.home", "/pom"},
      {"parent wins over user.home",
       {},
       {{"user.home", "/parent"}},
       {},
       {},
       "user.home",
       "/parent"},
      {"computed project.version wins over everything",
       {{"project.version", "d"}},
       {{"project.version", "parent"}},
       {{"project.version", "pom"}},
       {{"project.version", "1.0"}},
       "project.version",
       "1.0"},
      {"-D wins over the parent", {{"p", "d"}}, {{"p", "parent"}}, {}, {}, "p", "d"},
      // Without a parent or -D options (a POM's first reading).
      {"computed project.version wins over the POM alone",
       {},
       {},
       {{"project.version", "pom"}},
       {{"project.version", "1.0"}},
       "project.version",
       "1.0"},
      {"override wins over user.home alone", {}, {}, {}, {{"user.home", "/o"}}, "user.home", "/o"},
      {"POM alone wins over user.home",
       {},
       {},
       {{"user.home", "/pom"}},
       {{"x", "1"}},
       "user.home",
       "/pom"},
      {"explicit references resolved",
       {{"v", "2"}},
       {},
       {{"p", "v${v}-${missing}"}},
       {},
       "p",
       "v2-${missing}"},
      // A computed value that names properties (CI-friendly versions) is resolved through them.
      {"computed project.version through the POM's revision",
       {},
       {},
       {{"revision", "1.2.3"}},
       {{"project.version", "${revision}"}},
       "project.version",
       "1.2.3"},
      {"computed project.version through the parent's revision",
       {},
       {{"revision", "1.2.3"}, {"project.version", "parent"}},
       {},
       {{"project.version", "${revision}"}},
       "project.version",
       "1.2.3"},
      {"computed project.version through a -D revision and another computed value",
       {{"revision", "2.0"}},
       {},
       {{"revision", "1.2.3"}},
       {{"project.version", "${revision}${changelist}"}, {"changelist", "${sha1}"}},
       "project.version",
       "2.0${sha1}"},
      {"computed project.version naming nothing known stays as written",
       {},
       {},
       {},
       {{"project.version", "${revision}"}},
       "project.version",
       "${revision}"},
      {"computed project.version naming itself stays as written",
       {},
       {},
       {},
       {{"project.version", "${project.version}"}},
       "project.version",
       "${project.version}"},
      {"a POM property naming the computed version",
       {},
       {},
       {{"revision", "1.2.3"}, {"v", "${project.version}"}},
       {{"project.version", "${revision}"}},
       "v",
       "1.2.3"},
      {"unknown name", {}, {}, {}, {}, "nothing", std::nullopt},
      {"empty name", {}, {}, {}, {}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    ResolverProvider provider = NewResolverProvider(env_, c.User);
    provider.SetParentProperties(c.Parent);
    Resolver r = provider.NewResolver(c.ExplicitProps, c.OverrideProps);
    EXPECT_EQ(r.Resolve(c.Property), c.Want) << c.Name;
  }
}

TEST_F(PropertiesTest, JavaComputedProperties) {
  PropertyMap m = GetJavaCalcProperties(env_);
  EXPECT_EQ(m["file.separator"], "/");
  EXPECT_EQ(m["path.separator"], ":");
  EXPECT_EQ(m["line.separator"], "\n");
  EXPECT_EQ(m["user.home"], home_dir_.path());
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(m["user.dir"], cwd);
  EXPECT_EQ(m.size(), 5u);

  PropertyMap s = GetSettingsCalcProperties(env_, "/etc/maven/conf/settings.xml");
  EXPECT_EQ(s["basedir"], "/etc/maven/conf");
  EXPECT_EQ(s["user.home"], home_dir_.path());
  EXPECT_EQ(s.count("line.separator"), 0u);
  EXPECT_EQ(s.size(), 5u);
}

TEST_F(PropertiesTest, UnknownHomeLeavesUserHomeOut) {
  tw::testing::FakeEnvironment no_home = tw::testing::MachineEnvironment(std::nullopt);
  LogCapture logs;
  PropertyMap m = GetJavaCalcProperties(no_home);
  std::string out = logs.Finish();
  EXPECT_EQ(m.count("user.home"), 0u);
  EXPECT_NE(out.find("Couldn't retrieve user home dir for ${user.home} property"),
            std::string::npos);
}

TEST_F(PropertiesTest, EnvironmentLookup) {
  tw::testing::FakeEnvironment env;
  env.Vars = {{"TW_PROPERTIES_TEST_VAR", "from-env"}};
  EnvPropertiesLookup lookup = EnvProperties(env);
  EXPECT_EQ(lookup("env.TW_PROPERTIES_TEST_VAR"), "from-env");
  EXPECT_EQ(lookup("TW_PROPERTIES_TEST_VAR"), std::nullopt);
  EXPECT_EQ(lookup("env."), std::nullopt);
  EXPECT_EQ(lookup("env.TW_PROPERTIES_TEST_UNSET"), std::nullopt);

  // The environment comes last: a POM property of the same name wins.
  ResolverProvider provider = NewResolverProvider(env, {});
  Resolver r = provider.NewResolver({{"env.TW_PROPERTIES_TEST_VAR", "pom"}}, {});
  EXPECT_EQ(r.Resolve("env.TW_PROPERTIES_TEST_VAR"), "pom");
  Resolver plain = provider.NewResolver({}, {});
  EXPECT_EQ(plain.Resolve("env.TW_PROPERTIES_TEST_VAR"), "from-env");
  // A provider without a lookup never finds such names.
  ResolverProvider bare = NewResolverProvider(env, {});
  bare.EnvPropertiesProvider = nullptr;
  EXPECT_EQ(bare.NewResolver({}, {}).Resolve("env.TW_PROPERTIES_TEST_VAR"), std::nullopt);
}

TEST_F(PropertiesTest, CyclesTerminate) {
  ResolverProvider provider = NewResolverProvider(env_, {});
  Resolver r = provider.NewResolver({{"a", "${b}"}, {"b", "${a}"}, {"self", "x${self}"}}, {});
  LogCapture logs;
  EXPECT_EQ(r.Resolve("a"), "${a}");
  EXPECT_EQ(r.Resolve("self"), "x${self}");
  std::string out = logs.Finish();
  EXPECT_NE(out.find("A cyclic reference was found for prop \"a\"\n "), std::string::npos);
  EXPECT_NE(out.find("A cyclic reference was found for prop \"self\"\n "), std::string::npos);
  // What was resolved on the way is remembered.
  EXPECT_EQ(r.ResolvedProperties["b"], "${a}");
}

TEST_F(PropertiesTest, ReplaceAllOccurrencesOfAMatch) {
  ResolverProvider provider = NewResolverProvider(env_, {});
  Resolver r = provider.NewResolver({{"v", "1"}, {"p", "${v}.${v}-${w}"}, {"w", "${v}"}}, {});
  EXPECT_EQ(r.Resolve("p"), "1.1-1");
}

TEST_F(PropertiesTest, ReplacePomProperties) {
  ResolverProvider provider = NewResolverProvider(env_, {});
  struct Case {
    std::string Name;
    std::string Content;
    std::string Want;
  } cases[] = {
      {"adjacent references", "<v>${a}${b}</v>", "<v>AB</v>"},
      {"unresolved stays", "<v>${a}${nope}</v>", "<v>A${nope}</v>"},
      {"empty name stays", "<v>${}${a}</v>", "<v>${}A</v>"},
      {"no closing brace keeps the rest", "<v>${a}</v><w>${a</w>${b}", "<v>A</v><w>${a</w>${b}"},
      {"escaped value", "<v>${special}</v>",
       "<v>a&lt;b &amp; &#34;c&#34; "
       "&#39;d&#39;&gt;&#x9;&#xA;&#xD;&#xFFFD;&#xE9;&#x1F600;&#xFFFD;</v>"},
      {"inserted text is not scanned again", "${dollar}{a}", "${a}"},
      {"references in comments and attributes", "<r x=\"${a}\"><!-- ${b} --></r>",
       "<r x=\"A\"><!-- B --></r>"},
      {"name across lines", "${a\nb}", "${a\nb}"},
      {"dollar at the end", "x$", "x$"},
      {"nested braces", "${${a}}", "${${a}}"},
  };
  for (const Case& c : cases) {
    Resolver r =
        provider.NewResolver({{"a", "A"},
                              {"b", "B"},
                              {"special", "a<b & \"c\" 'd'>\t\n\r\x01\xC3\xA9\xF0\x9F\x98\x80\xFF"},
                              {"dollar", "$"}},
                             {});
    EXPECT_EQ(ReplacePomProperties(c.Content, r), c.Want) << c.Name;
  }
}

TEST_F(PropertiesTest, SubstitutedValuesDecodeBack) {
  std::string value = "x < y && z > \"q\" 'r'\tend\r\n caf\xC3\xA9 ]]> ${not}";
  ResolverProvider provider = NewResolverProvider(env_, {});
  Resolver r = provider.NewResolver({{"v", value}}, {});
  XmlDecoder decoder = NewXmlDecoder(ReplacePomProperties("<r>${v}</r>", r));
  auto root = decoder.Root();
  ASSERT_TRUE(root.ok()) << root.error().Text();
  EXPECT_EQ((*root)->Text, value);
}

TEST_F(PropertiesTest, ParsePomProperties) {
  const std::string pom = R"(<project xmlns="http://maven.apache.org/POM/4.0.0">
  <parent><groupId> org.acme </groupId><artifactId>acme-parent</artifactId><version>7</version></parent>
  <artifactId> tool </artifactId>
  <name>Acme Tool</name>
  <inceptionYear>2019</inceptionYear>
  <properties>
    <a> one </a>
    <b>two<!-- c -->three</b>
    <a>later</a>
    <project.version>99</project.version>
  </properties>
</project>)";
  auto maps = ParsePomProperties("/work/my app/tool/pom.xml", pom);
  ASSERT_TRUE(maps.ok()) << maps.error().Text();
  EXPECT_EQ(maps->Explicit,
            (PropertyMap{{"a", "later"}, {"b", "twothree"}, {"project.version", "99"}}));
  const PropertyMap& m = maps->Implicit;
  EXPECT_EQ(m.size(), 32u);
  PropertyMap want = {
      {"basedir", "/work/my app/tool"},
      {"project.basedir", "/work/my app/tool"},
      {"pom.basedir", "/work/my app/tool"},
      {"project.baseUri", DirToFileUrl("/work/my app/tool")},
      {"pom.baseUri", DirToFileUrl("/work/my app/tool")},
      {"project.parent.groupId", "org.acme"},
      {"pom.parent.groupId", "org.acme"},
      {"parent.groupId", "org.acme"},
      {"project.parent.artifactId", "acme-parent"},
      {"pom.parent.artifactId", "acme-parent"},
      {"parent.artifactId", "acme-parent"},
      {"project.parent.version", "7"},
      {"pom.parent.version", "7"},
      {"parent.version", "7"},
      {"project.groupId", "org.acme"},
      {"pom.groupId", "org.acme"},
      {"groupId", "org.acme"},
      {"project.artifactId", "tool"},
      {"pom.artifactId", "tool"},
      {"artifactId", "tool"},
      {"project.version", "7"},
      {"pom.version", "7"},
      {"version", "7"},
      {"project.packaging", "jar"},
      {"pom.packaging", "jar"},
      {"packaging", "jar"},
      {"project.name", "Acme Tool"},
      {"pom.name", "Acme Tool"},
      {"name", "Acme Tool"},
      {"project.inceptionYear", "2019"},
      {"pom.inceptionYear", "2019"},
      {"inceptionYear", "2019"},
  };
  EXPECT_EQ(m, want);
  EXPECT_NE(m.at("project.baseUri").find("my%20app"), std::string::npos);

  // Missing everything: every name is still there.
  auto empty = ParsePomProperties("pom.xml", "<project/>");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->Implicit.size(), 32u);
  EXPECT_EQ(empty->Implicit.at("basedir"), ".");
  EXPECT_EQ(empty->Implicit.at("project.groupId"), "");
  EXPECT_EQ(empty->Implicit.at("packaging"), "jar");

  auto broken = ParsePomProperties("pom.xml", "<project><a></project>");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().Text(),
            "ParsePomProperties: Pom file properties couldn't be parsed: XML syntax error on line "
            "1: mismatched tag");
}

TEST_F(PropertiesTest, ParseSettingsXmlProperties) {
  auto m = ParseSettingsXmlProperties(R"(<settings>
  <properties><top>ignored</top></properties>
  <profiles>
    <profile><id>one</id><activation><activeByDefault>false</activeByDefault></activation>
      <properties><repo.host> nexus.local </repo.host><x>1</x></properties></profile>
    <profile><id>two</id><properties><x>2</x></properties></profile>
  </profiles>
</settings>)");
  ASSERT_TRUE(m.ok()) << m.error().Text();
  EXPECT_EQ(*m, (PropertyMap{{"repo.host", " nexus.local "}, {"x", "2"}}));
  auto broken = ParseSettingsXmlProperties("<settings>");
  ASSERT_FALSE(broken.ok());
}

}  // namespace
}  // namespace tw::maven
