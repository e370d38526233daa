// Parts of the MSBuild strategy that only its tests call: solution files and the conversion.
#pragma once

#include "strategies/msbuild_strategy.h"

namespace tw::strategies {

// The solution of the project's own directory or of the nearest directory above it, up to and
// including the root; empty when there is none.
std::string GetSolutionFile(const std::string& project_file, const SolutionMap& solutions);

// Maps the directory of every file with the extension ".sln" (exact case) to that file; of
// several solutions in one directory the last in list order wins.
SolutionMap GetSolutionMap(const std::vector<std::string>& files);

// The output module of a resolved project: its own dependencies in Dependencies ("[]" when it
// has none), every resolved package and project reference in Components.
ModuleInfo MSBuildResultsToModuleInfo(const std::string& project_file,
                                      const nuget::MSBuildResolutionResults& results);

}  // namespace tw::strategies
