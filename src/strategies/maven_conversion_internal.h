// Parts of the Maven conversion that only its tests call.
#pragma once

#include "strategies/maven_conversion.h"

namespace tw::strategies {

// (module file, module directory, strategy name, results) -> the module. Whether a component's
// file is present is asked through the run's stat cache when one is given.
ModuleInfo JavaResultsToModuleInfo(const std::string& module_file, const std::string& module_dir,
                                   const std::string& strategy,
                                   const maven::JavaResolutionResults& results, StatCache* stats);

}  // namespace tw::strategies
