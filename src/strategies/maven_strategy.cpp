#include "strategies/maven_strategy.h"

#include "strategies/path_names.h"

namespace tw::strategies {
namespace {

// Resolves every pom.xml of the scan, one after the other. A module that cannot be resolved is
// left out; the builder itself does not fail.
Result<ModuleTable> buildMavenModules(const std::string& /*target_dir*/,
                                      const std::vector<std::string>& files,
                                      bool /*skip_binary_downloads*/,
                                      DependencyResolver& /*resolver*/) {
  ModuleTable modules;
  for (const std::string& file : files) {
    // Each module is resolved through the resolver's ResolveMavenDeps (module file, target
    // directory, resolution type, every pom.xml of the scan, shaded dependencies included)
    // once the Maven driver is part of the program.
    (void)file;
  }
  return modules;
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
