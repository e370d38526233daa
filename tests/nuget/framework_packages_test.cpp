#include "nuget/framework_packages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "nuget/framework_packages_internal.h"

namespace tw::nuget {
namespace {

FrameworkPtr Fw(const std::string& tfm) {
  auto f = NewFramework(tfm);
  EXPECT_TRUE(f.ok()) << tfm;
  return f.ok() ? *f : nullptr;
}

std::string Render(const std::optional<NugetDependency>& dep) {
  if (!dep) return "absent";
  std::string ranges;
  for (const auto& r : dep->VersionRanges) ranges += " " + r->String();
  return dep->Name + " " + dep->Version + ranges;
}

// A package source answering from a fixed table; it records every id it is asked for.
class FakeSource : public NugetPackagesSource {
 public:
  FakeSource(bool local, std::map<std::string, std::vector<std::string>> versions,
             bool broken = false)
      : local_(local), versions_(std::move(versions)), broken_(broken) {}

  Result<std::vector<PkgVersionPtr>> GetAvailableVersions(const std::string& id) override {
    Asked.push_back(id);
    if (broken_) return Error("connection refused");
    auto it = versions_.find(id);
    if (it == versions_.end()) return ErrNotExist();
    std::vector<PkgVersionPtr> out;
    for (const auto& text : it->second) out.push_back(*NewVersion(text));
    return out;
  }
  Result<std::string> GetDependencyDir(const std::string&, const PkgVersionPtr&) override {
    return Error("not used");
  }
  bool IsLocal() const override { return local_; }
  std::string String() const override { return local_ ? "local" : "remote"; }

  std::vector<std::string> Asked;

