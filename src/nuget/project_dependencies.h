// The dependency pass over an MSBuild project: package, framework and project references,
// centrally managed package versions and packages.config entries, read from a project file, its
// imports and (unless only project references are wanted) the projects it references. Also the
// candidate target frameworks that the property pass leaves in the property map.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msbuild/project_properties.h"
#include "msbuild/property_map.h"
#include "nuget/nuget_dependency.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::nuget {

// Lower-cased package id to the version its PackageVersion item gives (central package
// management); the first non-empty version of a package wins.
using DefaultPackageVersions = std::map<std::string, std::string>;

// What stays the same for every file of one dependency pass.
struct DependencyPassOptions {
  // Both only passed on to NewNugetProjectRefDependency.
  std::string RootProjectDir;
  std::string ReferenceAssembliesDir;
  // Only project references: no package or framework references, no packages.config, no
  // descent into referenced projects.
  bool ProjectRefsOnly = false;
};

// What one dependency pass builds up across all the files it reads.
struct DependencyPassState {
  msbuild::ProcessedFiles Processed;
  DefaultPackageVersions DefaultVersions;
};

// Reads one project file and, recursively, its imports and referenced projects; returns the
// dependencies in the order found. The property map is that of the project the pass is for:
// referenced projects are read with it (only their file-specific properties change while they
// are read). The file's own reading errors are returned; those of imported and referenced files
// are logged and skipped.
Result<std::vector<NugetDependency>> ParseProjectFileForDependencies(
    const Environment& env, std::string_view project_file, const DependencyPassOptions& options,
    DependencyPassState& state, msbuild::PropertyMap& properties);

// The target framework text ("targetframework") and the list of "targetframeworks" split at
// ";" (empty pieces kept; no list when the property is not set). A project without an SDK and
// without a target framework gives the short name of a "targetframeworkversion" such as v4.7.2.
std::pair<std::string, std::vector<std::string>> GetTargetFrameworkNames(
    std::string_view sdk, const msbuild::PropertyMap& properties);

}  // namespace tw::nuget
