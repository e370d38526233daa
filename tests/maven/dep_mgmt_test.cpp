#include "maven/dep_mgmt.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tw::maven {
namespace {

JavaDependencyPtr Dep(const std::string& g, const std::string& a, const std::string& v,
                      const std::string& scope = "", const std::string& type = "",
                      const std::string& classifier = "") {
  auto d = std::make_shared<JavaDependency>();
  d->Coordinates = std::make_shared<JavaCoordinates>(JavaCoordinates{g, a, v, type});
  d->Scope = scope;
  d->Classifier = classifier;
  d->Type = kDependencyTypeExternal;
  return d;
}

std::shared_ptr<JavaDependencyExclusion> Excl(const std::string& g, const std::string& a) {
  return std::make_shared<JavaDependencyExclusion>(JavaDependencyExclusion{g, a});
}

TEST(DepMgmtTest, Keys) {
  EXPECT_EQ(ToKey(nullptr), ":::");
  auto bare = std::make_shared<JavaDependency>();
  bare->Classifier = "c";
  EXPECT_EQ(ToKey(bare.get()), ":::c");
  EXPECT_EQ(ToKey(Dep("g", "a", "1", "test").get()), "g:a:jar:");
  EXPECT_EQ(ToKey(Dep("g", "a", "2", "", "test-jar", "tests").get()), "g:a:test-jar:tests");
}

TEST(DepMgmtTest, Merge) {
  auto a1 = Dep("g", "a", "1");
  auto a2 = Dep("g", "a", "2", "test");  // same key: version and scope do not count
  auto a_tests = Dep("g", "a", "1", "", "test-jar");
  auto a_cls = Dep("g", "a", "1", "", "", "linux");
  auto b = Dep("g", "b", "1");

  JavaDependencyList only_child = Merge({a1, a2}, {});
  ASSERT_EQ(only_child.size(), 2u);
  JavaDependencyList only_parent = Merge({}, {a1, a2});
  ASSERT_EQ(only_parent.size(), 2u);

  JavaDependencyList merged = Merge({a1, a2, a_tests}, {b, a_cls, Dep("g", "a", "9")});
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[0], a1);
  EXPECT_EQ(merged[1], a_tests);
  EXPECT_EQ(merged[2], b);
  EXPECT_EQ(merged[3], a_cls);
}

// The tables find records by their joined key texts, whatever their number: keys that join to
// the same text ("a:b" + "c" and "a" + "b:c") are one key, a dependency without coordinates and
// nothing have theirs, and a later entry of a key replaces the earlier one.
TEST(DepMgmtTest, TablesFindEveryKeyAsItsText) {
  for (size_t count : {1u, 7u, 8u, 9u, 100u, 5000u}) {
    SCOPED_TRACE(count);
    JavaDependencyList first;
    JavaDependencyList later;
    for (size_t i = 0; i < count; ++i) {
      first.push_back(Dep("g" + std::to_string(i % 13), "a" + std::to_string(i), "1"));
      later.push_back(Dep("g" + std::to_string(i % 13), "a" + std::to_string(i), "2"));
    }
    auto bare = std::make_shared<JavaDependency>();
    bare->Classifier = "c";
    auto colon_group = Dep("a:b", "c", "1");
    auto colon_artifact = Dep("a", "b:c", "2");
    JavaDependencyList managed = first;
    managed.insert(managed.end(), {bare, nullptr, colon_group});
    managed.insert(managed.end(), later.begin(), later.end());
    managed.push_back(colon_artifact);
    auto applicator = NewApplicator(managed);
    EXPECT_EQ(applicator.Size(), count + 3);
    for (size_t i = 0; i < count; ++i) {
      auto d = Dep("g" + std::to_string(i % 13), "a" + std::to_string(i), "");
      ASSERT_EQ(applicator.ManagingEntry(*d), later[i].get());
      EXPECT_EQ(applicator.ApplyDepMgmt(false, d)->Coordinates->Version, "2");
      EXPECT_EQ(applicator.ManagingEntry(
                    *Dep("g" + std::to_string(i % 13), "a" + std::to_string(i), "", "", "pom")),
                nullptr);
    }
    EXPECT_EQ(applicator.ManagingEntry(*Dep("a:b", "c", "")), colon_artifact.get());
    EXPECT_EQ(applicator.ManagingEntry(*Dep("a", "b", "")), nullptr);
    auto bare_again = std::make_shared<JavaDependency>();
    bare_again->Classifier = "c";
    EXPECT_EQ(applicator.ManagingEntry(*bare_again), bare.get());
    // The null entry holds the key ":::" of a dependency without coordinates and classifier,
    // and manages nothing.
    EXPECT_EQ(applicator.ManagingEntry(JavaDependency{}), nullptr);
    EXPECT_EQ(applicator.ApplyDepMgmt(false, nullptr), nullptr);

    // Merge keeps the first of each key, in order, child before parent.
    JavaDependencyList merged = Merge(managed, {Dep("a", "b:c", "3"), Dep("x", "y", "1")});
    ASSERT_EQ(merged.size(), count + 4);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(merged[i], first[i]);
    EXPECT_EQ(merged[count], bare);
    EXPECT_EQ(merged[count + 1], nullptr);
    EXPECT_EQ(merged[count + 2], colon_group);
    EXPECT_EQ(merged[count + 3]->Coordinates->GroupId, "x");
  }
}

