// The Gradle strategy's builder: resolves every Gradle script of the scan except settings.gradle
// and converts the results into output modules.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "maven/driver.h"
#include "strategies/output_model.h"
#include "strategies/resolver.h"
#include "strategies/strategies.h"
#include "util/error.h"

namespace tw::strategies {

// One Gradle resolution: (module build script, project directory, resolution type, the
// settings.gradle and build.gradle files of the scan, include-shaded flag).
using GradleResolveFn = std::function<Result<maven::JavaResolutionResults>(
    const std::string& module_file, const std::string& project_dir, ResolutionType type,
    const std::vector<std::string>& secondary_files, bool include_shaded)>;

// Resolves the scripts one after the other, settings.gradle files left out. A module whose
// resolution fails is left out after a debug line; the builder itself never fails.
ModuleTable resolveGradleModules(const std::string& target_dir,
                                 const std::vector<std::string>& files,
                                 bool skip_binary_downloads, const GradleResolveFn& resolve);

}  // namespace tw::strategies
