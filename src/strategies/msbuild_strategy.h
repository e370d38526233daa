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

}  // namespace tw::strategies
