// Dependency resolution of one Gradle module as Gradle does it. Each of the module's classpaths
// (the main runtime classpath, the compile classpath when compileOnly dependencies join it, the
// test classpath, and every tool configuration such as annotationProcessor or kapt) is a graph of
// its own: a module (group:name) appears in a graph once, at the highest version any path of that
// graph asks for (Gradle's version ordering), unless a strict version, a forced version, an
// enforced platform or a locked version says otherwise; constraints and platforms raise the
// versions of modules that are in the graph without bringing any in; exclusions on declarations
// and on configurations prune. Project dependencies bring what the depended-on project's
// variants expose: its api dependencies on the compile classpath, its implementation and
// runtimeOnly ones on the runtime classpath only, never its compileOnly or test ones.
//
// The graphs meet in one list of components, one per resolved module version (and artifact):
// each takes the widest scope it has in any graph (compile > runtime > provided > test) and
// keeps as includers every component that asked for its module in a graph where it won.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gradle/component_source.h"
#include "gradle/declarations.h"
#include "maven/java_model.h"

namespace tw::gradle {

// What a configuration's declarations are for, from its name.
enum class ConfigurationUse {
  kCompile,      // api, implementation, compile (and <sourceSet>Api, ...Implementation)
  kRuntime,      // runtimeOnly, runtime
  kCompileOnly,  // compileOnly, compileOnlyApi
  kTool,         // annotationProcessor, kapt, ksp, and every other configuration
};

struct ConfigurationRole {
  ConfigurationUse Use = ConfigurationUse::kTool;
  // A configuration of a test source set: test*, androidTest*, testFixtures*, jvmTest*,
  // integrationTest*, ...
  bool Test = false;
};

// The scope a dependency declared in the configuration gets: "compile", "runtime", "provided"
// or "test".
std::string ScopeOfConfiguration(std::string_view configuration);

// A lockfile's state for one module: the locked version of each module by the classpaths
// (lock configurations such as "runtimeClasspath", "testCompileClasspath") it is locked for.
struct LockState {
  // Where it was read from, for the INFO line; empty when the module has no lockfile.
  std::string Source;
  struct Entry {
    std::string Group;
    std::string Name;
    std::string Version;
    std::vector<std::string> Configurations;
  };
  std::vector<Entry> Entries;
  bool Locked() const { return !Source.empty(); }
};

// One resolved component as the output lists it, with the repositories to fetch it from.
struct ResolvedGraph {
  std::vector<maven::DependencyDownload> Collected;
  std::vector<maven::DependencyDownload> Uncollected;
  // Set when the graph went past kMaxGraphNodes or kMaxGraphEdges: the walk stopped there and
  // the module fails with this text.
  std::string TooLarge;
};

struct GraphRequest {
  // The module's own project and those it may reach through project dependencies.
  const ProjectDeclarations* Module = nullptr;
  const BuildDeclarations* Build = nullptr;
  // The managed versions the dependency-management plugin applies (from the module's
  // ManagedBoms), group:artifact -> version.
  std::map<std::string, std::string> Managed;
  LockState Lock;
  // The repositories every component is fetched from.
  maven::RepositoryList Repositories;
  // For WARN lines.
  std::string ModuleFile;
};

// Resolves every classpath of the module and lists the components.
ResolvedGraph ResolveGradleGraph(const GraphRequest& request, ComponentSource& source);

}  // namespace tw::gradle
