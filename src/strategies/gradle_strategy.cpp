#include "strategies/gradle_strategy.h"

#include "gradle/driver.h"
#include "strategies/gradle_strategy_internal.h"
#include "strategies/maven_conversion.h"
#include "strategies/module_guard.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::strategies {
namespace {}  // namespace

// Each pattern is compiled once, on first use; both are constant texts that always compile.
const re2::RE2& SettingsGradleFilePattern() {
  static const re2::RE2 kRe(R"(^(?i)settings\.gradle(\.kts)?$)");
  return kRe;
}
const re2::RE2& WellKnownGradleFilePattern() {
  static const re2::RE2 kRe(R"(^(?i)(settings|build)\.gradle(\.kts)?$)");
  return kRe;
}

scan::SelectedFiles GradleFileVisitor::Visit(const std::string& path,
                                             scan::SelectedFiles selected) const {
  const std::string name = AsciiLower(PathBase(path));
  if (name.ends_with(".gradle") || name.ends_with(".gradle.kts")) selected[path] = true;
  return selected;
}

std::unique_ptr<scan::FileVisitor> GradleStrategy::GetFileVisitor() const {
  return std::make_unique<GradleFileVisitor>();
}

Result<ModuleTable> GradleStrategy::BuildModules(const BuildRequest& request) const {
  ModuleTable modules;
  const std::vector<std::string> secondary = GetSecondaryGradleModuleFiles(request.Files);
  // The modules are the builds' projects: each build is configured once for the run (settings
  // first, then its projects from the root down), and every project is a module under its
  // build script (or the build.gradle it would have). Applied scripts, script plugins and
  // settings scripts are none.
  std::shared_ptr<gradle::GradleBuilds> builds =
      gradle::NewGradleBuilds(request.Run.Env, request.TargetDir);
  const std::vector<std::string> files = builds->ModuleScripts(request.Files);
  for (const std::string& file : files) {
    logging::Debugf("Resolving module \"%s\" with secondary modules %v", file,
                    BracketedList(secondary));
    Result<maven::JavaResolutionResults> results = GuardModule(file, [&] {
      return gradle::ResolveGradleDeps(request.Run, {.ModuleFile = file,
                                                     .ProjectDir = request.TargetDir,
                                                     .Type = request.Type,
                                                     .IncludeShaded = true,
                                                     .Builds = builds});
    });
    AddJavaModule(modules, file, request.TargetDir, kStrategyGradle, results, request.Run.Stats,
                  request.Sbom, request.Sink);
  }
  return modules;
}

std::vector<std::string> GetSecondaryGradleModuleFiles(const std::vector<std::string>& files) {
  std::vector<std::string> out;
  for (const std::string& file : files) {
    if (re2::RE2::PartialMatch(PathBase(file), WellKnownGradleFilePattern())) out.push_back(file);
  }
  return out;
}

}  // namespace tw::strategies
