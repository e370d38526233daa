#include "nuget/package_resolution.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "nuget/msbuild_resolution.h"
#include "nuget/msbuild_resolution_internal.h"
#include "nuget/package_resolution_internal.h"
#include "nuget/package_source.h"
#include "nuget_test_util.h"
#include "support/temp_dir.h"
#include "util/strings.h"

namespace tw::nuget {
namespace {

using testing::V;
using tw::testing::TempDir;

// A source whose packages live in <root>/<lower id>/<version>/, listing the versions it is
// given and counting how often it is asked.
class FolderSource : public NugetPackagesSource {
 public:
  FolderSource(std::string root, std::map<std::string, std::vector<std::string>> versions)
      : root_(std::move(root)), versions_(std::move(versions)) {}

  Result<std::vector<PkgVersionPtr>> GetAvailableVersions(const std::string& id) override {
    ++Asked;
    auto it = versions_.find(AsciiLower(id));
    if (it == versions_.end()) return ErrNotExist();
    std::vector<PkgVersionPtr> out;
    for (const auto& text : it->second) out.push_back(V(text));
    SortVersions(out);
    return out;
  }
  Result<std::string> GetDependencyDir(const std::string& id,
                                       const PkgVersionPtr& version) override {
    return root_ + "/" + AsciiLower(id) + "/" + version->SourceStr;
  }
  bool IsLocal() const override { return true; }
  std::string String() const override { return root_; }

  int Asked = 0;

