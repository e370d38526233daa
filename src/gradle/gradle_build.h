// The model of one Gradle build as the evaluator configures it: the settings (included projects,
// their directories and build scripts, included builds, version catalogs), the tree of projects
// with their extra properties and gradle.properties values, and what each project declares
// (dependencies with their configuration, constraints, platforms, repositories, plugins).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gradle/script_value.h"
#include "gradle/version_catalog.h"
#include "maven/java_model.h"

namespace tw::gradle {

struct GradleBuildState;

// One declaration of a dependencies { } block (or add("conf", ...)).
struct DeclaredDependency {
  std::string Configuration;  // "implementation", "commonMainImplementation", "classpath"
  DependencyNotation Notation;
  bool Constraint = false;  // declared inside constraints { }
  std::string Script;       // where it was written
  int Line = 0;
};

// A plugin a project requests or applies; `Version` empty when none is written.
struct RequestedPlugin {
  std::string Id;
  std::string Version;
  bool Applied = true;  // false for plugins { id(...) apply false }
};

struct GradleProjectState {
  std::string Path;  // ":" for the root, ":a:b"
  std::string Name;
  std::string Dir;        // absolute, clean
  std::string BuildFile;  // the build script Gradle runs for it (it may not exist)
  bool HasBuildFile = false;
  GradleProjectState* Parent = nullptr;
  std::vector<GradleProjectState*> Children;  // in the order of their names
  GradleBuildState* Build = nullptr;

  // ext / extra properties, and the project's own properties set by the scripts (version,
  // group, description).
  ValueMap Extra;
  ValueMap Own;
  // gradle.properties values that apply to the project (the user's Gradle home over the
  // project's directories, a directory nearer the project over the root's).
  std::map<std::string, std::string> Properties;

  std::vector<DeclaredDependency> Dependencies;
  // What buildscript { dependencies { classpath ... } } puts on the build's class path: build
  // plugins, not dependencies of the project.
  std::vector<DependencyNotation> BuildClasspath;
  // configurations { x { extendsFrom y } }, val x by configurations.creating: name, extended
  // configurations, transitive.
  struct DeclaredConfiguration {
    std::string Name;
    std::vector<std::string> ExtendsFrom;
    bool Transitive = true;
  };
  std::vector<DeclaredConfiguration> Configurations;
  std::vector<maven::JavaRepository> Repositories;
  std::vector<RequestedPlugin> Plugins;
  // Configuration-level excludes (configurations.all { exclude ... }, configurations.x { }):
  // configuration ("" for all), group, module.
  struct ConfigurationExclude {
    std::string Configuration, Group, Module;
  };
  std::vector<ConfigurationExclude> ConfigurationExcludes;
  // resolutionStrategy.force("g:a:v") notations.
  std::vector<DependencyNotation> Forces;
  // dependencyManagement { imports { mavenBom "g:a:v" } }.
  std::vector<DependencyNotation> BomImports;
  std::string MicronautVersion;
  // Kotlin Multiplatform targets declared in kotlin { }: name and platform type ("jvm",
  // "androidJvm", "native", "js", "wasm").
  std::vector<std::pair<std::string, std::string>> KotlinTargets;

  // Plugins applied so far (ids), and the closures waiting for a plugin
  // (pluginManager.withPlugin, plugins.withId) or for the end of the project's evaluation.
  std::set<std::string> AppliedIds;
  std::vector<std::pair<std::string, Value>> PluginCallbacks;
  std::vector<Value> AfterEvaluate;
  // The JVM test suites (the built-in "test" first) and the closures that configure each one,
  // those registered later too (suites.configureEach { }, withType(JvmTestSuite) { }).
  std::vector<std::string> TestSuites;
  std::vector<Value> TestSuiteActions;
  // Scripts already applied to the project (apply from:, precompiled script plugins), so that
  // each runs once per project.
  std::set<std::string> AppliedScripts;
  bool Evaluated = false;

