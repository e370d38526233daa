#include "gradle/script_properties.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "gradle/cross_project_block.h"
#include "gradle/script_blocks.h"

namespace tw::gradle {
namespace {

std::map<std::string, std::string> Texts(const ScriptValues& values) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : values) {
    out[name] = (value.interpolated ? "\"" : "'") + value.text;
  }
  return out;
}

TEST(CollectScriptDefinitionsTest, GroovyForms) {
  ScriptDefinitions d = CollectScriptDefinitions(
      "def springVersion = '5.3.0'\nString other = \"${springVersion}-x\"\n"
      "ext.junit = '4.13'\nproject.ext.set('mockito', \"$junit\")\n"
      "ext {\n  lombok = '1.18.30'\n  set('slf4j', '2.0.9')\n"
      "  versions = [jackson: '2.15.0', 'guava': \"32.0\"]\n}\n"
      "ext.libs = [log: 'org.log:log:1.0']\n");
  EXPECT_EQ(Texts(d.Locals), (std::map<std::string, std::string>{{"other", "\"${springVersion}-x"},
                                                                 {"springVersion", "'5.3.0"}}));
  EXPECT_EQ(Texts(d.Extra), (std::map<std::string, std::string>{{"junit", "'4.13"},
                                                                {"libs.log", "'org.log:log:1.0"},
                                                                {"lombok", "'1.18.30"},
                                                                {"mockito", "\"$junit"},
                                                                {"slf4j", "'2.0.9"},
                                                                {"versions.guava", "\"32.0"},
                                                                {"versions.jackson", "'2.15.0"}}));
}

TEST(CollectScriptDefinitionsTest, MapsAsEntriesOfMaps) {
  ScriptDefinitions d = CollectScriptDefinitions(
      "ext { libraries = [:] }\ndef kv = '1.2'\nlibraries.kotlin = [\n  version: kv,\n"
      "  stdlib: \"org.jetbrains.kotlin:kotlin-stdlib:${kv}\",\n  co: 'x:co:0.1'\n]\n"
      "ext.versions = [:]\nproject.ext.skipped = [a: '1']\n");
  EXPECT_EQ(Texts(d.Extra),
            (std::map<std::string, std::string>{
                {"libraries.kotlin.co", "'x:co:0.1"},
                {"libraries.kotlin.stdlib", "\"org.jetbrains.kotlin:kotlin-stdlib:${kv}"},
                {"skipped.a", "'1"}}));
}

TEST(CollectScriptDefinitionsTest, NumbersAsValues) {
  ScriptDefinitions d = CollectScriptDefinitions(
      "ext.level = 2.5\next {\n  minSdk = 19 // the least\n  other = minSdk + 1\n}\n");
  EXPECT_EQ(Texts(d.Extra),
            (std::map<std::string, std::string>{{"level", "'2.5"}, {"minSdk", "'19"}}));
}

TEST(CollectScriptDefinitionsTest, KotlinForms) {
  ScriptDefinitions d = CollectScriptDefinitions(
      "val ktor = \"2.3.0\"\nval kotlinVersion: String = \"1.9.0\"\n"
      "extra[\"coroutines\"] = \"1.7.3\"\nval arrow by extra(\"1.2.0\")\n"
      "val fromParent: String by extra\nextra.apply {\n  set(\"koin\", \"3.5.0\")\n}\n");
  EXPECT_EQ(Texts(d.Locals), (std::map<std::string, std::string>{{"kotlinVersion", "\"1.9.0"},
                                                                 {"ktor", "\"2.3.0"}}));
  EXPECT_EQ(Texts(d.Extra),
            (std::map<std::string, std::string>{
                {"arrow", "\"1.2.0"}, {"coroutines", "\"1.7.3"}, {"koin", "\"3.5.0"}}));
}

TEST(ScriptEvaluatorTest, OwnDefinitionsThenOuterThenCatalogs) {
  ScriptDefinitions own = CollectScriptDefinitions(
      "def v = '1.0'\next.e = \"${v}.1\"\next.shadow = 'own'\n"
      "ext { versions = [spring: '5.0'] }\n");
  const std::map<std::string, std::string> outer = {
      {"shadow", "outer"}, {"fromProperties", "7.0"}, {"kotlin.version", "1.9"}};
  auto catalog = VersionCatalog::ParseText("[versions]\nkotlin-lang = \"1.8\"\n", "c.toml");
  ASSERT_TRUE(catalog.ok());
  VersionCatalogs catalogs = {{"libs", std::make_shared<const VersionCatalog>(*catalog)}};
  ScriptEvaluator e(&own, &outer, &catalogs);
  EXPECT_EQ(e.Interpolate("g:a:$v"), "g:a:1.0");
  EXPECT_EQ(e.Interpolate("g:a:${e}"), "g:a:1.0.1");
  EXPECT_EQ(e.Interpolate("${shadow}/${fromProperties}"), "own/7.0");
  EXPECT_EQ(e.Interpolate("${rootProject.ext.fromProperties}:${project.property(\"shadow\")}"),
            "7.0:own");
  EXPECT_EQ(e.Interpolate("${rootProject.extra[\"fromProperties\"]}"), "7.0");
  EXPECT_EQ(e.Interpolate("$versions.spring|${versions.spring}"), "5.0|5.0");
  EXPECT_EQ(e.Interpolate("${libs.versions.kotlin.lang.get()}"), "1.8");
  EXPECT_EQ(e.Interpolate("${kotlin.version}"), "1.9");
  // The longest name that has a value; the rest stays text, as do unknown references.
  EXPECT_EQ(e.Interpolate("$v.RELEASE"), "1.0.RELEASE");
  EXPECT_EQ(e.Interpolate("$unknown:${also.unknown}:\\$v:$"), "$unknown:${also.unknown}:$v:$");
}

