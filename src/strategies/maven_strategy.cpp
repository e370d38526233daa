#include "strategies/maven_strategy.h"

#include "strategies/maven_conversion.h"
#include "strategies/path_names.h"

namespace tw::strategies {
namespace {

// Resolves every pom.xml of the scan, one after the other. A module that cannot be resolved is
// left out; the builder itself does not fail.
Result<ModuleTable> buildMavenModules(const std::string& target_dir,
                                      const std::vector<std::string>& files,
                                      bool skip_binary_downloads, DependencyResolver& resolver) {
  return resolveMavenModules(
      target_dir, files, skip_binary_downloads,
      [&resolver](const std::string& module_file, const std::string& project_dir,
                  ResolutionType type, const std::vector<std::string>& module_files,
                  bool include_shaded) {
        return resolver.ResolveMavenDeps(module_file, project_dir, type, module_files,
                                         include_shaded);
      });
}

}  // namespace

scan::SelectedFiles MavenFileVisitor::Visit(const std::string& path,
                                            scan::SelectedFiles selected) const {
  if (ToLowerAscii(PathBase(path)) == "pom.xml") selected[path] = true;
  return selected;
}

std::unique_ptr<scan::FileVisitor> MavenStrategy::GetFileVisitor() const {
  return std::make_unique<MavenFileVisitor>();
}

ProjectBuilder MavenStrategy::GetProjectBuilder() const { return buildMavenModules; }

}  // namespace tw::strategies
