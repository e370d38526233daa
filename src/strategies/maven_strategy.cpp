#include "strategies/maven_strategy.h"

#include "strategies/maven_conversion.h"
#include "strategies/path_names.h"
#include "util/logging.h"

namespace tw::strategies {

scan::SelectedFiles MavenFileVisitor::Visit(const std::string& path,
                                            scan::SelectedFiles selected) const {
  if (ToLowerAscii(PathBase(path)) == "pom.xml") selected[path] = true;
  return selected;
}

std::unique_ptr<scan::FileVisitor> MavenStrategy::GetFileVisitor() const {
  return std::make_unique<MavenFileVisitor>();
}

Result<ModuleTable> MavenStrategy::BuildModules(const BuildRequest& request) const {
  ModuleTable modules;
  for (const std::string& file : request.Files) {
    Result<maven::JavaResolutionResults> results = maven::ResolveMavenDeps(
        request.Run, {file, request.TargetDir, request.Type, request.Files, true});
    if (!results.ok()) {
      logging::Debugf("Failed to get dependencies for module file: \"%s\"", file);
      // The user learns at the default level which module is missing and why.
      logging::Warnf("Module file \"%s\" is left out of the output: %s", file,
                     results.error().Text());
      continue;
    }
    ModuleInfo& module = modules[file];
    module = JavaResultsToModuleInfo(file, request.TargetDir, kStrategyMaven, *results);
    PackComponents(module);
  }
  return modules;
}

}  // namespace tw::strategies
