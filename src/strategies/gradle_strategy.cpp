#include "strategies/gradle_strategy.h"

#include "strategies/gradle_builder.h"
#include "strategies/path_names.h"

namespace tw::strategies {
namespace {

// Resolves every Gradle script of the scan except settings.gradle through the run's resolver.
Result<ModuleTable> buildGradleModules(const std::string& target_dir,
                                       const std::vector<std::string>& files,
                                       bool skip_binary_downloads, DependencyResolver& resolver) {
  return resolveGradleModules(
      target_dir, files, skip_binary_downloads,
      [&resolver](const std::string& module_file, const std::string& project_dir,
                  ResolutionType type, const std::vector<std::string>& secondary_files,
                  bool include_shaded) {
        return resolver.ResolveGradleDeps(module_file, project_dir, type, secondary_files,
                                          include_shaded);
      });
}

}  // namespace

// Each pattern is compiled once, on first use; both are constant texts that always compile.
const re2::RE2& settingsGradleFileRe() {
  static const re2::RE2 re(R"(^(?i)settings\.gradle$)");
  return re;
}
const re2::RE2& wellKnownGradleFilesRe() {
  static const re2::RE2 re(R"(^(?i)(settings|build)\.gradle$)");
  return re;
}

scan::SelectedFiles GradleFileVisitor::Visit(const std::string& path,
                                             scan::SelectedFiles selected) const {
  if (ToLowerAscii(PathBase(path)).ends_with(".gradle")) selected[path] = true;
  return selected;
}

std::unique_ptr<scan::FileVisitor> GradleStrategy::GetFileVisitor() const {
  return std::make_unique<GradleFileVisitor>();
}

ProjectBuilder GradleStrategy::GetProjectBuilder() const { return buildGradleModules; }

std::vector<std::string> getSecondaryGradleModuleFiles(const std::vector<std::string>& files) {
  std::vector<std::string> out;
  for (const std::string& file : files) {
    if (re2::RE2::PartialMatch(PathBase(file), wellKnownGradleFilesRe())) out.push_back(file);
  }
  return out;
}

}  // namespace tw::strategies
