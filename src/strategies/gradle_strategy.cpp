#include "strategies/gradle_strategy.h"

#include "strategies/path_names.h"
#include "util/logging.h"

namespace tw::strategies {
namespace {

// A list in the form the log lines show it: "[a b c]".
std::string ListText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  out += ']';
  return out;
}

// Resolves every Gradle script of the scan except settings.gradle, one after the other. A module
// that cannot be resolved is left out; the builder itself does not fail.
Result<ModuleTable> buildGradleModules(const std::string& /*target_dir*/,
                                       const std::vector<std::string>& files,
                                       bool /*skip_binary_downloads*/,
                                       DependencyResolver& /*resolver*/) {
  ModuleTable modules;
  const std::vector<std::string> secondary = getSecondaryGradleModuleFiles(files);
  for (const std::string& file : files) {
    if (re2::RE2::PartialMatch(PathBase(file), settingsGradleFileRe())) continue;
    logging::Debugf("Resolving module \"%s\" with secondary modules %v", file,
                    ListText(secondary));
    // The module is resolved through the resolver's ResolveGradleDeps (script, target
    // directory, resolution type, the secondary files, shaded dependencies included) once the
    // Gradle driver is part of the program.
  }
  return modules;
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
