// The dependency record of an MSBuild project: a package, framework or project reference as the
// dependency pass finds it, completed later by package resolution. Also the reference assembly
// of a project reference and the filter that picks a package's assemblies.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nuget/versions.h"
#include "util/error.h"

namespace tw::nuget {

// Whether a file (directory path, file name) is one of a dependency's assemblies.
using AssemblyFilter = std::function<bool(std::string_view dir, std::string_view file_name)>;

struct NugetDependency {
  // The package id as written (case kept), or the path of the referenced project file.
  std::string Name;
  // The version or range text as written (after property expansion); empty when none was given.
  std::string Version;
  // The version chosen by resolution; empty until then.
  std::string ActualVersion;
  bool Present = false;
  // Assembly files: the one reference assembly of a project reference, or those resolution
  // finds in a package.
  std::vector<std::string> Filenames;
  // One range parsed from Version when it is not empty; resolution may add more.
  std::vector<PkgVersionRangePtr> VersionRanges;
  std::string NuspecFilename;
  // Unique identifiers of the projects or packages that include this dependency.
  std::vector<std::string> IncludedBy;
  bool IsProjectRef = false;
  // For a project reference, the referenced project file (same as Name).
  std::string ProjectFilename;

  // ProjectFileUniqueID of the project file for a project reference; for a package the
  // identifier of "package\n<name>\n<version>", lower-cased, with the chosen version or, before
  // resolution, the version text.
  std::string UniqueID() const;
  // Appends an includer (duplicates are kept).
  void AddParent(std::string id);
  // Whether the name is one of the framework reference packages.
  bool IsFrameworkDep() const;
  // The filter for the package's assemblies under the given target framework (short name): the
  // .NET Framework reference assembly packages give the framework's core assemblies and the
  // Facades directory, every other package its ".dll" files.
  AssemblyFilter AssemblyFilterFunc(std::string_view target_framework) const;
};

// A package or framework reference. A non-empty range text is parsed with NewVersionRange,
// whose error is returned unchanged.
Result<NugetDependency> NewNugetDependency(std::string_view name, std::string_view version_range,
                                           std::vector<std::string> parents);

// A project reference whose one file is its reference assembly (ProjectRefAssemblyFor), whose
// failure is wrapped with "newNugetProjectRefDependency: error getting project reference
// assembly filename".
Result<NugetDependency> NewNugetProjectRefDependency(std::string_view project_file,
                                                     std::string_view project_dir,
                                                     std::string_view root_project_dir,
                                                     std::string_view reference_assemblies_dir,
                                                     std::vector<std::string> parents);

// <reference assemblies dir>/<project dir relative to the root project dir>/<project name>.dll,
// cleaned. Fails, wrapped with "projectRefAssemblyFor: error getting relative project dir path",
// when the project directory has no path relative to the root.
Result<std::string> ProjectRefAssemblyFor(std::string_view project_file,
                                          std::string_view project_dir,
                                          std::string_view root_project_dir,
                                          std::string_view reference_assemblies_dir);

// The unique identifier of a project: that of the text "project\n<path>".
std::string ProjectFileUniqueID(std::string_view project_file);

// The path of `target` relative to `base` (both absolute or both relative); fails with
// "Rel: can't make <target> relative to <base>".
Result<std::string> RelativePath(std::string_view base, std::string_view target);

}  // namespace tw::nuget
