// Parts of the framework packages that only their tests call.
#pragma once

#include "nuget/framework_packages.h"

namespace tw::nuget {

// Whether the versions of the framework's reference package show the framework installed or
// published: one with the framework's major and minor (.NETCoreApp, .NETStandard), one with a
// major above 0 (.NETFramework).
bool IsAvailable(const FrameworkPtr& framework, const std::vector<PkgVersionPtr>& versions);

// The highest known framework of the TFM's identifier below its version, or null.
FrameworkPtr KnownPrecedingFrameworkVersion(std::string_view tfm);

// The known frameworks of the TFM's identifier from the first whose version is not below the
// TFM's; empty for a TFM that does not build.
std::vector<FrameworkPtr> KnownSuccessiveFrameworkVersions(std::string_view tfm);

}  // namespace tw::nuget
