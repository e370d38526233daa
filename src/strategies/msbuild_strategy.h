// The MSBuild strategy: C# project files are modules; solution files tell the resolver where the
// solution of a project lives.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "nuget/msbuild_resolution.h"
#include "strategies/strategies.h"

namespace tw::strategies {

// Directory path -> the solution file found in that directory.
using SolutionMap = std::map<std::string, std::string>;

// Selects every entry whose lower-cased name ends with ".sln" or ".csproj".
class MSBuildFileVisitor : public scan::FileVisitor {
 public:
  scan::SelectedFiles Visit(const std::string& path, scan::SelectedFiles selected) const override;
};

class MSBuildStrategy : public Strategy {
 public:
  std::unique_ptr<scan::FileVisitor> GetFileVisitor() const override;
  Result<ModuleTable> BuildModules(const BuildRequest& request) const override;
};

// The output module of a resolved project: its own dependencies in Dependencies ("[]" when it
// has none), every resolved package and project reference in Components.
ModuleInfo MSBuildResultsToModuleInfo(const std::string& project_file,
                                      const nuget::MSBuildResolutionResults& results);

// Maps the directory of every file with the extension ".sln" (exact case) to that file; of
// several solutions in one directory the last in list order wins.
SolutionMap GetSolutionMap(const std::vector<std::string>& files);

// The solution of the project's own directory or of the nearest directory above it, up to and
// including the root; empty when there is none.
std::string GetSolutionFile(const std::string& project_file, const SolutionMap& solutions);

}  // namespace tw::strategies