TEST(DepMgmtTest, UnmanagedDependencyIsTheSameObject) {
  auto applicator = NewApplicator({Dep("g", "a", "2", "", "test-jar")});
  auto d = Dep("g", "a", "1");
  EXPECT_EQ(applicator.ApplyDepMgmt(true, d), d);
  EXPECT_EQ(applicator.ApplyDepMgmt(false, d), d);
  EXPECT_EQ(applicator.ApplyDepMgmt(false, nullptr), nullptr);
  EXPECT_EQ(NewApplicator({}).ApplyDepMgmt(false, d), d);
}

TEST(DepMgmtTest, DirectRulesFillGaps) {
  auto managing = Dep("g", "a", "2.0", "provided");
  managing->ProjectDependencyFilePath = "/m/pom.xml";
  managing->SystemDependencyPath = "/lib/a.jar";
  managing->Optional = "true";
  managing->Exclusions = {Excl("x", "y")};
  auto applicator = NewApplicator({Dep("g", "a", "0.1"), managing});  // later entry replaces

  struct Case {
    std::string Name;
    JavaDependencyPtr Dep;
    std::string Version, Scope;
  } cases[] = {
      {"declared version and scope stay", Dep("g", "a", "1.0", "compile"), "1.0", "compile"},
      {"missing version filled", Dep("g", "a", "", "compile"), "2.0", "compile"},
      {"missing scope filled", Dep("g", "a", "1.0"), "1.0", "provided"},
  };
  for (const Case& c : cases) {
    c.Dep->ResolvedPath = "/cache/a.jar";
    c.Dep->ExpectedLocationInRep = "g/a/1.0/a-1.0.jar";
    c.Dep->Exclusions = {Excl("own", "*")};
    std::string before = c.Dep->String();
    auto got = applicator.ApplyDepMgmt(true, c.Dep);
    ASSERT_NE(got, c.Dep) << c.Name;
    EXPECT_EQ(c.Dep->String(), before) << c.Name;  // the input is never changed
    EXPECT_EQ(c.Dep->Exclusions.size(), 1u);
    EXPECT_EQ(got->Coordinates->Version, c.Version) << c.Name;
    EXPECT_EQ(got->Scope, c.Scope) << c.Name;
    EXPECT_EQ(got->ProjectDependencyFilePath, "/m/pom.xml");
    EXPECT_EQ(got->SystemDependencyPath, "/lib/a.jar");
    EXPECT_EQ(got->Optional, "");  // never taken from the managing entry
    EXPECT_EQ(got->Type, kDependencyTypeExternal);
    EXPECT_EQ(got->ResolvedPath, "");
    EXPECT_EQ(got->ExpectedLocationInRep, "");
    ASSERT_EQ(got->Exclusions.size(), 2u);
    EXPECT_EQ(got->Exclusions[0]->GroupId, "own");
    EXPECT_EQ(got->Exclusions[1]->GroupId, "x");
    EXPECT_NE(got->Exclusions[1], managing->Exclusions[0]);
  }
}

