// Scanning of Gradle build and settings scripts, Groovy (*.gradle) and Kotlin (*.gradle.kts).
// The scripts are not interpreted: a fixed set of regular expressions is run over the text and
// whatever they match counts, wherever it stands (comments included), except inside the
// buildscript {} and pluginManagement {} blocks, which declare the build's own plugins. Only
// texts shaped like real coordinates become dependencies; "$x" references in double-quoted
// strings are evaluated with the script's own definitions and the context given.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gradle/cross_project_block.h"
#include "gradle/script_properties.h"
#include "gradle/version_catalog.h"
#include "maven/java_model.h"
#include "maven/java_project.h"
#include "util/error.h"

namespace tw::gradle {

using maven::GradlePlugin;
using maven::JavaCoordinates;
using maven::JavaDependency;
using maven::JavaDependencyList;
using maven::JavaRepository;

// A file name that a settings script gives the build scripts of its projects (buildFileName =
// "${project.name}-build.gradle.kts"): the project's name (its directory's) between `Prefix`
// and `Suffix`, or `Prefix` alone when the name is not part of it.
struct BuildFileNamePattern {
  std::string Prefix;
  std::string Suffix;
  bool WithName = false;

  bool operator==(const BuildFileNamePattern&) const = default;
};
using BuildFileNamePatterns = std::vector<BuildFileNamePattern>;

// What one script declares. Shared by reference (std::shared_ptr), never copied. As a
// JavaProject it lets dependency collection follow a project dependency into the module.
struct PartialGradleProject : maven::JavaProject {
  JavaDependencyList GetDependencies() const override { return Dependencies; }
  std::string GetProjectFile() const override { return GradleFile; }
  std::vector<JavaRepository> GetRepositories() const override { return Repositories; }

