// Resolving one NuGet package of a project for the project's target framework: the version the
// sources offer that best fits the dependency's ranges, the unpacked folder of that version, its
// manifest and the assembly files the project compiles against.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "nuget/folder_listings.h"
#include "nuget/frameworks.h"
#include "nuget/nuget_dependency.h"
#include "nuget/package_source.h"
#include "nuget/versions.h"
#include "util/error.h"

namespace tw::nuget {

struct ResolvedPackage {
  // Full paths; the package's main assembly first when it has one.
  std::vector<std::string> Files;
  // <package folder>/<lower-cased id>.nuspec, whether or not that file exists.
  std::string NuspecFilename;
  PkgVersionPtr Version;
};

// What the package resolutions of one run share: the folders read, and the framework folders a
// package offers to a target framework (a package folder never changes once it is there).
struct PackageFolderMemo {
  FolderListings Listings;
  struct Candidates {
    Result<std::vector<FrameworkPtr>> Frameworks = std::vector<FrameworkPtr>{};
    // The asset folders (ref, lib, build, build/.NETFramework) the package has.
    std::set<std::string> Opened;
  };
  // Package folder "\n" target TFM -> its candidate frameworks.
  std::unordered_map<std::string, Candidates> ByFolder;
};

// Resolves the dependency against the sources in their order of precedence. A dependency
// without a range gets the inferred range of an ASP.NET Core framework package (written into
// `dep`), else every version is acceptable. The lowest acceptable version wins, the highest
// with a numerically floating minimum; the first source offering an optimal version ends the
// search. When no source offers an acceptable version the error is the plain not-found error
// (ErrNotExist, not wrapped), so that IsNotFound tells "not available" from a failure.
// The package's folders are read through `memo` (the run's; null: read anew).
Result<ResolvedPackage> ResolveNugetDep(const std::vector<NugetPackagesSourcePtr>& sources,
                                        const FrameworkPtr& target, NugetDependency& dep,
                                        PackageFolderMemo* memo = nullptr);

// The WARN line of a dependency that has no range and none can be inferred for it: ResolveNugetDep
// writes it, and so does whoever answers such a dependency from a remembered resolution.
void WarnNoVersionSpecified(const NugetDependency& dep);

}  // namespace tw::nuget
