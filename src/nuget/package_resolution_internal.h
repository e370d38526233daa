// Parts of package resolution that only its tests call.
#pragma once

#include "nuget/package_resolution.h"

namespace tw::nuget {

// The frameworks whose asset folders a package offers that the target can use, the target
// first among equals, in the target's order of preference. `package_dir` holds ref, lib, build
// and build/.NETFramework.
Result<std::vector<FrameworkPtr>> CandidateFrameworks(const std::string& package_dir,
                                                      const FrameworkPtr& target);

}  // namespace tw::nuget