  std::string GradleFile;
  JavaDependencyList Dependencies;
  std::vector<JavaRepository> Repositories;
  // Gradle module path (":core", ":a:b") to a "PROJECT" dependency record.
  std::map<std::string, std::shared_ptr<JavaDependency>> Modules;
  // The keys of Modules in the order they were found.
  std::vector<std::string> moduleOrder;
  std::vector<GradlePlugin> Plugins;
  // The BOMs imported with platform(...) / enforcedPlatform(...), in order.
  JavaDependencyList Platforms;
  // "group:artifact" of those of Platforms imported with enforcedPlatform(...).
  std::set<std::string> EnforcedPlatforms;
  // The BOMs imported with the dependency-management plugin (mavenBom "g:a:v"), in order.
  JavaDependencyList BomImports;
  // What the buildscript {} block puts on the build's own class path (build plugins).
  JavaDependencyList BuildClasspath;
  // Type-safe project accessors used ("core.dataModel" for projects.core.dataModel), in order;
  // the settings script tells which modules they name.
  std::vector<std::string> ProjectAccessors;
  // The plugins applied with apply plugin: (also those a parent applies to its subprojects).
  std::vector<std::string> AppliedPlugins;
  // The script's extra properties, evaluated; the scripts of subprojects see them.
  std::map<std::string, std::string> ExtraProperties;
  // The script's local variables and its own project properties (version, group), evaluated.
  std::map<std::string, std::string> LocalValues;
  // The blocks that configure other projects (subprojects { }, project(':x') { }, ...).
  std::vector<CrossProjectBlock> CrossProjectBlocks;
  // The Micronaut version a micronaut { version("4.2.0") } block sets; empty when none does.
  std::string MicronautVersion;
  // Of a settings script: the names it gives the projects' build scripts.
  BuildFileNamePatterns BuildFileNames;
};

// The version a build with the refreshVersions plugin declares ("g:a:_"): the one its
// versions.properties names for the library is asked for.
inline constexpr std::string_view kRefreshVersionsMark = "_";

// What a script sees from outside itself.
struct ScriptContext {
  // The root project's directory (where the settings script is); empty when unknown.
  std::string RootDir;
  // The build's version catalogs by name.
  VersionCatalogs Catalogs;
  // gradle.properties values and the parent projects' extra properties, the one that wins in
  // Gradle for each name.
  std::map<std::string, std::string> Properties;
  // What the scripts of the parent projects declare, the root's first: plugins with their
  // versions, plugins applied with apply plugin: (to their subprojects too), BOM imports and
  // the build class path.
  std::vector<GradlePlugin> ParentPlugins;
  std::vector<std::string> ParentAppliedPlugins;
  JavaDependencyList ParentBomImports;
  JavaDependencyList ParentClasspath;
  // The bodies of the parents' blocks that configure this script's project (subprojects { },
  // allprojects { }, project(':x') { }), the root's first: Gradle runs them before the script.
  std::string InjectedText;
  // The directories of the build's precompiled script plugins (buildSrc/src/main/kotlin, those
  // of the builds the settings include with includeBuild): a plugin applied by id whose script
  // is there runs in the project, so what it declares is the project's.
  std::vector<std::string> PluginScriptDirs;
  // The local variables of the parents whose blocks are injected: those bodies are closures of
  // the parent's script and see its variables.
  std::map<std::string, std::string> InheritedLocals;
  // The entries of the root's versions.properties (the refreshVersions plugin's file): a
  // dependency declared with the version "_" takes the one of its "version.<group>..<name>".
  std::map<std::string, std::string> RefreshVersions;
  // The names the settings script gives the projects' build scripts (buildFileName = ...).
  BuildFileNamePatterns BuildFileNames;
};

// Whether the file name (any case) is that of a settings script: "settings.gradle" or
// "settings.gradle.kts" at its end.
bool IsSettingsScriptName(std::string_view path);

// The buildFileName patterns a settings script sets, in the order written.
BuildFileNamePatterns BuildFileNamesIn(std::string_view settings_text);

// Whether the script is the build script of its directory's project: build.gradle(.kts), named
// after the directory (the buildFileName = "${project.name}.gradle" convention) or after one of
// the settings' `patterns`. The parents' blocks for a project go into its build script only.
bool IsProjectBuildScriptName(std::string_view path, const BuildFileNamePatterns& patterns = {});
// The build script of the project in `dir`, the first regular file of the settings' `patterns`,
// build.gradle, build.gradle.kts, <dir name>.gradle and <dir name>.gradle.kts; empty when there
// is none.
std::string ProjectBuildScriptIn(const std::string& dir,
                                 const BuildFileNamePatterns& patterns = {});

// The built-in repositories, keyed by the name written in a script ("mavenCentral", "jcenter",
// "google"). The table never changes, so every project that declares one gets the same record.
const std::map<std::string, JavaRepository>& BuiltInRepositories();
// The dependencies a script gets for gradleApi() / gradleTestKit(), keyed "gradle-core-api"
// and "gradle-test-kit"; shared, read-only records (a script gets copies).
const std::map<std::string, std::shared_ptr<const JavaDependency>>& BuiltInDependencies();

// Reads and scans one script. Fails only when the file cannot be read.
Result<std::shared_ptr<PartialGradleProject>> ParseBuildScript(const std::string& path,
                                                               const ScriptContext& context = {});

// The text with the blocks that declare the build's own plugins (buildscript, pluginManagement)
// blanked out.
std::string WithoutBuildPluginBlocks(std::string_view text);

// Whether a group or artifact id holds only letters, digits, ".", "_" and "-".
bool IsValidMavenId(std::string_view id);
// Whether a version text is one Gradle could resolve: it starts with a digit, is dynamic ("+",
// "latest.release", "latest.integration"), a range ("[", "(", "]") or a "$" reference, and holds
// no blank, quote, slash, backslash, "*" or "^".
bool IsPlausibleVersion(std::string_view version);

// The external dependencies; platform(...) imports go to `platforms` when it is given and are
// dropped otherwise.
JavaDependencyList IdentifyThirdPartyDependencies(
    std::string_view text, const ScriptEvaluator* evaluator = nullptr,
    const VersionCatalogs* catalogs = nullptr, JavaDependencyList* platforms = nullptr,
    std::set<std::string>* enforced_platforms = nullptr);
std::vector<JavaRepository> IdentifyRepositories(std::string_view text);
// The BOMs of dependencyManagement { imports { mavenBom "g:a:v" } }, of type "pom".
JavaDependencyList IdentifyBomImports(std::string_view text, const ScriptEvaluator& evaluator);
// Module path to module location (relative, "/"-separated), and the paths sorted.
std::pair<std::map<std::string, std::string>, std::vector<std::string>>
IdentifyModulesInSettingsFile(std::string_view text);
// With `configurations`, the configuration declaring each (empty when none stands there).
std::vector<std::string> IdentifyProjectDeps(std::string_view text,
                                             std::vector<std::string>* configurations = nullptr);
std::vector<GradlePlugin> IdentifyPlugins(std::string_view text);
// The type-safe accessor path of a module path: ":core:data-model" gives "core.dataModel"
// (kebab-case and snake_case names turned into lower camel case).
std::string ProjectAccessorPath(std::string_view module_path);
// The "PROJECT" record a build script gets for a module path (":a:b" gives module-a-b).
std::shared_ptr<JavaDependency> NewProjectDependencyRecord(const std::string& module_path);
// ":a:b" -> "a/b"; ":" -> "".
std::string GetProjectFilePathFromGradlePath(std::string_view module_path);

}  // namespace tw::gradle
