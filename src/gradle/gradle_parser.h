// Scanning of Gradle build and settings scripts. The scripts are not interpreted: a fixed set of
// regular expressions is run over the whole text and whatever they match counts, wherever it
// stands (comments included).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "maven/java_model.h"
#include "maven/java_project.h"
#include "util/error.h"

namespace tw::gradle {

using maven::GradlePlugin;
using maven::JavaCoordinates;
using maven::JavaDependency;
using maven::JavaDependencyList;
using maven::JavaRepository;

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
};

// The built-in repositories, keyed by the name written in a script ("mavenCentral", "jcenter",
// "google"). The table never changes, so every project that declares one gets the same record.
const std::map<std::string, JavaRepository>& builtInRepositories();
// The dependencies a script gets for gradleApi() / gradleTestKit(), keyed "gradle-core-api"
// and "gradle-test-kit"; shared records.
const std::map<std::string, std::shared_ptr<JavaDependency>>& builtInDependencies();

// Reads and scans one script. Fails only when the file cannot be read.
Result<std::shared_ptr<PartialGradleProject>> ParseBuildScript(const std::string& path);

JavaDependencyList identifyThirdPartyDependencies(std::string_view text);
std::vector<JavaRepository> identifyRepositories(std::string_view text);
// Module path to module location (relative, "/"-separated), and the paths sorted.
std::pair<std::map<std::string, std::string>, std::vector<std::string>>
identifyModulesInSettingsFile(std::string_view text);
std::vector<std::string> identifyProjectDeps(std::string_view text);
std::vector<GradlePlugin> identifyPlugins(std::string_view text);
// ":a:b" -> "a/b"; ":" -> "".
std::string getProjectFilePathFromGradlePath(std::string_view module_path);

}  // namespace tw::gradle
