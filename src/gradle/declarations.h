// What one Gradle project declares, as its build logic configures it: the dependencies with the
// configuration each is declared in, the dependency constraints, the exclusions and forced
// versions of its configurations, and what the project carries besides (repositories, plugins,
// the BOMs a plugin manages versions with). The build-script reading produces one record per
// project; dependency resolution reads nothing else of the scripts.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "maven/java_model.h"

namespace tw::gradle {

// A version as Gradle's rich version notation states it. A plain "1.2" in a notation is a
// `Require`; "1.2!!" is a `Strictly`; "[1.0,2.0)!!1.5" is a strict range with a preference.
struct RichVersion {
  // The lowest version accepted: conflict resolution may raise it. May be dynamic ("1.+",
  // "latest.release", "[1.0,2.0)"). Empty when the notation gives no version (a platform, a
  // constraint or the lockfile then decides).
  std::string Require;
  // The only version (or range) accepted; it wins over every other request of the module's graph,
  // downwards too. Empty when not strict.
  std::string Strictly;
  // The version taken when nothing else asks for one; never raises another request.
  std::string Prefer;
  // Versions or ranges never selected ("1.3.1", "[2.0,)").
  std::vector<std::string> Reject;

  bool Empty() const {
    return Require.empty() && Strictly.empty() && Prefer.empty() && Reject.empty();
  }
  // The version a single request of this alone resolves to before any conflict: strictly, else
  // require, else prefer.
  const std::string& Requested() const {
    return !Strictly.empty() ? Strictly : !Require.empty() ? Require : Prefer;
  }
  bool operator==(const RichVersion&) const = default;
};

// The version text of a string notation ("1.2", "1.2!!", "[1,2)!!1.5") as a rich version.
RichVersion ParseVersionNotation(std::string_view text);

// exclude(group: 'g', module: 'm'): an empty field matches any group or module.
struct ModuleExclusion {
  std::string Group;
  std::string Module;

  bool Matches(std::string_view group, std::string_view module) const {
    return (Group.empty() || Group == "*" || Group == group) &&
           (Module.empty() || Module == "*" || Module == module);
  }
  bool operator==(const ModuleExclusion&) const = default;
};

// What the declaration asks of its target: the library itself, or the target as a platform
// (its constraints only; a Maven POM read as a BOM), enforced or not.
enum class DeclarationVariant { kLibrary, kPlatform, kEnforcedPlatform };

// One dependency of one configuration, as declared.
struct DependencyDeclaration {
  // The configuration as written: "implementation", "testRuntimeOnly", "kapt",
  // "jvmMainImplementation", "commonTestImplementation", "detekt", ...
  std::string Configuration;

  // An external module (ProjectPath empty): group and name, the version asked for, and the
  // artifact named by the notation ("g:a:v:classifier@extension"); empty classifier and
  // extension take the module's main artifact.
  std::string Group;
  std::string Name;
  RichVersion Version;
  std::string Classifier;
  std::string Extension;

  // A project of the build (project(':lib')): its path, and the absolute path of its build
  // script when known. `TargetConfiguration` is the configuration named by
  // project(path: ':lib', configuration: 'x'); empty for a variant-aware project dependency.
  std::string ProjectPath;
  std::string ProjectFile;
  std::string TargetConfiguration;

  DeclarationVariant Variant = DeclarationVariant::kLibrary;
  // testFixtures(...): the target's test-fixtures variant instead of its main one.
  bool TestFixtures = false;
  // transitive = false: the target alone, none of its dependencies.
  bool Transitive = true;
  // force = true on the declaration (Gradle's older form of strictly).
  bool Forced = false;
  // exclude(group: ..., module: ...) inside the declaration's block.
  std::vector<ModuleExclusion> Excludes;

  // Where it was written, for messages: the script and its line (0 when unknown).
  std::string Script;
  int Line = 0;

  bool IsProject() const { return !ProjectPath.empty() || !ProjectFile.empty(); }
  // "group:name" of an external module.
  std::string ModuleId() const { return Group + ":" + Name; }
};

// An entry of dependencies { constraints { <configuration>(notation) } }: it takes part in
// version selection of the module wherever the module appears in that configuration's graph,
// but never brings the module in by itself.
struct ConstraintDeclaration {
  std::string Configuration;
  std::string Group;
  std::string Name;
  RichVersion Version;
  std::string Script;
  int Line = 0;

  std::string ModuleId() const { return Group + ":" + Name; }
};

// configurations.all { exclude(...) } (Configuration empty) or
// configurations.<name> { exclude(...) } / configurations.named("<name>") { ... }.
struct ConfigurationExclusion {
  std::string Configuration;
  ModuleExclusion Exclusion;
};

// resolutionStrategy.force("g:a:v") of configurations.all (Configuration empty) or of one
// configuration.
struct ForcedModule {
  std::string Configuration;
  std::string Group;
  std::string Name;
  std::string Version;
};

// One configuration's own settings: configurations { x { extendsFrom y } },
// val x by configurations.creating { extendsFrom(y) }. Only configurations the script configures
// this way are listed; Gradle's own (implementation extends api, ...) are known to the resolver.
struct ConfigurationDeclaration {
  std::string Name;
  std::vector<std::string> ExtendsFrom;
  // transitive = false on the configuration.
  bool Transitive = true;
};

// Everything dependency resolution needs of one project of the build.
struct ProjectDeclarations {
  // ":" for the root project, ":lib", ":a:b" for the others.
  std::string ProjectPath;
  // The project's build script, absolute (the module's identity), and its directory.
  std::string BuildScript;
  std::string ProjectDir;
  // The coordinates the project publishes under: its name, and the group and version where the
  // build sets them to known texts (scripts, allprojects { }, gradle.properties); group and
  // version empty otherwise.
  std::string Group;
  std::string Name;
  std::string Version;

  // In the order the build logic declares them (after plugins and parents' blocks ran).
  std::vector<DependencyDeclaration> Dependencies;
  std::vector<ConstraintDeclaration> Constraints;
  std::vector<ConfigurationExclusion> Exclusions;
  std::vector<ForcedModule> Forces;
  std::vector<ConfigurationDeclaration> Configurations;

  // The project's repositories, in order, without a repeated Id.
  std::vector<maven::JavaRepository> Repositories;
  std::vector<maven::GradlePlugin> Plugins;
  // The BOMs whose management applies to every dependency of the project, transitive ones
  // included, as the dependency-management plugin applies it (mavenBom imports, Spring Boot's
  // BOM with that plugin), in order of precedence; type "pom".
  maven::JavaDependencyList ManagedBoms;
};

using ProjectDeclarationsPtr = std::shared_ptr<const ProjectDeclarations>;

// The declarations of the projects one module's resolution may reach, by build script (absolute
// path) and by project path. The module's own project is among them.
struct BuildDeclarations {
  std::map<std::string, ProjectDeclarationsPtr> ByScript;
  std::map<std::string, ProjectDeclarationsPtr> ByPath;

  void Add(const ProjectDeclarationsPtr& project);
  // The project a project dependency names: by its script when given, else by its path;
  // nullptr when the build holds none.
  ProjectDeclarationsPtr Find(const DependencyDeclaration& dependency) const;
};

}  // namespace tw::gradle