 private:
  bool local_;
  std::map<std::string, std::vector<std::string>> versions_;
  bool broken_;
};

TEST(FrameworkPackagesTest, ReferencePackagesFromTheTableAndByRule) {
  struct Case {
    std::string Tfm, Dep, Inferred;
  } cases[] = {
      {"net6.0", "microsoft.netcore.app.ref [6.0, 7) [6.0.0, 7.0.0)",
       "microsoft.netcore.app.ref [6.0, 7) [6.0.0, 7.0.0)"},
      {"net6.0-windows", "microsoft.netcore.app.ref [6.0, 7) [6.0.0, 7.0.0)",
       "microsoft.netcore.app.ref [6.0, 7) [6.0.0, 7.0.0)"},
      {"netcoreapp2.1", "microsoft.netcore.app [2.1, 3) [2.1.0, 3.0.0)",
       "microsoft.netcore.app [2.1, 3) [2.1.0, 3.0.0)"},
      {"netstandard2.1", "netstandard.library.ref [2.1, 3) [2.1.0, 3.0.0)",
       "netstandard.library.ref [2.1, 3) [2.1.0, 3.0.0)"},
      {"netstandard2.0", "netstandard.library [2.0, 3) [2.0.0, 3.0.0)",
       "netstandard.library [2.0, 3) [2.0.0, 3.0.0)"},
      {"net472", "microsoft.netframework.referenceassemblies.net472 1.0 [1.0.0,)",
       "microsoft.netframework.referenceassemblies.net472 1.0 [1.0.0,)"},
      // Outside the table: only the rule knows them.
      {"net9.0", "absent", "microsoft.netcore.app.ref [9.0, 10) [9.0.0, 10.0.0)"},
      {"netcoreapp2.5", "absent", "microsoft.netcore.app [2.5, 3) [2.5.0, 3.0.0)"},
      {"netstandard1.3", "absent", "netstandard.library [1.3, 2) [1.3.0, 2.0.0)"},
      {"net35", "absent", "microsoft.netframework.referenceassemblies.net35 1.0 [1.0.0,)"},
      {"netcore45", "absent", "absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tfm);
    FrameworkPtr f = Fw(c.Tfm);
    EXPECT_EQ(Render(Dep(f)), c.Dep);
    EXPECT_EQ(Render(InferDep(f)), c.Inferred);
  }
  EXPECT_EQ(Render(Dep(nullptr)), "absent");
  EXPECT_EQ(Render(InferDep(nullptr)), "absent");

  // Every call makes records of its own.
  auto first = Dep(Fw("net6.0"));
  first->ActualVersion = "6.0.1";
  first->AddParent("someone");
  EXPECT_EQ(Dep(Fw("net6.0"))->ActualVersion, "");
  EXPECT_TRUE(Dep(Fw("net6.0"))->IncludedBy.empty());
}

TEST(FrameworkPackagesTest, WebSdkRecordsAreFreshForEveryProject) {
  EXPECT_EQ(Render(SdkTargetFrameworkDep("Microsoft.NET.Sdk.Web", "net6.0")),
            "microsoft.aspnetcore.app.ref [6.0, 7) [6.0.0, 7.0.0)");
  EXPECT_EQ(Render(SdkTargetFrameworkDep("Microsoft.NET.Sdk.Web", "netcoreapp2.1")),
            "microsoft.aspnetcore.app [2.1, 3) [2.1.0, 3.0.0)");
  EXPECT_EQ(Render(SdkTargetFrameworkDep("Microsoft.NET.Sdk.Web", "net48")), "absent");
  EXPECT_EQ(Render(SdkTargetFrameworkDep("Microsoft.NET.Sdk", "net6.0")), "absent");

  // What resolving the first project writes into its record does not reach the second's.
  auto first = SdkTargetFrameworkDep("Microsoft.NET.Sdk.Web", "net8.0");
  first->ActualVersion = "8.0.1";
  first->Present = true;
  first->Filenames.push_back("/x/a.dll");
  first->AddParent("project-one");
  first->VersionRanges.push_back(*NewVersionRange("[8.0.1]"));
  auto second = SdkTargetFrameworkDep("Microsoft.NET.Sdk.Web", "net8.0");
  EXPECT_EQ(Render(second), "microsoft.aspnetcore.app.ref [8.0, 9) [8.0.0, 9.0.0)");
  EXPECT_EQ(second->ActualVersion, "");
  EXPECT_FALSE(second->Present);
  EXPECT_TRUE(second->Filenames.empty());
  EXPECT_TRUE(second->IncludedBy.empty());
}

TEST(FrameworkPackagesTest, IsAvailable) {
  struct Case {
    std::string Tfm;
    std::vector<std::string> Versions;
    bool Want;
  } cases[] = {
      {"net9.0", {"8.0.0", "9.0.3"}, true}, {"net9.0", {"8.0.0", "9.1.0"}, false},
      {"netstandard2.1", {"2.1.0"}, true},  {"netstandard2.1", {}, false},
      {"net472", {"0.9.0"}, false},         {"net472", {"0.9.0", "1.0.3"}, true},
      {"netcore45", {"4.5.0"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tfm);
    std::vector<PkgVersionPtr> versions;
    for (const auto& v : c.Versions) versions.push_back(*NewVersion(v));
    EXPECT_EQ(IsAvailable(Fw(c.Tfm), versions), c.Want);
  }
  EXPECT_FALSE(IsAvailable(nullptr, {*NewVersion("1.0.0")}));
}

TEST(FrameworkPackagesTest, InferVersionRange) {
  struct Case {
    std::string Name, Tfm, Want;
  } cases[] = {
      {"Microsoft.AspNetCore.App", "net6.0", "[6.0.0, 7.0.0)"},
      {"microsoft.aspnetcore.all", "netcoreapp2.2", "[2.2.0, 3.0.0)"},
      {"Microsoft.AspNetCore.App.Ref", "net8.0-windows", "[8.0.0, 9.0.0)"},
      {"Microsoft.AspNetCore.App", "net48",
       "error: framework.InferVersionRange: cannot infer version for dependency "
       "Microsoft.AspNetCore.App with target framework net48"},
      {"Newtonsoft.Json", "net6.0",
       "error: framework.InferVersionRange: cannot infer version for dependency Newtonsoft.Json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name + " " + c.Tfm);
    NugetDependency dep;
    dep.Name = c.Name;
    auto got = InferVersionRange(Fw(c.Tfm), dep);
    EXPECT_EQ(got.ok() ? (*got)->String() : "error: " + got.error().Text(), c.Want);
  }
}

TEST(FrameworkPackagesTest, SelectTargetFramework) {
  struct Case {
    std::string Name;
    std::vector<std::string> Names;
    std::map<std::string, std::vector<std::string>> Local, Remote;
    bool LocalBroken;
    std::string Want;
    std::vector<std::string> LocalAsked, RemoteAsked;
  } cases[] = {
      {"a known framework needs no source",
       {"netcoreapp3.1", "net48"},
       {},
       {},
       false,
       "netcoreapp3.1",
       {},
       {}},
      {"names that do not build are skipped",
       {"bogus", "net9.0", "net7.0"},
       {},
       {},
       false,
       "net7.0",
       {},
       {}},
      {"an unknown framework a local source has",
       {"net9.0"},
       {{"microsoft.netcore.app.ref", {"9.0.1"}}},
       {},
       false,
       "net9.0",
       {"microsoft.netcore.app.ref"},
       {}},
      {"a listed version of another minor does not count",
       {"net9.0"},
       {{"microsoft.netcore.app.ref", {"8.0.0", "9.1.0"}}},
       {},
       false,
       "error: SelectTargetFramework: no suitable target framework available",
       {"microsoft.netcore.app.ref"},
       {"microsoft.netcore.app.ref"}},
      {"local sources first, for every name",
       {"net9.0", "netstandard2.2"},
       {{"netstandard.library.ref", {"2.2.0"}}},
       {{"microsoft.netcore.app.ref", {"9.0.0"}}},
       false,
       "netstandard2.2",
       {"microsoft.netcore.app.ref", "netstandard.library.ref"},
       {}},
      {"a failing source is passed over",
       {"net9.0"},
       {},
       {{"microsoft.netcore.app.ref", {"9.0.0"}}},
       true,
       "net9.0",
       {"microsoft.netcore.app.ref"},
       {"microsoft.netcore.app.ref"}},
      {"no names",
       {},
       {},
       {},
       false,
       "error: SelectTargetFramework: no target frameworks from which to select",
       {},
       {}},
      {"no name builds",
       {"bogus"},
       {},
       {},
       false,
       "error: SelectTargetFramework: no suitable target framework available",
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto local = std::make_shared<FakeSource>(true, c.Local, c.LocalBroken);
    auto remote = std::make_shared<FakeSource>(false, c.Remote);
    auto got = SelectTargetFramework({remote, local}, c.Names);
    EXPECT_EQ(got.ok() ? String(*got) : "error: " + got.error().Text(), c.Want);
    EXPECT_EQ(local->Asked, c.LocalAsked);
    EXPECT_EQ(remote->Asked, c.RemoteAsked);
  }
}

TEST(FrameworkPackagesTest, SelectAlternateTargetFramework) {
  struct Case {
    std::vector<std::string> Names;
    std::string Want;
  } cases[] = {
      {{"net9.0"}, "net8.0"},
      {{"netcoreapp2.3"}, "netcoreapp3.0"},
      {{"net35"}, "net40"},
      {{"net6.0"}, "net6.0"},
      {{"netstandard2.2"}, "netstandard2.1"},
      // A successor of any name wins over a predecessor of an earlier one.
      {{"net9.0", "net471"}, "net471"},
      {{"bogus", "net35"}, "net40"},
      {{"bogus", "netcore45"},
       "error: SelectAlternateTargetFramework: no suitable target framework available"},
      {{}, "error: SelectAlternateTargetFramework: no target frameworks from which to select"},
  };
  auto source =
      std::make_shared<FakeSource>(true, std::map<std::string, std::vector<std::string>>{});
  for (const Case& c : cases) {
    auto got = SelectAlternateTargetFramework({source}, c.Names);
    EXPECT_EQ(got.ok() ? String(*got) : "error: " + got.error().Text(), c.Want);
  }
  EXPECT_TRUE(source->Asked.empty());
  EXPECT_EQ(KnownSuccessiveFrameworkVersions("net7.0").size(), 2u);
  EXPECT_TRUE(KnownSuccessiveFrameworkVersions("bogus").empty());
  EXPECT_EQ(String(KnownPrecedingFrameworkVersion("net40")), "nil");
}

TEST(FrameworkPackagesTest, SelectFallbackTargetFramework) {
  struct Case {
    std::string Name;
    std::map<std::string, std::vector<std::string>> Local, Remote;
    std::string Want;
  } cases[] = {
      {"the newest .NET a local source has",
       {{"microsoft.netcore.app.ref", {"6.0.1", "8.0.0"}},
        {"microsoft.netframework.referenceassemblies.net48", {"1.0.3"}}},
       {{"microsoft.netcore.app.ref", {"9.0.0"}}},
       "net8.0"},
      {".NET Framework before .NET Standard",
       {{"netstandard.library", {"2.0.3"}},
        {"microsoft.netframework.referenceassemblies.net461", {"1.0.3"}}},
       {},
       "net461"},
      {"remote sources after local ones",
       {},
       {{"netstandard.library", {"2.0.3"}}},
       "netstandard2.0"},
      {"nothing anywhere", {}, {}, "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto local = std::make_shared<FakeSource>(true, c.Local);
    auto remote = std::make_shared<FakeSource>(false, c.Remote);
    EXPECT_EQ(String(SelectFallbackTargetFramework({remote, local})), c.Want);
  }
}

}  // namespace
}  // namespace tw::nuget
