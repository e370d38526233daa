// Builds the model of one Gradle module from its build script, the scripts beside it and the
// scripts of the modules it depends on (found through the settings script).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gradle/declarations.h"
#include "gradle/gradle_parser.h"
#include "maven/java_model.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::gradle {

// The model of one module build script.
struct GradleProject {
  std::string GradleFile;
  std::string ProjectDir;
  JavaDependencyList Dependencies;
  // Never empty; no Id appears twice.
  std::vector<JavaRepository> Repositories;
  // Every module reached through project dependencies (the module itself excluded), by script.
  std::map<std::string, std::shared_ptr<PartialGradleProject>> ModulesInfo;
  std::vector<GradlePlugin> Plugins;
  // The BOMs that manage the module's versions (platforms, BOM imports, Spring Boot's), in
  // order of precedence.
  JavaDependencyList Boms;
  // What the module's project and every project it reaches declare, by build script and path.
  BuildDeclarations Declarations;

  // The module's identifier: derived from the reached modules, the repositories and the
  // dependencies.
  std::string Uuid() const;
};

// Build scripts to the partial project being built for each, shared by one BuildProject call
// and its whole recursion.
using VisitedProjects = std::map<std::string, std::shared_ptr<PartialGradleProject>>;
// Scripts parsed within one InternalBuildProject call, and those that failed to parse.
using ParsedScripts = std::map<std::string, std::shared_ptr<PartialGradleProject>>;
using FailedScripts = std::set<std::string>;

class GradleProjectBuilder {
 public:
  // Settings scripts and the user's gradle.properties are found with `env`.
  GradleProjectBuilder(const Environment& env, std::string project_dir)
      : ProjectDir(std::move(project_dir)), env_(env) {}

  // The model of `build_script`; `secondary_scripts` are the build.gradle and settings.gradle
  // files the module directory offers besides it.
  Result<GradleProject> BuildProject(const std::string& build_script,
                                     const std::vector<std::string>& secondary_scripts) const;

  std::string ProjectDir;

 private:
  const Environment& env_;
};

// The repository the module gets when nothing declares one.
const JavaRepository& DefaultGradleRepository();

class ScriptContexts;

// `contexts` (may be null: every script is read without outside values) gives each script its
// catalogs and outside properties.
Result<std::shared_ptr<PartialGradleProject>> InternalBuildProject(
    const Environment& env, const std::string& project_dir, const std::string& build_script,
    const std::vector<std::string>& secondary_scripts, VisitedProjects* visited,
    ScriptContexts* contexts = nullptr);

// The project-dependency records of the main script, each pointing at the absolute, clean path
// of the depended-on module's build script.
JavaDependencyList IdentifyProjectDependencies(const Environment& env,
                                               const std::string& main_build_script,
                                               ParsedScripts* parsed, FailedScripts* failed);

// The script's repositories renamed after the script's path relative to the project directory.
std::vector<JavaRepository> BuildRepositories(const std::string& project_dir,
                                              const std::string& script,
                                              const PartialGradleProject& project);

// Whether a module location names a directory (rather than a build script).
bool LooksLikeDirectory(const std::string& path);

// The projects that the settings scripts among `files` include but that have no build script of
// their own (their parents' scripts configure them): for each, the path its build.gradle would
// have, in the order declared. Gradle builds them all the same.
std::vector<std::string> ScriptlessProjectScripts(const std::vector<std::string>& files);

// The nearest settings script in the directory (relative ones are taken from `env`'s working
// directory) or above it.
Result<std::string> LocateSettingsGradleFile(const Environment& env, const std::string& dir);
// The nearest settings script from an absolute directory up to `volume` (both included).
Result<std::string> LocateSettingsGradleFileBelow(const std::string& abs_dir,
                                                  const std::string& volume);

}  // namespace tw::gradle
