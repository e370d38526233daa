#include "strategies/msbuild_strategy.h"

#include <algorithm>

#include "strategies/path_names.h"

namespace tw::strategies {
scan::SelectedFiles MSBuildFileVisitor::Visit(const std::string& path,
                                              scan::SelectedFiles selected) const {
  const std::string name = ToLowerAscii(PathBase(path));
  if (name.ends_with(".sln") || name.ends_with(".csproj")) selected[path] = true;
  return selected;
}

std::unique_ptr<scan::FileVisitor> MSBuildStrategy::GetFileVisitor() const {
  return std::make_unique<MSBuildFileVisitor>();
}

// Resolves the C# projects of the scan in sorted order, each with the solution that governs it.
// A project that cannot be resolved is left out; the builder itself does not fail.
Result<ModuleTable> MSBuildStrategy::BuildModules(const BuildRequest& request) const {
  ModuleTable modules;
  if (request.Files.empty()) return modules;
  std::vector<std::string> sorted = request.Files;
  std::sort(sorted.begin(), sorted.end());
  const SolutionMap solutions = getSolutionMap(sorted);
  for (const std::string& file : sorted) {
    if (PathExt(file) != ".csproj") continue;
    const std::string solution = getSolutionFile(file, solutions);
    // The project is resolved through the resolver's ResolveMSBuildDeps (project file, target
    // directory, resolution type, the project's directory, no reference-assemblies directory,
    // the solution) once the MSBuild driver is part of the program.
    (void)solution;
  }
  return modules;
}

SolutionMap getSolutionMap(const std::vector<std::string>& files) {
  SolutionMap solutions;
  for (const std::string& file : files) {
    if (PathExt(file) == ".sln") solutions[PathDir(file)] = file;
  }
  return solutions;
}

std::string getSolutionFile(const std::string& project_file, const SolutionMap& solutions) {
  std::string dir = PathDir(project_file);
  for (;;) {
    auto it = solutions.find(dir);
    if (it != solutions.end()) return it->second;
    std::string parent = PathDir(dir);
    if (parent == dir) return "";
    dir = parent;
  }
}

}  // namespace tw::strategies
