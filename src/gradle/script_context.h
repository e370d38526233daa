// What each script of a build sees from outside itself: the build's version catalogs (declared
// in the settings script, or gradle/libs.versions.toml beside it), the gradle.properties values
// (GRADLE_USER_HOME's over the project directories', a subproject's over its parents') and the
// extra properties of the scripts of its parent projects (the nearest parent's first), and what
// the parents' scripts configure for it (subprojects { }, allprojects { }, project(':x') { }).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gradle/gradle_parser.h"
#include "util/environment.h"

namespace tw::gradle {

class ScriptContexts {
 public:
  // `user_properties`: the gradle.properties files of the user's Gradle home that apply, in
  // increasing precedence (they need not exist).
  // The settings scripts are looked for with `env`'s working directory.
  ScriptContexts(const Environment& env, std::vector<std::string> user_properties)
      : env_(env), user_properties_(std::move(user_properties)) {}

  // The context of a script; built once per script directory.
  const ScriptContext& For(const std::string& script);

 private:
  // The settings script that governs a directory, or empty.
  const std::string& SettingsFor(const std::string& dir);
  const VersionCatalogs& CatalogsFor(const std::string& settings);
  // The build script in `dir` as read with its own context (nothing when there is none).
  std::shared_ptr<const PartialGradleProject> ParentIn(const std::string& dir);
  // The module path (":a:b") of the project in `dir`: the one the settings script declares
  // there, else the one the directory's place below the root gives.
  std::string ModulePathOf(const std::string& settings, const std::string& root_dir,
                           const std::string& dir);
  // The names the settings script gives the projects' build scripts (none without settings).
  const BuildFileNamePatterns& BuildFileNamesFor(const std::string& settings);
  // PluginScriptDirsFor the settings script and root, worked out once per pair.
  const std::vector<std::string>& PluginScriptDirsOf(const std::string& settings,
                                                     const std::string& root_dir);
  // The entries of the versions.properties file in the root directory (none without one).
  const std::map<std::string, std::string>& RefreshVersionsFor(const std::string& root_dir);
  // The gradle.properties values for a project directory, in Gradle's precedence.
  std::map<std::string, std::string> PropertiesFor(const std::string& dir,
                                                   const std::string& root_dir);

  const Environment& env_;
  std::vector<std::string> user_properties_;
  std::map<std::string, ScriptContext> contexts_;    // by script directory
  std::map<std::string, std::string> settings_;      // by directory
  std::map<std::string, VersionCatalogs> catalogs_;  // by settings script
  std::map<std::string, std::map<std::string, std::string>> refresh_versions_;  // by root
  std::map<std::string, BuildFileNamePatterns> build_file_names_;       // by settings script
  std::map<std::string, std::vector<std::string>> plugin_script_dirs_;  // by settings and root
  std::map<std::string, std::shared_ptr<const PartialGradleProject>> parents_;  // by directory
  // By settings script: project directory to module path.
  std::map<std::string, std::map<std::string, std::string>> module_paths_;
};

// The directories of precompiled script plugins of the build whose settings script is
// `settings` (empty when there is none): src/main/kotlin and src/main/groovy of buildSrc and of
// each build the settings include with includeBuild, those that exist.
std::vector<std::string> PluginScriptDirsFor(const std::string& settings,
                                             const std::string& root_dir);

// The directories from `root_dir` down to `dir` (both included) when `dir` lies inside
// `root_dir`; only `dir` otherwise.
std::vector<std::string> DirectoriesFromRoot(const std::string& root_dir, const std::string& dir);

}  // namespace tw::gradle
