#include "nuget/frameworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "nuget/frameworks_internal.h"

namespace tw::nuget {
namespace {

FrameworkPtr F(const std::string& tfm) {
  auto f = NewFramework(tfm);
  EXPECT_TRUE(f.ok()) << tfm << ": " << f.error().Text();
  return f.ok() ? *f : nullptr;
}

struct TfmCase {
  std::string Tfm;
  std::string Completed;
  std::string Identifier;
  std::string Version;  // printed with precision 2
  std::string Platform;
  std::string PlatformVersion;  // printed with precision 2, "nil" when absent
};

TEST(NewFrameworkTest, Decomposition) {
  const TfmCase cases[] = {
      {"net472", "net472", ".NETFramework", "4.7.2", "", "nil"},
      {"net48", "net48", ".NETFramework", "4.8", "", "nil"},
      {"net403", "net403", ".NETFramework", "4.0.3", "", "nil"},
      {"net11", "net11", ".NETFramework", "1.1", "", "nil"},
      {"netcore451", "netcore451", ".NETCore", "4.5.1", "", "nil"},
      {"netcore45", "netcore45", ".NETCore", "4.5", "", "nil"},
      {"netcoreapp3.1", "netcoreapp3.1", ".NETCoreApp", "3.1", "", "nil"},
      {"net5.0", "net5.0", ".NETCoreApp", "5.0", "", "nil"},
      {"net10.0", "net10.0", ".NETCoreApp", "10.0", "", "nil"},
      {"net5", "net5.0", ".NETCoreApp", "5.0", "", "nil"},
      {"net6-windows", "net6.0-windows", ".NETCoreApp", "6.0", "Windows", "nil"},
      {"net6.0-windows10.0", "net6.0-windows10.0", ".NETCoreApp", "6.0", "Windows", "10.0"},
      {"net6.0-android31.0", "net6.0-android31.0", ".NETCoreApp", "6.0", "Android", "31.0"},
      {"net7.0-ios16.1", "net7.0-ios16.1", ".NETCoreApp", "7.0", "iOS", "16.1"},
      {"net8.0-macos", "net8.0-macos", ".NETCoreApp", "8.0", "macos", "nil"},
      {"net7-tizen7", "net7.0-tizen7", ".NETCoreApp", "7.0", "tizen", "7.0"},
      {"netstandard2.0", "netstandard2.0", ".NETStandard", "2.0", "", "nil"},
      {"netstandard1.6", "netstandard1.6", ".NETStandard", "1.6", "", "nil"},
  };
  for (const auto& c : cases) {
    auto f = F(c.Tfm);
    ASSERT_NE(f, nullptr) << c.Tfm;
    EXPECT_EQ(f->Tfm, c.Completed) << c.Tfm;
    EXPECT_EQ(f->FrameworkIdentifier, c.Identifier) << c.Tfm;
    EXPECT_EQ(StringN(f->FrameworkVersion, 2), c.Version) << c.Tfm;
    EXPECT_EQ(f->PlatformIdentifier, c.Platform) << c.Tfm;
    EXPECT_EQ(StringN(f->PlatformVersion, 2), c.PlatformVersion) << c.Tfm;
  }
}

TEST(NewFrameworkTest, Failures) {
  const std::pair<std::string, std::string> cases[] = {
      {"NET6.0", "decomposeTFM: invalid TFM: \"NET6.0\""},
      {"Net48", "decomposeTFM: invalid TFM: \"Net48\""},
      {"", "decomposeTFM: invalid TFM: \"\""},
      {"net4", "decomposeTFM: invalid TFM: \"net4\""},
      {"net4721", "decomposeTFM: invalid TFM: \"net4721\""},
      {"netcoreapp3", "decomposeTFM: invalid TFM: \"netcoreapp3\""},
      {"netstandard", "decomposeTFM: invalid TFM: \"netstandard\""},
      {"net6.0-Windows", "decomposeTFM: invalid TFM: \"net6.0-Windows\""},
      {"uap10.0", "decomposeTFM: invalid TFM: \"uap10.0\""},
      // These decompose, but their version texts do not parse.
      {"netcore5", "Invalid format for version string: \"5.\""},
      {"net6.0-windows-x", "Invalid format for version string: \"-x\""},
      {"net6.0-windows\xff", "Invalid format for version string: \"\\xff\""},
  };
  for (const auto& [tfm, message] : cases) {
    auto f = NewFramework(tfm);
    ASSERT_FALSE(f.ok()) << tfm;
    EXPECT_EQ(f.error().Text(), message) << tfm;
  }
  auto d = DecomposeTFM("netcore5");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->Version, "5.");
}

TEST(FrameworkTextsTest, StringBaseStringRestoreStyle) {
  EXPECT_EQ(String(F("net6.0-windows10.0")), "net6.0-windows10.0");
  EXPECT_EQ(BaseString(F("net6.0-windows10.0")), "net6.0");
  EXPECT_EQ(BaseString(F("net6-windows")), "net6.0");
  EXPECT_EQ(BaseString(F("net472")), "net472");
  EXPECT_EQ(String(FrameworkPtr()), "nil");
  EXPECT_EQ(BaseString(FrameworkPtr()), "nil");
  EXPECT_EQ(DefaultRestoreStyle(F("net472")), "packages.config");
  EXPECT_EQ(DefaultRestoreStyle(F("net6.0")), "PackageReference");
  EXPECT_EQ(DefaultRestoreStyle(F("netstandard2.0")), "PackageReference");
  EXPECT_EQ(DefaultRestoreStyle(FrameworkPtr()), "PackageReference");
}

TEST(CanonicalTFMTest, LongNames) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {".NETFramework4.7.2", "net472", true},
      {".NETFramework4.5", "net45", true},
      {".NETFramework4.0", "net40", true},
      {".NETCore4.5.1", "netcore451", true},
      {".NETCoreApp3.1", "netcoreapp3.1", true},
      {".NETCoreApp2.10", "netcoreapp2.10", true},
      {"net6.0", "net6.0", true},
      {"net6.0-windows10.0", "net6.0-windows10.0", true},
      {".NETStandard2.0", "netstandard2.0", true},
      {".NETCoreApp5.0", "", false},
      {"netstandard2.0", "", false},
      {"net472", "", false},
      {".NETFramework4.7.2.1", "", false},
      {"", "", false},
  };
  for (const auto& [name, tfm, ok] : cases) {
    EXPECT_EQ(CanonicalTFM(name), std::make_pair(tfm, ok)) << name;
  }
}

