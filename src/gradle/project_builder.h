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

#include "gradle/gradle_parser.h"
#include "maven/java_model.h"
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

  // The module's identifier: derived from the reached modules, the repositories and the
  // dependencies.
  std::string Uuid() const;
};

// Build scripts to the partial project being built for each, shared by one BuildProject call
// and its whole recursion.
using VisitedProjects = std::map<std::string, std::shared_ptr<PartialGradleProject>>;
// Scripts parsed within one internalBuildProject call, and those that failed to parse.
using ParsedScripts = std::map<std::string, std::shared_ptr<PartialGradleProject>>;
using FailedScripts = std::set<std::string>;

class GradleProjectBuilder {
 public:
  explicit GradleProjectBuilder(std::string project_dir) : ProjectDir(std::move(project_dir)) {}

  // The model of `build_script`; `secondary_scripts` are the build.gradle and settings.gradle
  // files the module directory offers besides it.
  Result<GradleProject> BuildProject(const std::string& build_script,
                                     const std::vector<std::string>& secondary_scripts) const;

  std::string ProjectDir;
};

// The repository the module gets when nothing declares one.
const JavaRepository& DefaultGradleRepository();

// Replaceable steps of the settings-script lookup.
extern std::function<Result<std::string>(const std::string&)> getAbsolutePath;
extern std::function<std::string(std::string_view)> getVolumeName;
// The path of a regular file named settings.gradle (else settings.gradle.kts) in the directory,
// if there is one.
extern std::function<std::optional<std::string>(const std::string&)> hasSettingsGradleFile;

class ScriptContexts;

// `contexts` (may be null: every script is read without outside values) gives each script its
// catalogs and outside properties.
Result<std::shared_ptr<PartialGradleProject>> internalBuildProject(
    const std::string& project_dir, const std::string& build_script,
    const std::vector<std::string>& secondary_scripts, VisitedProjects* visited,
    ScriptContexts* contexts = nullptr);

// The project-dependency records of the main script, each pointing at the absolute, clean path
// of the depended-on module's build script.
JavaDependencyList identifyProjectDependencies(const std::string& main_build_script,
                                               ParsedScripts* parsed, FailedScripts* failed);

// The script's repositories renamed after the script's path relative to the project directory.
std::vector<JavaRepository> buildRepositories(const std::string& project_dir,
                                              const std::string& script,
                                              const PartialGradleProject& project);

// Whether a module location names a directory (rather than a build script).
bool looksLikeDirectory(const std::string& path);

// The nearest settings script in the directory or above it.
Result<std::string> locateSettingsGradleFile(const std::string& dir);

}  // namespace tw::gradle
