// Framework reference packages and the choice of the framework a project is resolved for: the
// known frameworks of each identifier, the package that stands for a framework, the extra
// package of the web SDK, the inferred version range of the ASP.NET Core packages, and the three
// selection steps (the project's own frameworks, a known neighbour, the newest one available).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuget/frameworks.h"
#include "nuget/nuget_dependency.h"
#include "nuget/package_source.h"
#include "nuget/versions.h"
#include "util/error.h"

namespace tw::nuget {

// The framework's reference package (microsoft.netcore.app.ref [6.0, 7) for net6.0), looked up
// by its base TFM; a new record on every call. Absent for frameworks outside the table.
std::optional<NugetDependency> Dep(const FrameworkPtr& framework);

// A reference package made by rule from the framework's identifier and version; absent for
// .NETCore, other identifiers and frameworks without a version.
std::optional<NugetDependency> InferDep(const FrameworkPtr& framework);

// The range of an ASP.NET Core framework package given without a version, from the framework.
Result<PkgVersionRangePtr> InferVersionRange(const FrameworkPtr& framework,
                                             const NugetDependency& dependency);

// The extra framework package the project's SDK brings for the base TFM (the web SDK's
// microsoft.aspnetcore.app.ref for net6.0), or absent. Every call makes a new record, so what
// resolving one project writes into it never reaches another project.
std::optional<NugetDependency> SdkTargetFrameworkDep(std::string_view sdk,
                                                     std::string_view base_tfm);

// The first of the named frameworks that has a reference package in the table, else the first
// whose inferred package a local source, then a remote source, lists.
Result<FrameworkPtr> SelectTargetFramework(const std::vector<NugetPackagesSourcePtr>& sources,
                                           const std::vector<std::string>& names);

// The nearest known framework of one of the names: the lowest at or above a name's version,
// else the highest below one. The sources are not asked.
Result<FrameworkPtr> SelectAlternateTargetFramework(
    const std::vector<NugetPackagesSourcePtr>& sources, const std::vector<std::string>& names);

// The newest known framework that a local source, then a remote source, has the reference
// package of (.NETCoreApp first, then .NETFramework, then .NETStandard); null when none.
FrameworkPtr SelectFallbackTargetFramework(const std::vector<NugetPackagesSourcePtr>& sources);

}  // namespace tw::nuget
