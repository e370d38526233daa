// Gradle's order of configuration, without running Gradle: the settings script first (the
// projects it includes, their directories and build scripts, the included builds and version
// catalogs), then every project from the root down, each project's build script run against it
// with the closures of allprojects { }, subprojects { } and configure(...) run on their targets
// where the script calls them, and the plugins of the build's own (precompiled script plugins,
// binary plugins of buildSrc and included builds) run against the project that applies them.
// Each build is configured once per run, and each script is read and parsed once.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gradle/declarations.h"
#include "gradle/gradle_build.h"
#include "util/environment.h"

namespace tw::gradle {

class ScriptLibrary;

class GradleBuilds {
 public:
  // `user_properties`: the gradle.properties files of the user's Gradle home that apply, in
  // increasing precedence (they need not exist).
  GradleBuilds(const Environment& env, std::vector<std::string> user_properties);
  ~GradleBuilds();
  GradleBuilds(const GradleBuilds&) = delete;
  GradleBuilds& operator=(const GradleBuilds&) = delete;

  // The configured build that `script` is a project build script of (nullptr when it is none:
  // an applied script, a script plugin, a settings script of no build). A build script that no
  // settings script includes is the single project of a build of its own.
  GradleBuildState* BuildOfScript(const std::string& script);
  // The configured build whose settings script (or, without one, root directory) is given.
  GradleBuildState* BuildAt(const std::string& root_dir, const std::string& settings);

  // The project build scripts of the builds of `files` (the scan's Gradle files): every
  // project's script, those that do not exist named as their build.gradle would be, in the
  // order of the files and then of the projects. Applied scripts, precompiled script plugins
  // and settings scripts are not among them.
  std::vector<std::string> ModuleScripts(const std::vector<std::string>& files);

  // What every project of the build that `script` is a project script of declares (the module's
  // own project among them, by its script); nothing when the script is no project's.
  std::optional<BuildDeclarations> Declarations(const std::string& script);
  // The record of one configured project.
  ProjectDeclarationsPtr DeclarationsOf(const GradleProjectState& project);

  // Evaluates a project now if it has not been (evaluationDependsOn).
  void EnsureEvaluated(GradleProjectState* project);

  ScriptLibrary& Library() { return *library_; }

  // A scope a closure captures: closures held in a scope's own variables make a cycle of shared
  // pointers, so the builds empty every captured scope when they go.
  void KeepScope(const std::shared_ptr<struct EvalScope>& scope);
  // A map or list a closure's delegate holds (a block's own state, with(map) { }): a closure
  // stored into it is a cycle too, so the builds empty it when they go.
  void KeepContainer(const Value& delegate);
  const Environment& Env() const { return env_; }
  // The objects of the Kotlin `object` declarations of the logic builds, by declaration: made
  // once per run.
  std::map<const Node*, Value>& Singletons() { return singletons_; }

 private:
  GradleBuildState* Configure(const std::string& root_dir, const std::string& settings);
  void CreateProjects(GradleBuildState* build);
  void IndexOwnPlugins(GradleBuildState* build);
  void ReadPropertiesAndCatalogs(GradleBuildState* build);
  void EvaluateProject(GradleBuildState* build, GradleProjectState* project);
  // The project of one of `p`'s build's included builds that publishes group:name, or nullptr.
  const GradleProjectState* ComponentProject(const GradleProjectState& p, const std::string& group,
                                             const std::string& name);

  const Environment& env_;
  std::vector<std::string> user_properties_;
  std::unique_ptr<ScriptLibrary> library_;
  std::map<std::string, std::unique_ptr<GradleBuildState>> builds_;  // by root directory
  std::map<std::string, std::string> settings_of_dir_;
  std::vector<std::string> configuring_;  // builds being configured (included builds recurse)
  std::map<const GradleProjectState*, ProjectDeclarationsPtr> declarations_;
  std::set<const EvalScope*> kept_;
  std::vector<std::shared_ptr<EvalScope>> captured_;
  std::set<const void*> kept_containers_;
  std::vector<std::shared_ptr<ValueMap>> captured_maps_;
  std::vector<std::shared_ptr<ValueList>> captured_lists_;
  std::map<const Node*, Value> singletons_;
};

// The version of a plugin as the project sees it: requested with a version by the project or a
// parent (apply false included), named by the settings or on a class path of the build; for the
// Kotlin plugins, any Kotlin plugin's. "" when none is known.
std::string PluginVersionOf(const GradleProjectState& p, const std::string& id);

// The type-safe accessor path of a project path: ":core:data-model" gives "core.dataModel"
// (kebab-case and snake_case names turned into lower camel case).
std::string ProjectAccessorPath(std::string_view project_path);

}  // namespace tw::gradle
