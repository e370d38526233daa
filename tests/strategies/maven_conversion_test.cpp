#include "strategies/maven_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strategies/maven_conversion_internal.h"
#include "strategies/maven_strategy.h"
#include "support/environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/json_writer.h"

namespace tw::strategies {
namespace {

// A text as the output file writes it.
std::string JsonText(const std::string& text) {
  std::string out;
  AppendJsonString(out, text, HtmlChars::kEscaped);
  return out;
}

using maven::JavaResolutionResults;
using maven::MavenDependency;
using tw::testing::TempDir;

TEST(CalcModuleNameFromFile, DirectoryAndNameWithoutExtension) {
  struct Case {
    std::string Path;
    std::string Name;
  };
  for (const Case& c : std::vector<Case>{
           {"/src/app/pom.xml", "app/pom"},
           {"/src/lib/build.gradle", "lib/build"},
           {"/src/Web/Web.csproj", "Web/Web"},
           {"/src/x/archive.tar.gz", "x/archive.tar"},
           {"/src/tools/Makefile", "tools/Makefile"},
           {"pom.xml", "pom"},
           {"/pom.xml", "/pom"},
       }) {
    EXPECT_EQ(CalcModuleNameFromFile(c.Path), c.Name) << c.Path;
  }
}

MavenDependency Dep(const std::string& id, const std::string& artifact,
                    std::vector<std::string> included_by) {
  MavenDependency d;
  d.Id = id;
  d.Coordinates = {"g", artifact, "1.0", "", ""};
  d.IncludedBy = std::move(included_by);
  d.Scope = "compile";
  return d;
}

TEST(ToOutputModel, ConvertsEveryDependency) {
  TempDir dir;
  std::string module_pom = dir.WriteFile("core/pom.xml", "<project/>");
  std::string jar = dir.WriteFile("cache/lib.jar", "jar");

  JavaResolutionResults results;
  results.RootModuleID = "ROOT";
  MavenDependency core = Dep("id-core", "core", {"ROOT"});
  core.IsModuleRef = true;
  core.ModuleFilename = module_pom;
  MavenDependency lib = Dep("id-lib", "lib", {"id-core"});
  lib.Coordinates.ArtifactType = "test-jar";
  lib.Coordinates.Classifier = "tests";
  lib.Scope = "test";
  lib.ArtifactPath = jar;
  MavenDependency both = Dep("id-both", "both", {"ROOT", "id-lib", "id-unknown"});
  both.Coordinates.ArtifactType = "zip";
  both.ArtifactPath = jar + "/inside.jar";  // not a directory: the state is unknown
  MavenDependency shaded = Dep("id-shaded", "shaded", {});
  shaded.ShadedBy = "id-lib";
  shaded.ArtifactPath = dir.Sub("cache/gone.jar");
  MavenDependency lost = Dep("id-lost", "lost", {});
  lost.ShadedBy = "id-ghost";
  results.Dependencies = {core, lib, both, shaded, lost};

  ::tw::testing::LogCapture capture;
  ModuleInfo module =
      JavaResultsToModuleInfo("/src/app/pom.xml", "/src", "MAVEN", results, nullptr);
  std::string log = capture.Finish();

  EXPECT_EQ(module.ModuleFile, "/src/app/pom.xml");
  EXPECT_EQ(module.ModuleDir, "/src");
  EXPECT_EQ(module.ModuleName, "app/pom");
  EXPECT_EQ(module.ModuleVersion, "Unknown");
  EXPECT_EQ(module.Strategy, "MAVEN");
  ASSERT_TRUE(module.Dependencies.has_value());
  ASSERT_EQ(module.Dependencies->size(), 2u);
  EXPECT_EQ((*module.Dependencies)[0].Id, "id-core");
  EXPECT_EQ((*module.Dependencies)[0].Description, "g:core:jar:1.0:compile");
  EXPECT_EQ((*module.Dependencies)[1].Id, "id-both");
  // id-lost is reached neither from the module nor through a jar of it: it is left out.
  ASSERT_EQ(module.Components.size(), 4u);
  EXPECT_EQ(module.Components.count("id-lost"), 0u);

  const Dependency& c = module.Components.at("id-core");
  EXPECT_EQ(OutputText(c.InclusionType), "DIRECT");
  EXPECT_TRUE(c.IncludedBy.empty());
  EXPECT_EQ(OutputText(c.DependencySource), "MODULE");
  EXPECT_EQ(OutputText(c.DependencyType), "MAVEN");
  EXPECT_EQ(OutputText(c.Present), "PRESENT");  // no artifact, but the module file exists
  EXPECT_FALSE(c.Artifacts.has_value());
  EXPECT_EQ(c.ModuleFile, module_pom);
  EXPECT_EQ(c.MavenCoordinates->ArtifactType, "jar");

  const Dependency& l = module.Components.at("id-lib");
  EXPECT_EQ(OutputText(l.InclusionType), "TRANSITIVE");
  ASSERT_EQ(l.IncludedBy.size(), 1u);
  EXPECT_EQ(l.IncludedBy[0].Id, "id-core");
  EXPECT_EQ(l.IncludedBy[0].Description, "g:core:jar:1.0:compile");
  EXPECT_EQ(l.Name, "g:lib:test-jar:tests:1.0:test");
  EXPECT_EQ(l.Version, "1.0");
  EXPECT_EQ(l.Scope, "test");
  EXPECT_EQ(OutputText(l.Present), "PRESENT");
  EXPECT_EQ(l.Artifacts, (std::vector<std::string>{jar}));
  EXPECT_EQ(OutputText(l.DependencySource), "EXTERNAL");
  EXPECT_EQ(l.MavenCoordinates->ArtifactType, "jar");
  EXPECT_EQ(l.MavenCoordinates->Classifier, "tests");

  const Dependency& b = module.Components.at("id-both");
  EXPECT_EQ(OutputText(b.InclusionType), "DIRECT");
  ASSERT_EQ(b.IncludedBy.size(), 1u);
  EXPECT_EQ(b.IncludedBy[0].Id, "id-lib");
  EXPECT_EQ(b.MavenCoordinates->ArtifactType, "zip");
  EXPECT_EQ(OutputText(b.Present), "UNKNOWN");

  const Dependency& s = module.Components.at("id-shaded");
  ASSERT_TRUE(s.ShadedBy.has_value());
  EXPECT_EQ(s.ShadedBy->Id, "id-lib");
  EXPECT_EQ(s.ShadedBy->Description, "g:lib:test-jar:tests:1.0:test");
  EXPECT_EQ(OutputText(s.Present), "MISSING");
  EXPECT_EQ(OutputText(s.InclusionType), "TRANSITIVE");

  EXPECT_NE(log.find("[WARN] Transitive dep with id \"id-unknown\" couldn't be identified\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[WARN] Dependency \"g:lost:jar:1.0:compile\" is not reached from the "
                     "module, leaving it out\n"),
            std::string::npos)
      << log;
}

// A module added to the table is written as its records would be: references made once and
// reused, texts that need escaping, includers listed after what they bring in, a shading jar,
// an id met twice (the last one describes it), a component nothing reaches.
TEST(ToOutputModel, TheTableWritesWhatTheRecordsWrite) {
  JavaResolutionResults results;
  results.RootModuleID = "ROOT";
  MavenDependency late = Dep("id-late", "late", {"id-top"});
  MavenDependency top = Dep("id-top", "top<&>\"q\"", {"ROOT"});
  MavenDependency first = Dep("id-a", "a", {"id-top", "id-late"});
  MavenDependency again = Dep("id-a", "a-again", {"id-late"});
  MavenDependency shaded = Dep("id-s", "s", {});
  shaded.ShadedBy = "id-top";
  MavenDependency deep = Dep("id-deep", "deep", {"id-s", "id-a", "id-top"});
  MavenDependency alone = Dep("id-alone", "alone", {"id-nowhere"});
  results.Dependencies = {deep, late, first, top, shaded, again, alone};

  ::tw::testing::LogCapture capture;
  InspectionOutput records{"/src", {}};
  records.Modules["/src/app/pom.xml"] =
      JavaResultsToModuleInfo("/src/app/pom.xml", "/src", "MAVEN", results, nullptr);
  InspectionOutput table{"/src", {}};
  Result<JavaResolutionResults> given = results;
  AddJavaModule(table.Modules, "/src/app/pom.xml", "/src", "MAVEN", given, nullptr);
  capture.Finish();

  const std::string want = SerializeOutput(records);
  EXPECT_EQ(SerializeOutput(table), want);
  EXPECT_EQ(records.Modules.begin()->second.Components.size(), 5u);  // not id-alone
  EXPECT_NE(
      want.find(R"({"Id":"id-top","Description":"g:top\u003c\u0026\u003e\"q\":jar:1.0:compile"})"),
      std::string::npos)
      << want;
}

// The coordinates name the artifact as Maven does: a type with a classifier of its own
// (test-jar: tests) gives it when none is declared; the dependency's text stays as declared.
TEST(ToOutputModel, CoordinatesTakeTheTypesClassifier) {
  struct Case {
    std::string Type, Classifier, Name, Extension, CoordinatesClassifier;
  };
  for (const Case& c : std::vector<Case>{
           {"test-jar", "", "g:lib:test-jar:1.0:compile", "jar", "tests"},
           {"test-jar", "tests", "g:lib:test-jar:tests:1.0:compile", "jar", "tests"},
           {"java-source", "", "g:lib:java-source:1.0:compile", "jar", "sources"},
           {"", "natives", "g:lib:jar:natives:1.0:compile", "jar", "natives"},
           {"zip", "", "g:lib:zip:1.0:compile", "zip", ""},
       }) {
    JavaResolutionResults results;
    results.RootModuleID = "ROOT";
    MavenDependency lib = Dep("id-lib", "lib", {"ROOT"});
    lib.Coordinates.ArtifactType = c.Type;
    lib.Coordinates.Classifier = c.Classifier;
    results.Dependencies = {lib};
    ModuleInfo module = JavaResultsToModuleInfo("/src/pom.xml", "/src", "MAVEN", results, nullptr);
    const Dependency& l = module.Components.at("id-lib");
    EXPECT_EQ(l.Name, c.Name);
    EXPECT_EQ(l.MavenCoordinates->ArtifactType, c.Extension) << c.Name;
    EXPECT_EQ(l.MavenCoordinates->Classifier, c.CoordinatesClassifier) << c.Name;
  }
}

TEST(ToOutputModel, NoDependencies) {
  JavaResolutionResults results;
  results.RootModuleID = "ROOT";
  ModuleInfo module = JavaResultsToModuleInfo("/src/pom.xml", "/src", "GRADLE", results, nullptr);
  EXPECT_FALSE(module.Dependencies.has_value());
  EXPECT_TRUE(module.Components.empty());
  EXPECT_EQ(module.Strategy, "GRADLE");
}

TEST(MavenStrategyBuild, ResolvesEachFileAndKeepsFailuresAsRecordsOfTheirError) {
  TempDir dir;
  const std::string absent = dir.Sub("a/pom.xml");
  const std::string present =
      dir.WriteFile("b/pom.xml",
                    "<project><groupId>t</groupId><artifactId>b</artifactId><version>1</version>"
                    "</project>");
  maven::CachingRepositoryAccessFactory access;
  maven::PomCache poms;
  maven::MavenRunParts maven{access, &poms};
  const RunContext run{tw::testing::SystemEnv(),
                       tw::testing::CurlHttp(),
                       {},
                       net::NewDownloaderConnectionInfo(),
                       nullptr,
                       &maven};
  ::tw::testing::LogCapture capture;
  auto modules = MavenStrategy().BuildModules(
      {dir.path(), {absent, present}, ResolutionType::kSkipBinaryDownloads, run});
  std::string log = capture.Finish();
  ASSERT_TRUE(modules.ok());
  ASSERT_EQ(modules->size(), 2u);
  EXPECT_EQ(modules->at(present).ModuleName, "b/pom");
  EXPECT_EQ(modules->at(present).Error, "");
  const std::string error =
      "ResolveMavenDeps: error building project for target pom.xml: "
      "BuildProject: failed to build project for pom file '" +
      absent + "': Couldn't read content of project file \"" + absent + "\": open " + absent +
      ": No such file or directory";
  // The module that failed stays in the output, naming its file and the error.
  const ModuleInfo& failed = modules->at(absent);
  EXPECT_EQ(failed.ModuleFile, absent);
  EXPECT_EQ(failed.ModuleDir, dir.path());
  EXPECT_EQ(failed.ModuleName, "a/pom");
  EXPECT_EQ(failed.Strategy, "MAVEN");
  EXPECT_EQ(failed.Error, error);
  EXPECT_FALSE(failed.Dependencies.has_value());
  EXPECT_EQ(SerializeOutput(InspectionOutput{"/d", {{absent, failed}}}),
            "{\"Dir\":\"/d\",\"Modules\":{" + JsonText(absent) +
                ":{\"ModuleFile\":" + JsonText(absent) + ",\"ModuleDir\":" + JsonText(dir.path()) +
                ",\"ModuleName\":\"a/pom\",\"Dependencies\":null,\"Components\":{},"
                "\"Strategy\":\"MAVEN\",\"Error\":" +
                JsonText(error) + "}}}\n");
  EXPECT_NE(log.find("[DEBUG] Failed to get dependencies for module file: \"" + absent + "\"\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[WARN] Module file \"" + absent +
                     "\" could not be resolved, the output names its error: " + error + "\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace tw::strategies
