// Parts of project dependency reading that only its tests call.
#pragma once

#include "nuget/project_dependencies.h"

namespace tw::nuget {

// The entries of a packages.config file as exact-version references, in file order.
Result<std::vector<NugetDependency>> ParsePackagesConfigFileForDependencies(
    std::string_view file_name);

}  // namespace tw::nuget