TEST(DotnetFrameworkNameTest, VersionFolders) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"v4.7.2", "net472", true}, {"v4.0", "net40", true},    {"v3.5", "net35", true},
      {"v6.0", "net6.0", true},   {"v10.0", "net10.0", true}, {"v6.0abc", "net6.0abc", true},
      {"4.7.2", "", false},       {"v4.7.2.1", "", false},    {"v5", "", false},
  };
  for (const auto& [name, tfm, ok] : cases) {
    EXPECT_EQ(DotnetFrameworkName(name), std::make_pair(tfm, ok)) << name;
  }
}

TEST(CompatibleTFMsTest, TableShape) {
  const auto& t = CompatibleTFMs();
  EXPECT_EQ(t.size(), 32u);
  EXPECT_EQ(t.at("net40"), (std::vector<std::string>{"netstandard1.1", "netstandard1.0"}));
  EXPECT_TRUE(t.at("netstandard1.0").empty());
  EXPECT_EQ(t.at("netcoreapp1.1"),
            (std::vector<std::string>{"netcoreapp1.0", "netstandard1.6", "netstandard1.5",
                                      "netstandard1.4", "netstandard1.3", "netstandard1.2",
                                      "netstandard1.1", "netstandard1.0"}));
  EXPECT_EQ(t.at("net48").front(), "net472");
  EXPECT_EQ(t.at("net48").size(), 11u + 8u);
  EXPECT_EQ(t.at("net8.0").size(), 3u + 7u + 9u);
  EXPECT_EQ(t.at("net46").back(), "netstandard1.0");
  EXPECT_EQ(t.at("net46")[t.at("net46").size() - 4], "netstandard1.3");
}

TEST(HasCompatibleFrameworkTest, Table) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"net6.0", "netstandard2.1", true},
      {"net6.0", "netcoreapp3.1", true},
      {"net6.0", "net6.0", true},
      {"net6.0", "net7.0", false},
      {"net46", "netstandard1.3", true},
      {"net46", "netstandard1.4", false},
      {"net48", "net40", true},
      {"net40", "net45", false},
      {"netstandard2.0", "net461", false},
      {"net6.0-windows10.0", "net6.0-windows7.0", true},
      {"net6.0-windows10.0", "net6.0-windows10.0", true},
      {"net6.0-windows10.0", "net6.0-windows", true},  // no platform version sorts lowest
      {"net6.0-windows10.0", "net5.0", true},
      {"net6.0-windows10.0", "net5.0-windows", true},
      {"net6.0-windows10.0", "net6.0-android", false},
      {"net6.0-windows10.0", "net6.0-windows11.0", false},
      {"net6.0-windows", "net6.0-windows7.0", false},
      {"net6.0", "net6.0-windows", false},
      {"netcore45", "netcore45", true},  // missing from the table: only itself
      {"netcore45", "netstandard1.0", false},
      {"net10.0", "net8.0", false},
      {"net10.0", "net10.0", true},
  };
  for (const auto& [f, other, want] : cases) {
    EXPECT_EQ(HasCompatibleFramework(F(f), F(other)), want) << f << " uses " << other;
  }
  EXPECT_FALSE(HasCompatibleFramework(nullptr, F("net6.0")));
  EXPECT_FALSE(HasCompatibleFramework(F("net6.0"), nullptr));
  auto versionless = std::make_shared<Framework>(*F("net6.0"));
  versionless->FrameworkVersion = nullptr;
  EXPECT_FALSE(HasCompatibleFramework(F("net6.0"), versionless));
}

