#include "maven/pom_parser.h"

#include <gtest/gtest.h>

#include "maven/pom_parser_internal.h"
#include "maven/pom_xml_internal.h"
#include "maven/properties_internal.h"
#include "support/environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/xml_decoder.h"

namespace tw::maven {
namespace {

using ::tw::testing::LogCapture;

std::string FixtureDir() { return std::string(TW_SOURCE_DIR) + "/tests/fixtures/maven"; }

class PomParserTest : public ::testing::Test {
 protected:
  PomParserTest() : env_(tw::testing::MachineEnvironment(home_dir_.path())) {}

  tw::testing::TempDir home_dir_{"tw-home-"};
  tw::testing::FakeEnvironment env_;
};

TEST_F(PomParserTest, ReadsARealLookingPom) {
  std::string path = FixtureDir() + "/app/child/pom.xml";
  auto content = ReadWholeFile(path);
  ASSERT_TRUE(content.ok());
  ResolverProvider provider = NewResolverProvider(env_, {});
  LogCapture logs;
  auto project = ParsePomFile(path, *content, provider);
  std::string out = logs.Finish();
  ASSERT_TRUE(project.ok()) << project.error().Text();

  EXPECT_EQ(project->Coordinates.String(), "com.example.app:app-core:jar:2.4.1");
  EXPECT_EQ(project->ParentPomInfo.Coordinates.String(), "com.example.app:app-parent:jar:2.4.1");
  EXPECT_EQ(project->ParentPomInfo.ExpectedPath, FixtureDir() + "/app/parent");
  EXPECT_NE(out.find("Project groupId not found, overriding with parent pom groupId "
                     "com.example.app \n"),
            std::string::npos);
  EXPECT_NE(out.find("Project version not found, overriding with parent pom version 2.4.1 \n"),
            std::string::npos);

  ASSERT_EQ(project->Repositories.size(), 1u);
  EXPECT_EQ(project->Repositories[0].Id, "internal");
  // Substituted values that hold markup characters decode back unchanged.
  EXPECT_EQ(project->Repositories[0].Name, "Internal a < b && c say \"hi\" & 'bye'");
  EXPECT_EQ(project->Repositories[0].Url, "https://repo.example.com/core/");
  EXPECT_EQ(project->Modules, (std::vector<std::string>{"sub-one", "sub-two"}));
  EXPECT_EQ(project->Plugins, (std::set<std::string>{"maven-shade-plugin"}));

  // Dependencies stay raw (references in place) but trimmed.
  ASSERT_EQ(project->Dependencies.size(), 2u);
  EXPECT_EQ(project->Dependencies[0].Version, "${lib.version}");
  EXPECT_EQ(project->Dependencies[1].GroupId, "junit");
  EXPECT_EQ(project->Dependencies[1].Scope(), "test");
  ASSERT_EQ(project->Dependencies[1].Exclusions.size(), 1u);
  EXPECT_EQ(project->Dependencies[1].Exclusions[0].ArtifactId, "hamcrest-core");
  ASSERT_EQ(project->DependencyManagement.size(), 1u);
  EXPECT_EQ(project->DependencyManagement[0].Type(), "pom");
  EXPECT_EQ(project->DependencyManagement[0].Optional(), "true");

  const PropertyMap& p = project->Properties;
  EXPECT_EQ(p.at("lib.version"), "1.7.36");
  EXPECT_EQ(p.at("expression"), "a < b && c");
  EXPECT_EQ(p.at("java.home.copy"), home_dir_.path());
  // A computed value that names a property is resolved through it, as Maven interpolates the
  // model's fields.
  EXPECT_EQ(p.at("project.artifactId"), "app-core");
  EXPECT_EQ(p.at("basedir"), FixtureDir() + "/app/child");
  EXPECT_EQ(p.at("user.home"), home_dir_.path());
  EXPECT_EQ(project->ParentPomInfo.Ancestors, nullptr);
  EXPECT_TRUE(project->DependenciesWithShaded.empty());
}

TEST_F(PomParserTest, Windows1252Pom) {
  std::string path = FixtureDir() + "/latin/pom.xml";
  auto content = ReadWholeFile(path);
  ASSERT_TRUE(content.ok());
  auto project = ParsePomFile(path, *content, NewResolverProvider(env_, {}));
  ASSERT_TRUE(project.ok()) << project.error().Text();
  EXPECT_EQ(project->Properties.at("auteur"), "Fran\xC3\xA7ois M\xC3\xBCller");
  EXPECT_EQ(project->Properties.at("project.name"), "Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale");
  // The substituted accented value reads back unchanged inside the windows-1252 text.
  EXPECT_EQ(project->Modules, (std::vector<std::string>{"donn\xC3\xA9"
                                                        "es",
                                                        "Fran\xC3\xA7ois M\xC3\xBCller"}));
}

TEST_F(PomParserTest, Utf8PomWithLateAccents) {
  std::string pom = "<project>\n<!--" + std::string(1100, '=') +
                    "-->\n<artifactId>a</artifactId><modules><module>na\xC3\xAFve</module>"
                    "</modules></project>";
  auto project = ParsePomFile("/w/pom.xml", pom, NewResolverProvider(env_, {}));
  ASSERT_TRUE(project.ok()) << project.error().Text();
  EXPECT_EQ(project->Modules, std::vector<std::string>{"na\xC3\xAFve"});
}

TEST_F(PomParserTest, ExpectedParentPath) {
  struct Case {
    std::string Name;
    std::vector<std::string> Relative;
    std::string Want;
  } cases[] = {
      {"no element", {}, "/w/app/pom.xml"},
      {"empty element", {""}, ""},
      {"blank element", {"  \n "}, ""},
      {"sibling directory", {"../parent"}, "/w/app/parent"},
      {"file with dots", {" ./../x/./pom.xml "}, "/w/app/x/pom.xml"},
      {"first of several", {"../a", "../b"}, "/w/app/a"},
      {"empty first of several", {"", "../b"}, "/w/app/mod"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpectedParentPath("/w/app/mod/pom.xml", c.Relative), c.Want) << c.Name;
  }
}

TEST_F(PomParserTest, ExpectedPathNeedsACompleteParent) {
  struct Case {
    std::string Parent;
    std::string Want;
  } cases[] = {
      {"<parent><groupId>g</groupId><artifactId>p</artifactId><version>1</version></parent>",
       "/w/pom.xml"},
      {"<parent><groupId>g</groupId><artifactId>p</artifactId></parent>", ""},
      {"<parent><groupId>g</groupId><artifactId>p</artifactId><version>1</version>"
       "<relativePath/></parent>",
       ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto project = ParsePomFile("/w/m/pom.xml",
                                "<project>" + c.Parent + "<artifactId>a</artifactId></project>",
                                NewResolverProvider(env_, {}));
    ASSERT_TRUE(project.ok()) << project.error().Text();
    EXPECT_EQ(project->ParentPomInfo.ExpectedPath, c.Want) << c.Parent;
  }
}

TEST_F(PomParserTest, ParentPropertiesAndUserProperties) {
  const std::string pom = R"(<project>
  <parent><groupId>g</groupId><artifactId>p</artifactId><version>1</version></parent>
  <artifactId>a</artifactId>
  <version>${own}-${fromParent}-${fromD}</version>
  <properties><own>o</own><shared>child</shared><fromD>pom</fromD></properties>
  <dependencies><dependency><groupId>x</groupId><artifactId>y</artifactId><version>${own}</version></dependency></dependencies>
</project>)";
  ResolverProvider provider = NewResolverProvider(env_, {{"fromD", "d"}});
  provider.SetParentProperties({{"fromParent", "pp"}, {"shared", "parent"}, {"chain", "${own}"}});
  auto project = ParsePomFile("/w/pom.xml", pom, provider);
  ASSERT_TRUE(project.ok()) << project.error().Text();
  EXPECT_EQ(project->Coordinates.Version, "o-pp-d");
  EXPECT_EQ(project->Properties.at("shared"), "child");
  EXPECT_EQ(project->Properties.at("fromParent"), "pp");
  EXPECT_EQ(project->Properties.at("fromD"), "d");
  // Parent values are final: they are not resolved again against the child.
  EXPECT_EQ(project->Properties.at("chain"), "${own}");
  EXPECT_EQ(project->Dependencies[0].Version, "${own}");
}

TEST_F(PomParserTest, SubstitutionThatBreaksTheXmlFallsBack) {
  // The user's property name holds markup, so its substitution cuts through the elements.
  const std::string pom =
      "<project><groupId>g</groupId><artifactId>${a}</artifactId>"
      "<version>${v</version><name>}</name></project>";
  ResolverProvider provider = NewResolverProvider(env_, {{"a", "art"}, {"v</version><name>", "1"}});
  LogCapture logs;
  auto project = ParsePomFile("/w/pom.xml", pom, provider);
  std::string out = logs.Finish();
  ASSERT_TRUE(project.ok()) << project.error().Text();
  EXPECT_NE(out.find("Parsing file with resolved properties failed. Using original file without "
                     "resolved properties."),
            std::string::npos);
  EXPECT_EQ(project->Coordinates.ArtifactId, "${a}");
  EXPECT_EQ(project->Coordinates.Version, "${v");
}

TEST_F(PomParserTest, SubstitutedPomKeepsTheRawDependencyLists) {
  const std::string pom =
      "<project><groupId>g</groupId><artifactId>a-${v}</artifactId><version>${v}</version>"
      "<properties><v>1.5</v></properties>"
      "<dependencies><dependency><groupId>d</groupId><artifactId>e</artifactId>"
      "<version>${v}</version></dependency></dependencies>"
      "<dependencyManagement><dependencies><dependency><groupId>m</groupId>"
      "<artifactId>n</artifactId><version> ${v} </version></dependency></dependencies>"
      "</dependencyManagement>"
      "<profiles><profile><id>p</id><activation><activeByDefault>true</activeByDefault>"
      "</activation><modules><module>${v}</module></modules><dependencies><dependency>"
      "<groupId>q</groupId><artifactId>r</artifactId><version>${v}</version></dependency>"
      "</dependencies></profile></profiles></project>";
  auto project = ParsePomFile("/w/pom.xml", pom, NewResolverProvider(env_, {}));
  ASSERT_TRUE(project.ok()) << project.error().Text();
  EXPECT_EQ(project->Coordinates.ArtifactId, "a-1.5");
  EXPECT_EQ(project->Coordinates.Version, "1.5");
  EXPECT_EQ(project->Modules, std::vector<std::string>{"1.5"});
  ASSERT_EQ(project->Dependencies.size(), 2u);
  EXPECT_EQ(project->Dependencies[0].Version, "${v}");
  EXPECT_EQ(project->Dependencies[1].GroupId, "q");
  EXPECT_EQ(project->Dependencies[1].Version, "${v}");
  ASSERT_EQ(project->DependencyManagement.size(), 1u);
  EXPECT_EQ(project->DependencyManagement[0].Version, "${v}");

  // The outline is the full model without its dependency lists.
  PomXml full;
  PomXml outline;
  ASSERT_TRUE(DecodePomXml(pom, &full).ok());
  ASSERT_TRUE(DecodePomXmlOutline(pom, &outline).ok());
  EXPECT_EQ(full.Dependencies.size(), 1u);
  EXPECT_TRUE(outline.Dependencies.empty());
  EXPECT_TRUE(outline.DependencyManagement.empty());
  ASSERT_EQ(outline.Profiles.size(), 1u);
  EXPECT_TRUE(outline.Profiles[0].Dependencies.empty());
  EXPECT_EQ(outline.Profiles[0].Modules, full.Profiles[0].Modules);
  EXPECT_EQ(outline.ArtifactId, full.ArtifactId);
  EXPECT_EQ(outline.Version, full.Version);
}

TEST_F(PomParserTest, OneParseGivesBothFailures) {
  const DecodedPom decoded = DecodePom("/w/pom.xml", "<project><properties></project>");
  ASSERT_FALSE(decoded.PropertyMaps.ok());
  EXPECT_EQ(decoded.PropertyMaps.error().Text(),
            "ParsePomProperties: Pom file properties couldn't be parsed: XML syntax error on line "
            "1: mismatched tag");
  ASSERT_FALSE(decoded.Raw.ok());
  EXPECT_EQ(decoded.Raw.error().Text(), "XML syntax error on line 1: mismatched tag");
}

TEST_F(PomParserTest, Failures) {
  auto broken =
      ParsePomFile("/w/pom.xml", "<project><artifactId>a</project>", NewResolverProvider(env_, {}));
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(
      broken.error().Text(),
      "ParsePomFile: Pom file couldn't be parsed: XML syntax error on line 1: mismatched tag");
}

// A POM whose property p1 doubles p2, p2 doubles p3 and so on down to p<levels> = base; its
// description names ${p1} `uses` times.
std::string DoublingPom(int levels, const std::string& base, int uses) {
  std::string pom = "<project><artifactId>a</artifactId><description>";
  for (int i = 0; i < uses; ++i) pom += "${p1}";
  pom += "</description><properties>";
  for (int i = 1; i < levels; ++i) {
    pom += Sprintf("<p%d>${p%d}${p%d}</p%d>", i, i + 1, i + 1, i);
  }
  pom += Sprintf("<p%d>%s</p%d></properties></project>", levels, base, levels);
  return pom;
}

TEST_F(PomParserTest, ExpandedValuesAreBounded) {
  struct Case {
    int Levels;
    std::string Base;
    int Uses;
    std::string Want;  // empty: parses
  } cases[] = {
      // p1 is exactly 1 MiB.
      {21, "x", 0, ""},
      {21, "xx", 0,
       "ParsePomFile: properties of \"/w/pom.xml\" could not be expanded: the value of property "
       "\"p1\" expands to more than 1048576 bytes"},
      // 2^40 bytes if nothing stopped it.
      {40, "x", 0,
       "ParsePomFile: properties of \"/w/pom.xml\" could not be expanded: the value of property "
       "\"p19\" expands to more than 1048576 bytes"},
      // The substituted document (the properties section itself grows by 2 MiB): 63 MiB and a
      // little, then 64 MiB and a little.
      {21, "x", 61, ""},
      {21, "x", 62,
       "ParsePomFile: properties of \"/w/pom.xml\" could not be expanded: the file expands to "
       "more than 67108864 bytes"},
  };
  for (const Case& c : cases) {
    auto project = ParsePomFile("/w/pom.xml", DoublingPom(c.Levels, c.Base, c.Uses),
                                NewResolverProvider(env_, {}));
    if (c.Want.empty()) {
      ASSERT_TRUE(project.ok()) << c.Levels << ": " << project.error().Text();
      EXPECT_EQ(project->Properties.at("p1").size(), size_t{1} << 20);
    } else {
      ASSERT_FALSE(project.ok()) << c.Levels;
      EXPECT_EQ(project.error().Text(), c.Want);
    }
  }
}

TEST_F(PomParserTest, ExpandedValuesAreBoundedInAll) {
  // p1 doubles to 1 MiB (the chain below it holds another MiB less a byte, the computed
  // properties a little more); each q takes a copy of it until the values would pass 64 MiB in
  // all. In a POM the substituted document usually stops first; the properties a reading
  // resolves beyond those of the document are bounded here.
  PropertyMap own;
  for (int i = 1; i < 21; ++i) own[Sprintf("p%d", i)] = Sprintf("${p%d}${p%d}", i + 1, i + 1);
  own["p21"] = "x";
  for (int i = 0; i < 100; ++i) own[Sprintf("q%d", i)] = "${p1}";
  Resolver resolver = NewResolverProvider(env_, {}).NewResolver(own, {});
  int copies = 0;
  while (copies < 100 && resolver.Resolve(Sprintf("q%d", copies)).has_value()) ++copies;
  EXPECT_EQ(copies, 61);
  ASSERT_FALSE(resolver.Failure.ok());
  EXPECT_EQ(resolver.Failure.error().Text(),
            "the property values expand to more than 67108864 bytes in all");
  EXPECT_LE(resolver.ResolvedBytes, size_t{64} << 20);
}

TEST_F(PomParserTest, ParsePomCoordinates) {
  auto c = ParsePomCoordinates(
      "<project><parent><groupId> g </groupId><artifactId>p</artifactId><version> 3 </version>"
      "</parent><artifactId> a </artifactId></project>");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->GroupId, "g");
  EXPECT_EQ(c->Version, "3");
  EXPECT_EQ(c->ArtifactId, "a");
  EXPECT_EQ(c->ParentArtifactId, "p");
  auto broken = ParsePomCoordinates("<project>");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().Text(), "XML syntax error on line 1: no element found");
}