 private:
  std::string root_;
  std::map<std::string, std::vector<std::string>> versions_;
};

NugetDependency Dependency(const std::string& name, const std::vector<std::string>& ranges) {
  auto dep = NewNugetDependency(name, ranges.empty() ? "" : ranges[0], {});
  EXPECT_TRUE(dep.ok());
  for (size_t i = 1; i < ranges.size(); ++i) {
    dep->VersionRanges.push_back(*NewVersionRange(ranges[i]));
  }
  return *dep;
}

FrameworkPtr Tfm(const std::string& tfm) { return *NewFramework(tfm); }

struct VersionCase {
  std::string Name;
  std::vector<std::string> Ranges;
  std::vector<std::string> First;   // versions of the first source
  std::vector<std::string> Second;  // versions of the second source
  std::string Chosen;
  int SecondAsked;
};

TEST(ResolveNugetDepTest, ChoosesAcrossSources) {
  const std::vector<VersionCase> cases = {
      // Not optimal at the first source; the lower, optimal one of the second wins.
      {"lowest", {"[1.0, 2.0)"}, {"1.2.0"}, {"1.0.0", "1.5.0"}, "1.0.0", 1},
      // An optimal version ends the search.
      {"optimum", {"1.0"}, {"1.0.0"}, {"1.1.0"}, "1.0.0", 0},
      // A numerically floating minimum takes the highest across sources.
      {"floating", {"1.*"}, {"1.3.0"}, {"1.4.0"}, "1.4.0", 1},
      // Two parents' ranges: only versions both accept.
      {"two ranges", {"[1.0, 3.0)", "[2.0, 4.0)"}, {"1.5.0", "2.5.0", "3.5.0"}, {}, "2.5.0", 1},
      // No range: every version is acceptable, the lowest wins.
      {"no range", {}, {"2.0.0"}, {"0.5.0", "3.0.0"}, "0.5.0", 1},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir("tw-resolve-");
    std::map<std::string, std::vector<std::string>> first = {{"foo", c.First}};
    std::map<std::string, std::vector<std::string>> second = {{"foo", c.Second}};
    for (const auto& v : c.First) dir.MakeDir("a/foo/" + v);
    for (const auto& v : c.Second) dir.MakeDir("b/foo/" + v);
    auto a = std::make_shared<FolderSource>(dir.Sub("a"), first);
    auto b = std::make_shared<FolderSource>(dir.Sub("b"), second);
    NugetDependency dep = Dependency("Foo", c.Ranges);
    auto result = ResolveNugetDep({a, b}, Tfm("net6.0"), dep);
    ASSERT_TRUE(result.ok()) << result.error().Text();
    EXPECT_EQ(String(result->Version), c.Chosen);
    EXPECT_EQ(b->Asked, c.SecondAsked);
    EXPECT_EQ(result->NuspecFilename.substr(result->NuspecFilename.rfind('/')), "/foo.nuspec");
  }
}

TEST(ResolveNugetDepTest, NoAcceptableVersionIsPlainNotFound) {
  TempDir dir("tw-resolve-");
  auto a = std::make_shared<FolderSource>(
      dir.Sub("a"), std::map<std::string, std::vector<std::string>>{{"foo", {"0.9.0", "3.0.0"}}});
  auto b = std::make_shared<FolderSource>(dir.Sub("b"),
                                          std::map<std::string, std::vector<std::string>>{});
  NugetDependency dep = Dependency("Foo", {"[1.0, 2.0)"});
  auto result = ResolveNugetDep({a, b}, Tfm("net6.0"), dep);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(IsNotFound(result.error()));
  EXPECT_EQ(result.error().Text(), ErrNotExist().Text());
  EXPECT_EQ(b->Asked, 1);
}

TEST(ResolveNugetDepTest, InfersTheAspNetCoreRange) {
  TempDir dir("tw-resolve-");
  for (const char* v : {"5.0.0", "6.0.3", "7.0.0"}) {
    dir.MakeDir(std::string("a/microsoft.aspnetcore.app/") + v);
  }
  auto a = std::make_shared<FolderSource>(
      dir.Sub("a"), std::map<std::string, std::vector<std::string>>{
                        {"microsoft.aspnetcore.app", {"5.0.0", "6.0.3", "7.0.0"}}});
  NugetDependency dep = Dependency("Microsoft.AspNetCore.App", {});
  auto result = ResolveNugetDep({a}, Tfm("net6.0"), dep);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(String(result->Version), "6.0.3");
  ASSERT_EQ(dep.VersionRanges.size(), 1u);
  EXPECT_EQ(String(dep.VersionRanges[0]), "[6.0.0, 7.0.0)");
}

struct AssemblyCase {
  std::string Name;
  std::string Target;
  std::vector<std::string> Files;     // below the package folder
  std::vector<std::string> Expected;  // below the package folder
};

TEST(ResolveNugetDepTest, MainAssemblyThenFirstFrameworkFolderThatAddsFiles) {
  const std::vector<AssemblyCase> cases = {
      {"nearest folder adds a file",
       "net48",
       {"lib/net45/A.dll", "lib/net45/C.dll", "lib/netstandard2.0/A.dll",
        "lib/netstandard2.0/B.dll"},
       {"lib/net45/A.dll", "lib/net45/C.dll"}},
      {"nearest folder adds nothing new",
       "net48",
       {"lib/net45/A.dll", "lib/netstandard2.0/A.dll", "lib/netstandard2.0/B.dll"},
       {"lib/net45/A.dll", "lib/netstandard2.0/B.dll"}},
      {"reference assembly first",
       "net6.0",
       {"ref/netstandard2.0/A.dll", "lib/netstandard2.0/Extra.dll", "lib/netstandard2.0/x.txt",
        "lib/net8.0/New.dll"},
       {"ref/netstandard2.0/A.dll", "lib/netstandard2.0/Extra.dll"}},
      {"no usable folder", "net45", {"lib/net6.0/A.dll"}, {}},
  };
  for (const AssemblyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir("tw-assemblies-");
    for (const auto& f : c.Files) dir.WriteFile("a/a/1.0.0/" + f, "dll");
    auto a = std::make_shared<FolderSource>(
        dir.Sub("a"), std::map<std::string, std::vector<std::string>>{{"a", {"1.0.0"}}});
    NugetDependency dep = Dependency("A", {"1.0.0"});
    auto result = ResolveNugetDep({a}, Tfm(c.Target), dep);
    ASSERT_TRUE(result.ok()) << result.error().Text();
    std::vector<std::string> expected;
    for (const auto& f : c.Expected) expected.push_back(dir.Sub("a/a/1.0.0/" + f));
    EXPECT_EQ(result->Files, expected);
  }
}

TEST(ResolveNugetDepTest, CandidateFrameworksInPreferenceOrder) {
  TempDir dir("tw-frameworks-");
  for (const char* d : {"lib/net45", "lib/netstandard2.0", "ref/net6.0", "lib/net40"}) {
    dir.MakeDir(d);
  }
  auto frameworks = CandidateFrameworks(dir.path(), Tfm("net48"));
  ASSERT_TRUE(frameworks.ok());
  std::vector<std::string> tfms;
  for (const auto& f : *frameworks) tfms.push_back(f->Tfm);
  EXPECT_EQ(tfms, (std::vector<std::string>{"net48", "net45", "net40", "netstandard2.0"}));
}

TEST(ReadNuspecDependenciesTest, GroupsByCanonicalFramework) {
  TempDir dir("tw-nuspec-");
  const std::string path = dir.WriteFile("a.nuspec", R"xml(<?xml version="1.0"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd"><metadata>
<id>A</id><dependencies>
  <group targetFramework=".NETFramework4.5"><dependency id="Old" version="1.0" /></group>
  <group targetFramework=".NETStandard2.0">
    <dependency id="B" version="[2.0, 3.0)" exclude="Build" />
    <dependency id="NoVersion" />
    <dependency id="Bad" version="not a version" />
  </group>
  <group targetFramework="weird9"><dependency id="W" version="1.0" /></group>
  <group />
</dependencies></metadata></package>)xml");
  auto groups = ReadNuspecDependencies(path, "parent-id");
  ASSERT_TRUE(groups.ok()) << groups.error().Text();
  std::map<std::string, std::vector<std::string>> names;
  for (const auto& [tfm, deps] : *groups) {
    names[tfm];
    for (const auto& d : deps) {
      names[tfm].push_back(d.Name + " " + d.Version);
      EXPECT_EQ(d.IncludedBy, std::vector<std::string>{"parent-id"});
    }
  }
  EXPECT_EQ(names,
            (std::map<std::string, std::vector<std::string>>{{"", {}},
                                                             {"net45", {"Old 1.0"}},
                                                             {"netstandard2.0", {"B [2.0, 3.0)"}},
                                                             {"weird9", {"W 1.0"}}}));
}

TEST(ReadNuspecDependenciesTest, MissingManifestHasNoneAndBrokenOneFails) {
  TempDir dir("tw-nuspec-");
  auto missing = ReadNuspecDependencies(dir.Sub("none.nuspec"), "p");
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing->empty());
  const std::string broken = dir.WriteFile("b.nuspec", "<package><metadata></package>");
  auto parsed = ReadNuspecDependencies(broken, "p");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().Text(), "ResolveMSBuildDeps: error parsing nuspec file '" + broken +
                                       "': XML syntax error on line 1: mismatched tag");
}

}  // namespace
}  // namespace tw::nuget
