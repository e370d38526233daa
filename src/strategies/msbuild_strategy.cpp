#include "strategies/msbuild_strategy.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "net/downloader.h"
#include "nuget/nuget_folders.h"
#include "strategies/maven_conversion.h"
#include "strategies/module_guard.h"
#include "strategies/msbuild_strategy_internal.h"
#include "strategies/sbom_records.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::strategies {
scan::SelectedFiles MSBuildFileVisitor::Visit(const std::string& path,
                                              scan::SelectedFiles selected) const {
  const std::string name = AsciiLower(PathBase(path));
  if (name.ends_with(".sln") || name.ends_with(".csproj")) selected[path] = true;
  return selected;
}

std::unique_ptr<scan::FileVisitor> MSBuildStrategy::GetFileVisitor() const {
  return std::make_unique<MSBuildFileVisitor>();
}

// Resolves the C# projects of the scan in sorted order, each with the solution that governs it.
// A project that cannot be resolved is a record of its error; the builder itself does not fail.
Result<ModuleTable> MSBuildStrategy::BuildModules(const BuildRequest& request) const {
  ModuleTable modules;
  if (request.Files.empty()) return modules;
  std::vector<std::string> sorted = request.Files;
  std::sort(sorted.begin(), sorted.end());
  const SolutionMap solutions = GetSolutionMap(sorted);

  for (const std::string& file : sorted) {
    if (PathExt(file) != ".csproj") continue;
    nuget::MSBuildResolveRequest resolve;
    resolve.ModuleFile = file;
    resolve.ProjectDir = request.TargetDir;
    resolve.ModuleDir = PathDir(file);
    resolve.SolutionFile = GetSolutionFile(file, solutions);
    resolve.DirectDependenciesOnly = request.Type == ResolutionType::kDirectDependenciesOnly;
    auto results =
        GuardModule(file, [&] { return nuget::ResolveMSBuildDeps(request.Run, resolve); });
    if (!results.ok()) {
      logging::Debugf("Error resolving dependencies for file %s: %s. Skipping...", file,
                      results.error().Text());
      logging::Warnf("Module file \"%s\" could not be resolved, the output names its error: %s",
                     file, results.error().Text());
      EmitModule(request, modules,
                 FailedModuleInfo(file, PathDir(file), kStrategyMSBuild, results.error()));
      continue;
    }
    ModuleInfo module = MSBuildResultsToModuleInfo(file, *results);
    if (request.Sbom != nullptr) request.Sbom->AddMSBuildModule(module, *results);
    EmitModule(request, modules, std::move(module));
  }
  return modules;
}

namespace {

// Adds the includers of `later` that `first` lacks; `first` becomes direct when `later` is.
void MergeIncluders(Dependency& first, const Dependency& later) {
  for (const DependencyRef& ref : later.IncludedBy) {
    if (std::none_of(first.IncludedBy.begin(), first.IncludedBy.end(),
                     [&](const DependencyRef& have) { return have.Id == ref.Id; })) {
      first.IncludedBy.push_back(ref);
    }
  }
  if (later.InclusionType == InclusionKind::kDirect) first.InclusionType = InclusionKind::kDirect;
}

}  // namespace

ModuleInfo MSBuildResultsToModuleInfo(const std::string& project_file,
                                      const nuget::MSBuildResolutionResults& results) {
  ModuleInfo module;
  module.ModuleFile = project_file;
  module.ModuleDir = PathDir(project_file);
  module.ModuleName = CalcModuleNameFromFile(project_file);
  module.ModuleVersion = "Unknown";
  module.Dependencies.emplace();
  module.Strategy = kStrategyMSBuild;
  // Two records may share an identifier: package ids are told apart by case while resolving
  // ("C" of the project, "c" of a manifest), but the identifier is NuGet's, which ignores case.
  // The first record stands for both, and the later ones add their includers to it, so that no
  // edge of the graph is lost.
  std::unordered_map<std::string, const nuget::MSBuildDependency*> by_id;
  for (const auto& dep : results.Dependencies) by_id.try_emplace(dep.Id, &dep);
  std::unordered_set<std::string> direct;
  for (const nuget::MSBuildDependency& dep : results.Dependencies) {
    Dependency out;
    out.InclusionType = InclusionKind::kTransitive;
    for (const std::string& includer : dep.IncludedBy) {
      if (includer == results.RootModuleID) {
        if (direct.insert(dep.Id).second) module.Dependencies->push_back({dep.Id, dep.Name});
        out.InclusionType = InclusionKind::kDirect;
      } else if (auto it = by_id.find(includer); it != by_id.end()) {
        out.IncludedBy.push_back({includer, it->second->Name});
      } else {
        logging::Warnf("Transitive dep with id \"%s\" couldn't be identified", includer);
      }
    }
    out.DependencyType = DependencyKind::kNuget;
    out.DependencySource = dep.IsModuleRef ? SourceKind::kModule : SourceKind::kExternal;
    out.Name = dep.Name;
    out.Version = dep.Version;
    out.Present = dep.Present ? Presence::kPresent : Presence::kMissing;
    if (!dep.Filenames.empty()) out.Artifacts = dep.Filenames;
    out.ModuleFile = dep.ModuleFilename;
    // try_emplace leaves `out` as it is when the identifier is there already.
    auto [slot, added] = module.Components.try_emplace(dep.Id, std::move(out));
    if (!added) MergeIncluders(slot->second, out);
  }
  for (const auto& [id, component] : module.Components) {
    if (component.Present == Presence::kMissing) ++module.MissingComponents;
  }
  return module;
}

SolutionMap GetSolutionMap(const std::vector<std::string>& files) {
  SolutionMap solutions;
  for (const std::string& file : files) {
    if (PathExt(file) == ".sln") solutions[PathDir(file)] = file;
  }
  return solutions;
}

std::string GetSolutionFile(const std::string& project_file, const SolutionMap& solutions) {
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
