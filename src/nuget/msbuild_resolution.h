// The MSBuild resolution driver: for one project file, evaluates its properties, gathers its
// package sources, chooses its target framework, collects its own references and resolves the
// whole NuGet graph level by level, reading each package's .nuspec manifest for the next level.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/downloader.h"
#include "nuget/nuget_dependency.h"
#include "nuget/nuget_folders.h"
#include "nuget/package_resolution.h"
#include "nuget/package_sources.h"
#include "run/run_context.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::nuget {

struct MSBuildDependency {
  // UniqueID of the record after resolution (the chosen version included).
  std::string Id;
  // The package id as written, or the referenced project's file.
  std::string Name;
  // The chosen version, or the version text as written when none was chosen.
  std::string Version;
  // The package was resolved, or every file of a project reference exists.
  bool Present = false;
  // RootModuleID for the project's own dependencies, the includer's Id for the others.
  std::vector<std::string> IncludedBy;
  std::vector<std::string> Filenames;
  std::string NuspecFilename;
  bool IsModuleRef = false;
  bool IsFrameworkDep = false;
  std::string ModuleFilename;
};

struct MSBuildResolutionResults {
  // In the order in which each was first resolved.
  std::vector<MSBuildDependency> Dependencies;
  std::string TargetFramework;
  // The project's own PackageId and Version properties as evaluated; empty when it declares none.
  std::string PackageId;
  std::string PackageVersion;
  // Stands for the project itself in IncludedBy lists.
  std::string RootModuleID;
  std::shared_ptr<net::DownloaderConnectionInfo> ConnectionInfo;
};

using NuspecGroups = std::map<std::string, std::vector<NugetDependency>>;

// What the projects of one run have already resolved: the same package asked for with the same
// ranges, for the same framework, from the same sources gets the same answer, and a manifest is
// read once. Owned by whoever makes the run (one per strategy run); never shared between threads.
struct NugetResolutionCache {
  struct Package {
    Result<ResolvedPackage> Resolved;
    // The dependency's ranges after resolution (an inferred range included).
    std::vector<PkgVersionRangePtr> Ranges;
  };
  std::unordered_map<std::string, Package> Packages;
  // Manifest path, parent identifier and target framework -> the dependencies of the group
  // chosen for that framework (or the manifest's reading error).
  std::unordered_map<std::string, Result<std::vector<NugetDependency>>> Manifests;
  // Manifest path and parent identifier -> the manifest's groups (or its reading error): a
  // manifest is read once however many frameworks ask for a group of it.
  std::unordered_map<std::string, Result<NuspecGroups>> Nuspecs;
  // Name and version text -> UniqueID of a package record.
  std::unordered_map<std::string, std::string> UniqueIds;
  // The package folders of the run, each read once.
  PackageFolderMemo Folders;
  // The remote sources of the run, each made (and its service index read) once.
  RemoteSourceMemo RemoteSources;
};

// The NuGet part of the run's context, which every MSBuild resolution of the run shares. Made
// once by the front end.
struct NugetRunParts {
  NugetFolders& Folders;
  // The run's downloader: every remote feed uses it, so failures count across projects.
  std::shared_ptr<net::Downloader> Downloader;
  // A packages folder given from outside; empty for the configured one.
  std::string NugetCacheLocation;
  // The feed used when configuration names none.
  std::string StandardFeed = kStandardNugetFeed;
  // Answers already found in this run; may be null (then each project remembers its own).
  NugetResolutionCache* Cache = nullptr;
};

// One project file to resolve.
struct MSBuildResolveRequest {
  std::string ModuleFile;
  // The root of the inspected tree.
  std::string ProjectDir;
  // The project file's folder.
  std::string ModuleDir;
  // Where the reference assemblies of referenced projects are expected; may be empty.
  std::string ReferenceAssembliesDir;
  // The solution that governs the project, or empty.
  std::string SolutionFile;
  // Only the project's own project references, nothing resolved or fetched.
  bool DirectDependenciesOnly = false;
};

// Uses the run's environment, NuGet blessed URLs and NuGet parts.
Result<MSBuildResolutionResults> ResolveMSBuildDeps(const RunContext& run,
                                                    const MSBuildResolveRequest& request);

}  // namespace tw::nuget