  bool HasPlugin(const std::string& id) const { return AppliedIds.count(id) != 0; }
};

// Where a plugin of the build's own comes from: a precompiled script plugin (a script) or a
// binary plugin (a class of an included build or buildSrc, with the sources that define it).
struct OwnPlugin {
  std::string Script;     // precompiled script plugin
  std::string ClassName;  // binary plugin: the implementation class (simple name)
  std::string LogicRoot;  // the build whose Kotlin/Groovy sources define the class
};

// A version catalog as a settings script declares it: the files or published catalogs it is
// read from, and the entries the script adds in code (which win over those of the files).
struct CatalogDraft {
  std::string Name;
  std::vector<std::string> Files;      // absolute
  std::vector<std::string> Published;  // "group:name:version" of a catalog artifact
  struct Entry {
    std::string Alias;
    std::string Group, Name, Id;  // a library's coordinates or a plugin's id
    std::string Version;
    std::string VersionRef;            // a version alias of the catalog, followed when it is made
    std::vector<std::string> Members;  // a bundle's library aliases
  };
  std::vector<Entry> Versions, Libraries, Bundles, Plugins;
};

// What a settings script declares.
struct SettingsState {
  std::string RootName;
  std::vector<std::string> Includes;               // project paths in the order included (":a:b")
  std::set<std::string> FlatIncludes;              // includeFlat: beside the root, not below it
  std::map<std::string, std::string> ProjectDirs;  // path to directory (absolute)
  std::map<std::string, std::string> BuildFileNames;  // path to build file name
  std::map<std::string, std::string> Renames;         // old path to new name
  // gradle.properties of the root directory and the user's Gradle home.
  std::map<std::string, std::string> Properties;
  std::vector<std::string> IncludedBuilds;  // absolute directories
  // The included builds outside pluginManagement { }: their projects stand in for the modules
  // they publish (Gradle substitutes a declared group:name by the project of that identity).
  std::vector<std::string> ComponentBuilds;
  std::vector<CatalogDraft> Catalogs;  // in the order declared
  std::map<std::string, std::string> PluginVersions;
  std::vector<maven::JavaRepository> Repositories;  // dependencyResolutionManagement
};

struct GradleBuildState {
  std::string RootDir;
  std::string SettingsFile;  // empty: a single-project build without settings
  std::vector<std::unique_ptr<GradleProjectState>> Projects;  // root first, then depth first
  std::map<std::string, GradleProjectState*> ByPath;
  VersionCatalogs Catalogs;
  // The builds that the settings include (includeBuild, buildSrc), absolute.
  std::vector<std::string> IncludedBuilds;
  // Plugin versions named in settings (pluginManagement { plugins { id ... version } }) and
  // on the class paths of buildSrc and the included builds (plugin id to version).
  std::map<std::string, std::string> PluginVersions;
  // Precompiled script plugins and binary plugins of the build's own, by id.
  std::map<std::string, OwnPlugin> OwnPlugins;
  // The Kotlin embedded in the build's Gradle (by the wrapper's distribution), "" when not known:
  // kotlin-dsl builds compile with it and take its version for kotlin("x").
  std::string EmbeddedKotlinVersion;
  // Entries of the root's versions.properties (the refreshVersions plugin).
  std::map<std::string, std::string> RefreshVersions;
  SettingsState Settings;
  // Binary plugins registered by the projects of this build (gradlePlugin { plugins { } }): id
  // to implementation class.
  std::map<std::string, std::string> RegisteredPlugins;

  GradleProjectState* Root() const { return Projects.empty() ? nullptr : Projects[0].get(); }
  GradleProjectState* Find(const std::string& path) const {
    auto it = ByPath.find(path);
    return it == ByPath.end() ? nullptr : it->second;
  }
  // The project whose build script is `script`, or nullptr.
  GradleProjectState* ProjectOfScript(const std::string& script) const;
};

}  // namespace tw::gradle
