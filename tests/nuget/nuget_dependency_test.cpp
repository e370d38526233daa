#include "nuget/nuget_dependency.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::nuget {
namespace {

TEST(NewNugetDependencyTest, RangeParsedFromTheVersionText) {
  struct Case {
    std::string Name, Version;
    std::string Want;  // the ranges, or "error: " and the message
  } cases[] = {
      {"Newtonsoft.Json", "13.0.1", "[13.0.1,)"},
      {"Serilog", "[1.0,2.0)", "[1.0.0, 2.0.0)"},
      {"NoVersion", "", ""},
      {"Bad", "not-a-version", "error: Invalid format for version string: \"not-a-version\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto got = NewNugetDependency(c.Name, c.Version, {"parent-a", "parent-b"});
    if (!got.ok()) {
      EXPECT_EQ("error: " + got.error().Text(), c.Want);
      continue;
    }
    std::string ranges;
    for (const auto& r : got->VersionRanges) ranges += r->String();
    EXPECT_EQ(ranges, c.Want);
    EXPECT_EQ(got->Name, c.Name);
    EXPECT_EQ(got->Version, c.Version);
    EXPECT_EQ(got->IncludedBy, (std::vector<std::string>{"parent-a", "parent-b"}));
    EXPECT_FALSE(got->IsProjectRef);
    EXPECT_FALSE(got->Present);
    EXPECT_TRUE(got->Filenames.empty());
  }
}

TEST(NugetDependencyTest, UniqueIDAndParents) {
  auto package = NewNugetDependency("Newtonsoft.Json", "[13.0.1]", {});
  ASSERT_TRUE(package.ok());
  // The identifier of "package\nnewtonsoft.json\n[13.0.1]".
  EXPECT_EQ(package->UniqueID(), "a9b8c77f-1272-8d47-c5f0-c866b0916ab7");
  package->ActualVersion = "13.0.1";
  EXPECT_EQ(package->UniqueID(), "c6e89fe3-2e52-0ca3-1ddd-0da254fb69a1");

  auto project = NewNugetProjectRefDependency("/src/lib/lib.csproj", "/src/lib", "/src", "R", {});
  ASSERT_TRUE(project.ok()) << project.error().Text();
  EXPECT_EQ(project->UniqueID(), "4172a16d-3d68-3e6b-cf2a-686838e22b05");
  EXPECT_EQ(project->UniqueID(), ProjectFileUniqueID("/src/lib/lib.csproj"));

  project->AddParent("root");
  project->AddParent("root");
  EXPECT_EQ(project->IncludedBy, (std::vector<std::string>{"root", "root"}));

  EXPECT_TRUE(NewNugetDependency("Microsoft.NETCore.App.Ref", "", {})->IsFrameworkDep());
  EXPECT_FALSE(package->IsFrameworkDep());
}

TEST(ProjectRefAssemblyForTest, Table) {
  struct Case {
    std::string File, Dir, Root, Assemblies, Want;
  } cases[] = {
      {"/src/lib/lib.csproj", "/src/lib", "/src", "R", "R/lib/lib.dll"},
      {"/src/lib/lib.csproj", "/src/lib", "/src", "", "lib/lib.dll"},
      {"/src/a/b/Deep.Name.csproj", "/src/a/b", "/src", "/refs", "/refs/a/b/Deep.Name.dll"},
      {"/src/app.csproj", "/src", "/src", "/refs", "/refs/app.dll"},
      {"/other/x.vbproj", "/other", "/src/tree", "/refs", "/other/x.dll"},
      {"/src/lib/lib.csproj", "/src/lib", "src",
       "error: projectRefAssemblyFor: error getting relative project dir path: Rel: can't make "
       "/src/lib relative to src",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    auto got = ProjectRefAssemblyFor(c.File, c.Dir, c.Root, c.Assemblies);
    if (c.Want.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ("error: " + got.error().Text(), c.Assemblies);
      auto dep = NewNugetProjectRefDependency(c.File, c.Dir, c.Root, "R", {});
      ASSERT_FALSE(dep.ok());
      EXPECT_EQ(dep.error().Text(),
                "newNugetProjectRefDependency: error getting project reference assembly "
                "filename: " +
                    got.error().Text());
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.Want);
  }
  auto dep = NewNugetProjectRefDependency("/src/lib/lib.csproj", "/src/lib", "/src", "R", {"p"});
  ASSERT_TRUE(dep.ok());
  EXPECT_EQ(dep->Name, "/src/lib/lib.csproj");
  EXPECT_EQ(dep->ProjectFilename, "/src/lib/lib.csproj");
  EXPECT_EQ(dep->Filenames, std::vector<std::string>{"R/lib/lib.dll"});
  EXPECT_EQ(dep->IncludedBy, std::vector<std::string>{"p"});
  EXPECT_TRUE(dep->IsProjectRef);
  EXPECT_TRUE(dep->Version.empty());
  EXPECT_TRUE(dep->VersionRanges.empty());
}

TEST(RelativePathTest, Table) {
  struct Case {
    std::string Base, Target, Want;
  } cases[] = {
      {"/src", "/src/lib", "lib"},
      {"/src", "/src", "."},
      {"/src/", "/src/./lib/", "lib"},
      {"/src/a", "/src/b/c", "../b/c"},
      {"/src/a/b", "/src", "../.."},
      {"/", "/x", "x"},
      {"a", "a/b", "b"},
      {"a", "b", "../b"},
      {".", "b", "b"},
      {"..", "b", "error: Rel: can't make b relative to .."},
      {"/src", "src", "error: Rel: can't make src relative to /src"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Base + " -> " + c.Target);
    auto got = RelativePath(c.Base, c.Target);
    EXPECT_EQ(got.ok() ? *got : "error: " + got.error().Text(), c.Want);
  }
}

TEST(AssemblyFilterFuncTest, Table) {
  struct Case {
    std::string Package, Framework, Dir, File;
    bool Want;
  } cases[] = {
      {"microsoft.netframework.referenceassemblies.net472", "net472", "/p/build", "System.dll",
       true},
      {"microsoft.netframework.referenceassemblies.net472", "net472", "/p/build",
       "System.Numerics.dll", true},
      {"microsoft.netframework.referenceassemblies.net472", "net472", "/p/build",
       "System.IO.Compression.FileSystem.dll", true},
      {"microsoft.netframework.referenceassemblies.net472", "net472", "/p/build/Facades",
       "System.Runtime.dll", true},
      {"microsoft.netframework.referenceassemblies.net472", "net472", "/p/build/Facades/",
       "netstandard.xml", true},
      {"microsoft.netframework.referenceassemblies.net472", "net472", "/p/build", "System.Web.dll",
       false},
      {"microsoft.netframework.referenceassemblies.net472", "net472", "/p/build", "system.dll",
       false},  // exact case
      {"microsoft.netframework.referenceassemblies.net35", "net35", "/p", "System.Core.dll", true},
      {"microsoft.netframework.referenceassemblies.net35", "net35", "/p", "System.Numerics.dll",
       false},
      {"microsoft.netframework.referenceassemblies.net40", "net40", "/p", "System.Numerics.dll",
       true},
      {"microsoft.netframework.referenceassemblies.net40", "net40", "/p",
       "System.IO.Compression.FileSystem.dll", false},
      {"microsoft.netframework.referenceassemblies.net20", "net20", "/p", "System.Core.dll", false},
      {"microsoft.netframework.referenceassemblies.net20", "net20", "/p", "mscorlib.dll", true},
      // Other names, frameworks or letter cases: every ".dll" file.
      {"Microsoft.NETFramework.ReferenceAssemblies.net472", "net472", "/p", "System.Web.dll", true},
      {"microsoft.netframework.referenceassemblies.net472", "net4.7.2", "/p", "Any.dll", true},
      {"newtonsoft.json", "netstandard2.0", "/p/lib", "Newtonsoft.Json.dll", true},
      {"newtonsoft.json", "netstandard2.0", "/p/lib", "Newtonsoft.Json.xml", false},
      {"newtonsoft.json", "netstandard2.0", "/p/lib", "Upper.DLL", false},
      {"newtonsoft.json", "netstandard2.0", "/p/Facades", "x.pdb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Package + " " + c.Framework + " " + c.Dir + " " + c.File);
    NugetDependency dep;
    dep.Name = c.Package;
    EXPECT_EQ(dep.AssemblyFilterFunc(c.Framework)(c.Dir, c.File), c.Want);
  }
}

}  // namespace
}  // namespace tw::nuget
