#include <gtest/gtest.h>

#include <string>

#include "strategies/msbuild_strategy.h"
#include "strategies/msbuild_strategy_internal.h"
#include "strategies/output_model.h"

namespace tw::strategies {
namespace {

nuget::MSBuildDependency Dep(const std::string& id, const std::string& name,
                             std::vector<std::string> included_by) {
  nuget::MSBuildDependency d;
  d.Id = id;
  d.Name = name;
  d.Version = "1.0.0";
  d.Present = true;
  d.IncludedBy = std::move(included_by);
  return d;
}

TEST(MSBuildConversionTest, ProjectWithoutDependenciesHasAnEmptyList) {
  nuget::MSBuildResolutionResults results;
  results.RootModuleID = "root";
  ModuleInfo module = MSBuildResultsToModuleInfo("/s/App/App.csproj", results);
  EXPECT_EQ(module.ModuleName, "App/App");
  EXPECT_EQ(module.ModuleDir, "/s/App");
  InspectionOutput output;
  output.Dir = "/s";
  output.Modules["/s/App/App.csproj"] = module;
  EXPECT_EQ(SerializeOutput(output),
            "{\"Dir\":\"/s\",\"Modules\":{\"/s/App/App.csproj\":{\"ModuleFile\":"
            "\"/s/App/App.csproj\",\"ModuleDir\":\"/s/App\",\"ModuleName\":\"App/App\","
            "\"ModuleVersion\":\"Unknown\",\"Dependencies\":[],\"Components\":{},"
            "\"Strategy\":\"MSBUILD\"}}}\n");
}

TEST(MSBuildConversionTest, IncludersBecomeDirectOrTransitiveReferences) {
  nuget::MSBuildResolutionResults results;
  results.RootModuleID = "root";
  results.Dependencies = {Dep("a", "A", {"root"}), Dep("b", "B", {"a", "gone", "root"})};
  nuget::MSBuildDependency project = Dep("p", "/s/Lib/Lib.csproj", {"root"});
  project.IsModuleRef = true;
  project.Present = false;
  project.ModuleFilename = "/s/Lib/Lib.csproj";
  project.Filenames = {"/ref/Lib.dll"};
  results.Dependencies.push_back(project);
  ModuleInfo module = MSBuildResultsToModuleInfo("/s/App/App.csproj", results);
  ASSERT_TRUE(module.Dependencies.has_value());
  ASSERT_EQ(module.Dependencies->size(), 3u);
  EXPECT_EQ((*module.Dependencies)[1].Id, "b");
  EXPECT_EQ((*module.Dependencies)[1].Description, "B");
  const Dependency& b = module.Components.at("b");
  EXPECT_EQ(OutputText(b.InclusionType), "DIRECT");
  ASSERT_EQ(b.IncludedBy.size(), 1u);
  EXPECT_EQ(b.IncludedBy[0].Id, "a");
  EXPECT_EQ(b.IncludedBy[0].Description, "A");
  EXPECT_EQ(OutputText(b.DependencyType), "NUGET");
  EXPECT_EQ(OutputText(b.DependencySource), "EXTERNAL");
  EXPECT_EQ(OutputText(b.Present), "PRESENT");
  EXPECT_FALSE(b.Artifacts.has_value());
  const Dependency& p = module.Components.at("p");
  EXPECT_EQ(OutputText(p.DependencySource), "MODULE");
  EXPECT_EQ(OutputText(p.Present), "MISSING");
  EXPECT_EQ(p.ModuleFile, "/s/Lib/Lib.csproj");
  EXPECT_EQ(p.Artifacts, std::vector<std::string>{"/ref/Lib.dll"});
}

TEST(MSBuildConversionTest, RecordsSharingAnIdentifierAreOneComponent) {
  // The project's "C" and A's dependency "c" are one package to NuGet, with one identifier:
  // the component keeps the first record and gains the later one's includer.
  nuget::MSBuildResolutionResults results;
  results.RootModuleID = "root";
  results.Dependencies = {Dep("a", "A", {"root"}), Dep("c", "C", {"root"}), Dep("c", "c", {"a"})};
  ModuleInfo module = MSBuildResultsToModuleInfo("/s/App/App.csproj", results);
  ASSERT_TRUE(module.Dependencies.has_value());
  ASSERT_EQ(module.Dependencies->size(), 2u);
  EXPECT_EQ((*module.Dependencies)[1].Description, "C");
  const Dependency& c = module.Components.at("c");
  EXPECT_EQ(c.Name, "C");
  EXPECT_EQ(OutputText(c.InclusionType), "DIRECT");
  ASSERT_EQ(c.IncludedBy.size(), 1u);
  EXPECT_EQ(c.IncludedBy[0].Id, "a");
  EXPECT_EQ(c.IncludedBy[0].Description, "A");

  // The other way round: met first through A, then named by the project; each includer once.
  results.Dependencies = {Dep("a", "A", {"root"}), Dep("c", "c", {"a"}),
                          Dep("c", "C", {"a", "root"})};
  module = MSBuildResultsToModuleInfo("/s/App/App.csproj", results);
  const Dependency& later = module.Components.at("c");
  EXPECT_EQ(later.Name, "c");
  EXPECT_EQ(OutputText(later.InclusionType), "DIRECT");
  EXPECT_EQ(later.IncludedBy.size(), 1u);
  EXPECT_EQ(module.Dependencies->size(), 2u);
}

}  // namespace
}  // namespace tw::strategies
