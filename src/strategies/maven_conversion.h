// Turning Java resolution results into output modules (shared by the Maven and Gradle
// strategies), the module name of a build file, and the Maven strategy's builder.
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

// (module file, module directory, strategy name, results) -> the module. Replaceable.
using ToOutputModelFn = std::function<ModuleInfo(const std::string& module_file,
                                                 const std::string& module_dir,
                                                 const std::string& strategy,
                                                 const maven::JavaResolutionResults& results)>;
extern ToOutputModelFn toOutputModel;

// The default conversion.
ModuleInfo javaResultsToModuleInfo(const std::string& module_file, const std::string& module_dir,
                                   const std::string& strategy,
                                   const maven::JavaResolutionResults& results);

// The name of the file's directory and the file's name without extension, e.g. "app/pom".
std::string CalcModuleNameFromFile(const std::string& path);

// One Maven resolution: (module file, project directory, resolution type, every pom.xml of the
// scan, include-shaded flag).
using MavenResolveFn = std::function<Result<maven::JavaResolutionResults>(
    const std::string& module_file, const std::string& project_dir, ResolutionType type,
    const std::vector<std::string>& module_files, bool include_shaded)>;

// The Maven strategy's builder: resolves every pom.xml, one after the other, and converts the
// results. A module whose resolution fails is left out; the builder itself never fails.
ModuleTable resolveMavenModules(const std::string& target_dir, const std::vector<std::string>& files,
                              bool skip_binary_downloads, const MavenResolveFn& resolve);

}  // namespace tw::strategies
