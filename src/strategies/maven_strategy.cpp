#include "strategies/maven_strategy.h"

#include "strategies/maven_conversion.h"
#include "strategies/module_guard.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::strategies {

scan::SelectedFiles MavenFileVisitor::Visit(const std::string& path,
                                            scan::SelectedFiles selected) const {
  if (AsciiLower(PathBase(path)) == "pom.xml") selected[path] = true;
  return selected;
}

std::unique_ptr<scan::FileVisitor> MavenStrategy::GetFileVisitor() const {
  return std::make_unique<MavenFileVisitor>();
}

Result<ModuleTable> MavenStrategy::BuildModules(const BuildRequest& request) const {
  ModuleTable modules;
  // Every resolution sees the same modules: they are built once.
  maven::MavenModuleSet tree;
  for (const std::string& file : request.Files) {
    Result<maven::JavaResolutionResults> results = GuardModule(file, [&] {
      return maven::ResolveMavenDeps(request.Run, {.ModuleFile = file,
                                                   .ProjectDir = request.TargetDir,
                                                   .Type = request.Type,
                                                   .ModuleFiles = request.Files,
                                                   .IncludeShaded = true,
                                                   .Modules = &tree});
    });
    AddJavaModule(modules, file, request.TargetDir, kStrategyMaven, results, request.Run.Stats,
                  request.Sbom, request.Sink);
  }
  return modules;
}

}  // namespace tw::strategies