TEST_F(PomParserTest, Metadata) {
  struct Case {
    std::string Versioning;
    std::string Latest;
  } cases[] = {
      {"<release>2.0</release><latest>2.1</latest><versions><version>1.0</version>"
       "<version>2.1</version></versions>",
       "2.0"},
      {"<latest>2.1</latest><versions><version>1.0</version></versions>", "2.1"},
      {"<versions><version>1.0</version><version>0.9</version></versions>", "0.9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto m = ParseMetadataXml(
        "<metadata><groupId>g</groupId><artifactId>a</artifactId>"
        "<versioning>" +
        c.Versioning + "</versioning></metadata>");
    ASSERT_TRUE(m.ok()) << m.error().Text();
    EXPECT_EQ(GetLatestAvailableVersion(*m), c.Latest) << c.Versioning;
  }

  auto snapshot = ParseMetadataXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<metadata modelVersion="1.1.0">
  <groupId>org.example</groupId>
  <artifactId>lib</artifactId>
  <version>1.0-SNAPSHOT</version>
  <versioning>
    <snapshot><timestamp>20240101.120000</timestamp><buildNumber>7</buildNumber><localCopy>false</localCopy></snapshot>
    <lastUpdated>20240101120000</lastUpdated>
    <snapshotVersions>
      <snapshotVersion><extension>jar</extension><value>1.0-20240101.120000-7</value><updated>20240101120000</updated></snapshotVersion>
      <snapshotVersion><classifier>sources</classifier><extension>jar</extension><value>1.0-20240101.120000-7</value></snapshotVersion>
    </snapshotVersions>
  </versioning>
</metadata>)");
  ASSERT_TRUE(snapshot.ok()) << snapshot.error().Text();
  EXPECT_EQ(snapshot->Versioning.Snapshot.BuildNumber, 7);
  EXPECT_EQ(snapshot->Versioning.Snapshot.Timestamp, "20240101.120000");
  ASSERT_EQ(snapshot->Versioning.SnapshotVersions.size(), 2u);
  EXPECT_EQ(snapshot->Versioning.SnapshotVersions[1].Classifier, "sources");
  EXPECT_EQ(snapshot->Versioning.LastUpdated, "20240101120000");

  auto bad_number = ParseMetadataXml(
      "<metadata><versioning><snapshot><buildNumber>seven</buildNumber></snapshot></versioning>"
      "</metadata>");
  ASSERT_FALSE(bad_number.ok());
  EXPECT_EQ(bad_number.error().Text(),
            "ParseMetadataXml: failed to parse content: XML value error on line 1: element "
            "\"buildNumber\": \"seven\" is not an integer");

  LogCapture logs;
  auto incomplete = ParseMetadataXml("<metadata><artifactId>a</artifactId></metadata>");
  std::string out = logs.Finish();
  ASSERT_TRUE(incomplete.ok());
  EXPECT_NE(out.find("Parsed metadata but found incomplete base coordinates: gid: , aid: a \n"),
            std::string::npos);
}

}  // namespace
}  // namespace tw::maven
