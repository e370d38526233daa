#include "maven/java_model.h"

#include <gtest/gtest.h>

#include "maven/java_model_internal.h"
#include "maven/pom_xml.h"
#include "util/paths.h"

namespace tw::maven {
namespace {

JavaDependencyPtr Dep(const std::string& g, const std::string& a, const std::string& v,
                      const std::string& type = "", const std::string& classifier = "",
                      const std::string& scope = "") {
  auto d = std::make_shared<JavaDependency>();
  d->Coordinates = std::make_shared<JavaCoordinates>(JavaCoordinates{g, a, v, type});
  d->Classifier = classifier;
  d->Scope = scope;
  return d;
}

TEST(JavaCoordinatesTest, TextForms) {
  EXPECT_EQ((JavaCoordinates{"g", "a", "1", "pom"}).String(), "g:a:pom:1");
  EXPECT_EQ((JavaCoordinates{"g", "a", "1", ""}).String(), "g:a:jar:1");
  EXPECT_EQ((JavaCoordinates{"g", "a", "1", ""}).ConflictId(), "g:a");
  JavaCoordinates c{"g", "a", "1", ""};
  EXPECT_TRUE(HasConflictId(&c));
  EXPECT_FALSE(HasConflictId(nullptr));
  JavaCoordinates no_group{"", "a", "1", ""};
  EXPECT_FALSE(HasConflictId(&no_group));
  EXPECT_TRUE(EqualConflictId(c, JavaCoordinates{"g", "a", "2", "pom"}));
  EXPECT_FALSE(EqualConflictId(c, JavaCoordinates{"G", "a", "1", ""}));
}

TEST(JavaDependencyTest, StringAndUuid) {
  struct Case {
    JavaDependencyPtr Dep;
    std::string Want;
  } cases[] = {
      {Dep("g", "a", "1.0", "", "tests", "test"), "g:a:jar:tests:1.0:test"},
      {Dep("g", "a", "1.0", "war"), "g:a:war:1.0"},
      {Dep("g", "a", "1.0", "zip", "", "compile"), "g:a:zip:1.0:compile"},
      {std::make_shared<JavaDependency>(), "::jar:"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Dep->String(), c.Want);

  auto shaded = Dep("g", "a", "1.0", "", "", "compile");
  shaded->ShadedBy = "u-1";
  EXPECT_EQ(shaded->String(), "g:a:jar:1.0:compile-shadedBy:u-1");

  // The identifier is the MD5 of the text form.
  auto plain = Dep("g", "a", "1.0", "", "", "compile");
  EXPECT_EQ(plain->Uuid().size(), 36u);
  EXPECT_EQ(plain->Uuid(), Dep("g", "a", "1.0", "", "", "compile")->Uuid());
  EXPECT_NE(plain->Uuid(), Dep("g", "a", "1.0", "", "", "test")->Uuid());
  EXPECT_NE(plain->Uuid(), shaded->Uuid());
  EXPECT_EQ(Dep("x", "y", "z")->Uuid(), StringToUniqueID(std::string_view("x:y:jar:z")));
}

TEST(ArtifactTypeTest, Registry) {
  EXPECT_EQ(MavenArtifactTypeRegistry().size(), 12u);
  ArtifactType jar = LookupArtifactType("");
  EXPECT_EQ(jar.Id, "jar");
  EXPECT_TRUE(jar.OnClasspath);
  ArtifactType client = LookupArtifactType("ejb-client");
  EXPECT_EQ(client.Extension, "jar");
  EXPECT_EQ(client.Classifier, "client");
  EXPECT_TRUE(LookupArtifactType("war").IncludesDependencies);
  EXPECT_FALSE(LookupArtifactType("java-source").OnClasspath);
  ArtifactType zip = LookupArtifactType("zip");
  EXPECT_EQ(zip.Id, "zip");
  EXPECT_EQ(zip.Extension, "zip");
  EXPECT_EQ(zip.Classifier, "");
  EXPECT_FALSE(zip.IncludesDependencies || zip.OnClasspath);
}

TEST(LayoutPathTest, PrimaryArtifact) {
  struct Case {
    JavaDependencyPtr Dep;
    std::string Want;  // path, or "error: <text>"
  } cases[] = {
      {Dep("org.example", "lib", "1.2", "test-jar"), "org/example/lib/1.2/lib-1.2-tests.jar"},
      {Dep("org.example", "lib", "1.2", "pom"), "org/example/lib/1.2/lib-1.2.pom"},
      {Dep("g", "a", "1", "ejb-client"), "g/a/1/a-1-client.jar"},
      {Dep("g", "a", "1", "ejb-client", "x"), "g/a/1/a-1-x.jar"},
      {Dep("g", "a", "1", "zip"), "g/a/1/a-1.zip"},
      {Dep("org..example", "a", "1"), "org/example/a/1/a-1.jar"},
      {Dep("g", "my lib", "1-SNAPSHOT"), "g/my%20lib/1-SNAPSHOT/my%20lib-1-SNAPSHOT.jar"},
      {Dep("g", "a/b;c,d?e", "1"), "g/a%2Fb%3Bc%2Cd%3Fe/1/a%2Fb%3Bc%2Cd%3Fe-1.jar"},
      {Dep("g", "a$&+:=@~_", "1"), "g/a$&+:=@~_/1/a$&+:=@~_-1.jar"},
      {Dep("g", "caf\xC3\xA9", "1"), "g/caf%C3%A9/1/caf%C3%A9-1.jar"},
      {Dep("", "a", "1"), "error: group id is empty"},
      {Dep("g", "", "1"), "error: artifact id is empty"},
      {Dep("g", "a", ""), "error: version is empty"},
      {Dep("", "", ""), "error: group id is empty"},
      {std::make_shared<JavaDependency>(), "error: group id is empty"},
      {Dep("g", "..", "1"), "error: path segment \"..\" is not allowed in a repository path"},
      {Dep("g", "a", "."), "error: path segment \".\" is not allowed in a repository path"},
      {Dep("g", "a", ".."), "error: path segment \"..\" is not allowed in a repository path"},
  };
  for (const Case& c : cases) {
    auto path = TransformDependencyToPrimaryArtifactPath(*c.Dep);
    std::string got = path.ok() ? *path : "error: " + path.error().Text();
    EXPECT_EQ(got, c.Want) << c.Dep->String();
  }
}

TEST(LayoutPathTest, Metadata) {
  struct Case {
    JavaCoordinates C;
    std::string Remote;
    std::string LocalCentral;
  } cases[] = {
      {{"org.example", "lib", "", ""},
       "org/example/lib/maven-metadata.xml",
       "org/example/lib/maven-metadata-central.xml"},
      {{"g", "a b", "9", ""}, "g/a%20b/maven-metadata.xml", "g/a%20b/maven-metadata-central.xml"},
      {{"", "a", "", ""}, "error: group id is empty", "error: group id is empty"},
      {{"g", "", "", ""}, "error: artifact id is empty", "error: artifact id is empty"},
      {{"g", "..", "", ""},
       "error: path segment \"..\" is not allowed in a repository path",
       "error: path segment \"..\" is not allowed in a repository path"},
  };
  for (const Case& c : cases) {
    auto remote = TransformDependencyToRemoteMetadataPath(c.C);
    EXPECT_EQ(remote.ok() ? *remote : "error: " + remote.error().Text(), c.Remote);
    auto local = TransformDependencyToLocalMetadataPath(c.C, "central");
    EXPECT_EQ(local.ok() ? *local : "error: " + local.error().Text(), c.LocalCentral);
  }
  auto local = TransformDependencyToLocalMetadataPath({"g", "a", "", ""}, "local");
  EXPECT_EQ(*local, "g/a/maven-metadata-local.xml");
  // A repository id that would leave the directory is encoded into the file name.
  auto odd = TransformDependencyToLocalMetadataPath({"g", "a", "", ""}, "../x");
  EXPECT_EQ(*odd, "g/a/maven-metadata-..%2Fx.xml");
}

TEST(CloneTest, CloneDependencyIsDeep) {
  auto d = Dep("g", "a", "1", "", "c", "test");
  d->IncludedBy = {"DIRECT"};
  d->Exclusions = {std::make_shared<JavaDependencyExclusion>(JavaDependencyExclusion{"x", "y"}),
                   nullptr};
  d->ResolvedPath = "/r";
  auto copy = CloneDependency(d);
  ASSERT_NE(copy, d);
  EXPECT_EQ(copy->String(), d->String());
  EXPECT_EQ(copy->ResolvedPath, "/r");
  ASSERT_EQ(copy->Exclusions.size(), 2u);
  EXPECT_EQ(copy->Exclusions[1], nullptr);
  EXPECT_NE(copy->Exclusions[0], d->Exclusions[0]);
  copy->Coordinates->Version = "2";
  copy->Exclusions[0]->GroupId = "changed";
  copy->IncludedBy.push_back("other");
  EXPECT_EQ(d->Coordinates->Version, "1");
  EXPECT_EQ(d->Exclusions[0]->GroupId, "x");
  EXPECT_EQ(d->IncludedBy.size(), 1u);

  EXPECT_EQ(CloneDependency(nullptr), nullptr);
  auto no_coordinates = std::make_shared<JavaDependency>();
  EXPECT_EQ(CloneDependency(no_coordinates)->Coordinates, nullptr);
  EXPECT_EQ(CloneCoordinates(nullptr), nullptr);
  EXPECT_EQ(CloneRepository(nullptr), nullptr);
  EXPECT_EQ(CloneDependencyExclusion(nullptr), nullptr);
}

TEST(AggregateDependenciesTest, Cases) {
  auto a1 = Dep("g", "a", "1", "", "", "compile");
  auto a1dup = Dep("g", "a", "1", "", "", "compile");
  auto a1test = Dep("g", "a", "1", "", "", "test");
  auto a2 = Dep("g", "a", "2");
  auto b = Dep("g", "b", "1");

  JavaDependencyList same = AggregateDependencies({a1, a1dup}, {});
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[0], a1);
  EXPECT_EQ(same[1], a1dup);

  JavaDependencyList merged = AggregateDependencies({a1, a1dup}, {a1test, a2, b, b});
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[0], a1);
  EXPECT_EQ(merged[1], a1dup);  // duplicates of the dominant list stay
  EXPECT_EQ(merged[2], a2);     // another version is another entry; the test-scoped one went
  EXPECT_EQ(merged[3], b);      // added once
}

TEST(XmlToJavaRepositoryTest, Trims) {
  JavaRepository r = XmlToJavaRepository({" \tid\n", " Name ", "\n https://x/ \n"});
  EXPECT_EQ(r.Id, "id");
  EXPECT_EQ(r.Name, "Name");
  EXPECT_EQ(r.Url, "https://x/");
}
}  // namespace
}  // namespace tw::maven