TEST(PreferredCompatibleFrameworkTest, Table) {
  // target, a, b, wanted ("" for none)
  const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
      {"net6.0", "netstandard2.0", "net5.0", "net5.0"},
      {"net6.0", "net5.0", "netstandard2.0", "net5.0"},
      {"net48", "net472", "net461", "net472"},
      {"net48", "net461", "net472", "net472"},
      {"net6.0", "netstandard2.1", "netcoreapp2.0", "netcoreapp2.0"},
      {"net6.0", "netstandard2.0", "netstandard2.1", "netstandard2.1"},
      {"net6.0", "net7.0", "netstandard2.0", "netstandard2.0"},  // a unusable
      {"net6.0", "net7.0", "net8.0", ""},
      {"net6.0-windows10.0", "net6.0-windows7.0", "net6.0-windows", "net6.0-windows7.0"},
      {"net6.0-windows10.0", "net6.0-windows", "net6.0-windows7.0", "net6.0-windows7.0"},
      {"net6.0-windows10.0", "net6.0-windows7.0", "net6.0-windows8.0", "net6.0-windows8.0"},
      {"net6.0-windows10.0", "net6.0", "net6.0-windows7.0", "net6.0-windows7.0"},
      {"net6.0-windows10.0", "net6.0-windows7.0", "net6.0", "net6.0-windows7.0"},
      {"net6.0-windows10.0", "net5.0-windows", "net6.0", "net6.0"},
  };
  for (const auto& [target, a, b, want] : cases) {
    FrameworkPtr got = PreferredCompatibleFramework(F(target), F(a), F(b));
    EXPECT_EQ(got ? got->Tfm : "", want) << target << ": " << a << " vs " << b;
  }
  EXPECT_EQ(PreferredCompatibleFramework(F("net6.0"), nullptr, nullptr), nullptr);
  EXPECT_EQ(String(PreferredCompatibleFramework(F("net6.0"), nullptr, F("net5.0"))), "net5.0");
  EXPECT_EQ(PreferredCompatibleFramework(nullptr, F("net5.0"), F("net6.0")), nullptr);
  // Equal frameworks: the first argument.
  auto a = F("net6.0-windows7.0"), b = F("net6.0-windows7.0");
  EXPECT_EQ(PreferredCompatibleFramework(F("net6.0-windows10.0"), a, b), a);
}

TEST(IsFrameworkDepTest, Names) {
  const std::pair<std::string, bool> cases[] = {
      {"Microsoft.NETFramework.ReferenceAssemblies.net472", true},
      {"microsoft.netframework-referenceassemblies.net48", true},  // any character there
      {"Microsoft.NETFramework.ReferenceAssemblies", false},
      {"Microsoft.NETCore.App", true},
      {"Microsoft.NETCore.App.Ref", true},
      {"microsoft.aspnetcore.app.ref", true},
      {"Microsoft.AspNetCore.App", true},
      {"NETStandard.Library", true},
      {"netstandard.library.ref", true},
      {"NETStandard.Library.Extra", false},
      {"Microsoft.NETCore.Platforms", false},
      {"Newtonsoft.Json", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(IsFrameworkDepName(name), want) << name;
}

TEST(SelectGroupTfmTest, Choices) {
  const std::map<std::string, int> groups = {{"net45", 1}, {"netstandard2.0", 2}, {"", 3}};
  EXPECT_EQ(SelectGroupTfm(groups, F("net48")), "net45");
  EXPECT_EQ(SelectGroupTfm(groups, F("net6.0")), "netstandard2.0");
  EXPECT_EQ(SelectGroupTfm(groups, F("netcore45")), "");
  EXPECT_EQ(SelectGroupTfm(groups, F("net45")), "net45");
  const std::map<std::string, int> no_empty = {{"net45", 1}, {"netstandard2.0", 2}};
  EXPECT_EQ(SelectGroupTfm(no_empty, F("netcore45")), "netcore45");
  EXPECT_EQ(SelectGroupTfm(no_empty, FrameworkPtr()), "nil");
  const std::map<std::string, int> many = {{"net461", 1},         {"net472", 2},
                                           {"netstandard2.0", 3}, {"netcoreapp3.1", 4},
                                           {"net5.0", 5},         {"Bogus", 6}};
  EXPECT_EQ(SelectGroupTfm(many, F("net48")), "net472");
  EXPECT_EQ(SelectGroupTfm(many, F("net8.0")), "net5.0");
  EXPECT_EQ(SelectGroupTfm(many, F("netcoreapp3.0")), "netstandard2.0");
}

TEST(SelectGroupTfmTest, ReturnsTheKeyOfAShortForm) {
  // "net5" builds the framework net5.0; the group is still found under its own key.
  const std::map<std::string, int> groups = {{"net5", 1}, {"netstandard2.0", 2}};
  EXPECT_EQ(SelectGroupTfm(groups, F("net6.0")), "net5");
  EXPECT_EQ(SelectGroupTfm(groups, F("net5.0")), "net5");
}

}  // namespace
}  // namespace tw::nuget
