// Parts of MSBuild resolution that only its tests and fuzzers call.
#pragma once

#include "nuget/msbuild_resolution.h"

namespace tw::nuget {

// The dependencies of a .nuspec manifest by group: the short TFM of each group's
// targetFramework (as written when not recognised; the empty key for dependencies outside any
// group), each list in manifest order, every record included by `parent`. A missing manifest
// has none.
Result<NuspecGroups> ReadNuspecDependencies(const std::string& nuspec_file,
                                            const std::string& parent);

}  // namespace tw::nuget