// A POM's own management gives its exclusions only to a declared dependency that has none.
TEST(DepMgmtTest, DeclaredExclusionsStandInTheModel) {
  auto managing = Dep("g", "a", "2.0");
  managing->Exclusions = {Excl("x", "y")};
  auto applicator = NewApplicator({managing});
  for (const auto& [own, expected] :
       std::vector<std::pair<std::string, std::string>>{{"own", "own"}, {"", "x"}}) {
    auto d = Dep("g", "a", "");
    if (!own.empty()) d->Exclusions = {Excl(own, "*")};
    auto got = applicator.ApplyToDeclared(d);
    ASSERT_NE(got, d);
    EXPECT_EQ(got->Coordinates->Version, "2.0");
    ASSERT_EQ(got->Exclusions.size(), 1u) << own;
    EXPECT_EQ(got->Exclusions[0]->GroupId, expected);
  }
  auto unmanaged = Dep("g", "b", "1.0");
  EXPECT_EQ(applicator.ApplyToDeclared(unmanaged), unmanaged);
}

TEST(DepMgmtTest, TransitiveRulesOverride) {
  auto managing = Dep("g", "a", "2.0", "runtime");
  managing->Exclusions = {Excl("x", "y")};
  managing->SystemDependencyPath = "/lib/a.jar";
  auto applicator = NewApplicator({managing});
  auto d = Dep("g", "a", "1.0", "compile");
  d->Classifier = "";
  d->Optional = "false";
  auto got = applicator.ApplyDepMgmt(false, d);
  ASSERT_NE(got, d);
  EXPECT_EQ(got->Coordinates->Version, "2.0");
  EXPECT_EQ(got->Scope, "runtime");
  EXPECT_EQ(got->Type, kDependencyTypeExternal);
  EXPECT_EQ(got->SystemDependencyPath, "/lib/a.jar");
  EXPECT_EQ(got->Optional, "false");
  EXPECT_EQ(d->Coordinates->Version, "1.0");

  // Applying twice appends the managing exclusions twice.
  auto twice = applicator.ApplyDepMgmt(false, got);
  EXPECT_EQ(twice->Exclusions.size(), 2u);

  // An empty managed version or scope changes nothing.
  auto empty = NewApplicator({Dep("g", "a", "")}).ApplyDepMgmt(false, d);
  EXPECT_EQ(empty->Coordinates->Version, "1.0");
  EXPECT_EQ(empty->Scope, "compile");
}

TEST(DepMgmtTest, TransitiveManagedToAProjectModule) {
  auto managing = Dep("g", "a", "3.0");
  managing->Type = kDependencyTypeProject;
  managing->ProjectDependencyFilePath = "/src/a/pom.xml";
  auto d = Dep("g", "a", "1.0");
  d->SystemDependencyPath = "/keep.jar";
  auto got = NewApplicator({managing}).ApplyDepMgmt(false, d);
  EXPECT_EQ(got->Type, kDependencyTypeProject);
  EXPECT_EQ(got->ProjectDependencyFilePath, "/src/a/pom.xml");
  EXPECT_EQ(got->SystemDependencyPath, "/keep.jar");
  EXPECT_EQ(got->Coordinates->Version, "3.0");

  // A project dependency managed by an external entry becomes external.
  auto project_dep = Dep("g", "a", "1.0");
  project_dep->Type = kDependencyTypeProject;
  auto external = NewApplicator({Dep("g", "a", "")}).ApplyDepMgmt(false, project_dep);
  EXPECT_EQ(external->Type, kDependencyTypeExternal);
  // The direct rules leave the kind alone.
  auto direct = NewApplicator({Dep("g", "a", "")}).ApplyDepMgmt(true, project_dep);
  EXPECT_EQ(direct->Type, kDependencyTypeProject);
}

TEST(DepMgmtTest, TypeAndClassifierAreManagedSeparately) {
  auto jar = Dep("g", "a", "1.0");
  auto tests = Dep("g", "a", "2.0", "", "test-jar", "tests");
  auto applicator = NewApplicator({tests});
  EXPECT_EQ(applicator.ApplyDepMgmt(false, Dep("g", "a", "0", "", "", ""))->Coordinates->Version,
            "0");
  EXPECT_EQ(applicator.ApplyDepMgmt(false, Dep("g", "a", "0", "", "test-jar", "tests"))
                ->Coordinates->Version,
            "2.0");
}

}  // namespace
}  // namespace tw::maven
