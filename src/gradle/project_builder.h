// The model of one Gradle module for dependency collection: the declarations of its project as
// the evaluator configured the build (gradle/build_configurator.h), with the projects its
// project dependencies reach, each as a JavaProject that collection follows.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gradle/build_configurator.h"
#include "maven/driver.h"
#include "maven/java_model.h"
#include "maven/java_project.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::gradle {

using maven::GradlePlugin;
using maven::JavaCoordinates;
using maven::JavaDependency;
using maven::JavaDependencyList;
using maven::JavaRepository;

// What one project of the build declares, as dependency collection follows it through a
// project dependency. Shared by reference.
struct PartialGradleProject : maven::JavaProject {
  JavaDependencyList GetDependencies() const override { return Dependencies; }
  std::string GetProjectFile() const override { return GradleFile; }
  std::vector<JavaRepository> GetRepositories() const override { return Repositories; }

  std::string GradleFile;
  JavaDependencyList Dependencies;
  std::vector<JavaRepository> Repositories;
  std::vector<GradlePlugin> Plugins;
};

// The model of one module build script.
struct GradleProject {
  std::string GradleFile;
  std::string ProjectDir;
  JavaDependencyList Dependencies;
  // Never empty; no Id appears twice.
  std::vector<JavaRepository> Repositories;
  // Every project reached through project dependencies (the module itself excluded), by script.
  std::map<std::string, std::shared_ptr<PartialGradleProject>> ModulesInfo;
  std::vector<GradlePlugin> Plugins;
  // The BOMs that manage the module's versions (platforms, BOM imports, Spring Boot's), in
  // order of precedence.
  JavaDependencyList Boms;
  // What the module's project and every project of its build declare, by build script and path.
  BuildDeclarations Declarations;
  // The project's own coordinates (group, name, version) where the build declares them; empty
  // otherwise.
  maven::MavenCoordinates Coordinates;

  // The module's identifier: derived from the reached modules, the repositories and the
  // dependencies.
  std::string Uuid() const;
};

class GradleProjectBuilder {
 public:
  // `builds` holds the builds configured so far in the run; without it the builder configures
  // its own (the user's gradle.properties found with `env`).
  GradleProjectBuilder(const Environment& env, std::string project_dir,
                       std::shared_ptr<GradleBuilds> builds = nullptr);

  // The model of `build_script`. A script that is no project's of any build gives an empty
  // model with the central repository.
  Result<GradleProject> BuildProject(const std::string& build_script) const;

  std::string ProjectDir;

 private:
  const Environment& env_;
  std::shared_ptr<GradleBuilds> builds_;
};

// The builds of a run, with the gradle.properties of the user's Gradle home that `env` names.
std::shared_ptr<GradleBuilds> NewGradleBuilds(const Environment& env,
                                              const std::string& project_dir);

// The repository the module gets when nothing declares one.
const JavaRepository& DefaultGradleRepository();

// The "PROJECT" record of a project path (":a:b" gives module-a-b) pointing at its script.
std::shared_ptr<JavaDependency> NewProjectDependencyRecord(const std::string& module_path,
                                                           const std::string& script);

// The dependency records of one project's declarations: external ones (platforms left out)
// and project ones, without repeats; the platforms go to `platforms` when given.
JavaDependencyList DependencyRecords(const ProjectDeclarations& project,
                                     JavaDependencyList* platforms = nullptr);

}  // namespace tw::gradle