TEST(ScriptEvaluatorTest, SelfReferenceEnds) {
  ScriptDefinitions own = CollectScriptDefinitions("ext.a = \"$b\"\next.b = \"$a\"\n");
  ScriptEvaluator e(&own, nullptr, nullptr);
  EXPECT_NE(e.Interpolate("$a").find('$'), std::string::npos);
}

TEST(BlankBlocksTest, NestedBracesStringsAndComments) {
  const std::string text =
      "buildscript {\n  dependencies { classpath 'x:y:1' } // }\n  def s = \"}\" /* { */\n}\n"
      "dependencies { implementation 'a:b:1' }\npluginManagementX { }\n";
  const std::string blanked = BlankBlocks(text, {"buildscript", "pluginManagementX"});
  EXPECT_EQ(blanked.find("classpath"), std::string::npos);
  EXPECT_NE(blanked.find("implementation 'a:b:1'"), std::string::npos);
  EXPECT_EQ(blanked.size(), text.size());
  EXPECT_EQ(std::count(blanked.begin(), blanked.end(), '\n'),
            std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(blanked.find("pluginManagementX"), std::string::npos);
  // Only whole words name a block.
  EXPECT_EQ(FindBlocks("mybuildscript { }", "buildscript").size(), 0u);
}

TEST(CrossProjectBlockTest, FoundAsStatementsAndAppliedByPath) {
  const std::string text =
      "subprojects { a() }\n// project(':c') { }\nproject(':x') { b('}') }\n"
      "implementation project(':y') { transitive = false }\n"
      "configure(subprojects.findAll { it.name != 'z' }) { c() }\nconfigure(javaProjects) { d() }\n"
      "allprojects\n{ e() }\n";
  const std::vector<CrossProjectBlock> blocks = FindCrossProjectBlocks(text);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].body, " a() ");
  EXPECT_EQ(blocks[1].paths, std::vector<std::string>{":x"});
  EXPECT_EQ(blocks[1].body, " b('}') ");
  EXPECT_EQ(blocks[2].targets, CrossProjectBlock::Targets::kSubprojects);
  EXPECT_EQ(blocks[3].targets, CrossProjectBlock::Targets::kAllprojects);
  const std::string own = WithoutOtherProjectsBlocks(text, blocks);
  EXPECT_EQ(own.find("a()"), std::string::npos);
  EXPECT_EQ(own.find("b('}')"), std::string::npos);
  EXPECT_NE(own.find("transitive"), std::string::npos);
  EXPECT_NE(own.find("d()"), std::string::npos);
  EXPECT_NE(own.find("e()"), std::string::npos);

  EXPECT_TRUE(AppliesTo(blocks[0], ":", ":a"));
  EXPECT_TRUE(AppliesTo(blocks[0], ":a", ":a:b"));
  EXPECT_FALSE(AppliesTo(blocks[0], ":a", ":ab"));
  EXPECT_FALSE(AppliesTo(blocks[3], ":", ":"));
  EXPECT_TRUE(AppliesTo(blocks[1], ":", ":x"));
  EXPECT_FALSE(AppliesTo(blocks[1], ":", ":x:y"));
  const std::vector<CrossProjectBlock> minus =
      FindCrossProjectBlocks("configure(subprojects - project(\":x\")) { }");
  ASSERT_EQ(minus.size(), 1u);
  EXPECT_TRUE(AppliesTo(minus[0], ":", ":y"));
  EXPECT_FALSE(AppliesTo(minus[0], ":", ":x"));
  CrossProjectBlock relative;
  relative.targets = CrossProjectBlock::Targets::kListed;
  relative.paths = {"c"};
  EXPECT_TRUE(AppliesTo(relative, ":a", ":a:c"));
  EXPECT_FALSE(AppliesTo(relative, ":a", ":c"));
}

}  // namespace
}  // namespace tw::gradle
