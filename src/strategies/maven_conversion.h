// Turning Java resolution results into output modules (shared by the Maven and Gradle
// strategies), the module name of a build file, and the Maven strategy's builder.
#pragma once

#include <string>
#include <vector>

#include "maven/driver.h"
#include "strategies/output_model.h"
#include "strategies/strategies.h"
#include "util/error.h"
#include "util/stat_cache.h"

namespace tw::strategies {

// Adds a module's converted results to the table, or hands the module to `sink` when one is
// given. When its resolution failed, the module is a record of its error (FailedModuleInfo) and
// the user is told which and why (at warning level; the debug line stays).
void AddJavaModule(ModuleTable& modules, const std::string& module_file,
                   const std::string& module_dir, const std::string& strategy,
                   const Result<maven::JavaResolutionResults>& results, StatCache* stats,
                   SbomCollector* sbom = nullptr, ModuleSink* sink = nullptr);

// The name of the file's directory and the file's name without extension, e.g. "app/pom".
std::string CalcModuleNameFromFile(const std::string& path);

}  // namespace tw::strategies
