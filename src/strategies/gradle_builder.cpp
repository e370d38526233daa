#include "strategies/gradle_builder.h"

#include "strategies/gradle_strategy.h"
#include "strategies/maven_conversion.h"
#include "strategies/path_names.h"
#include "util/logging.h"

namespace tw::strategies {
namespace {

// A list in its default text form: "[a b c]".
std::string listText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  return out + "]";
}

}  // namespace

ModuleTable resolveGradleModules(const std::string& target_dir,
                                 const std::vector<std::string>& files,
                                 bool skip_binary_downloads, const GradleResolveFn& resolve) {
  ModuleTable modules;
  const std::vector<std::string> secondary = getSecondaryGradleModuleFiles(files);
  for (const std::string& file : files) {
    if (re2::RE2::PartialMatch(PathBase(file), settingsGradleFileRe())) continue;
    logging::Debugf("Resolving module \"%s\" with secondary modules %v", file,
                    listText(secondary));
    Result<maven::JavaResolutionResults> results =
        resolve(file, target_dir, ResolutionTypeFor(skip_binary_downloads), secondary, true);
    if (!results.ok()) {
      logging::Debugf("Failed to get dependencies for module file: \"%s\"", file);
      continue;
    }
    ModuleInfo& module = modules[file];
    module = toOutputModel(file, target_dir, kStrategyGradle, *results);
    PackComponents(module);
  }
  return modules;
}

}  // namespace tw::strategies
