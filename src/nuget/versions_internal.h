// Parts of package versions that only their tests call.
#pragma once

#include "nuget/versions.h"

namespace tw::nuget {

// Whether `v` matches the floating `pattern`.
bool FloatMatch(const PkgVersionPtr& pattern, const PkgVersionPtr& v);

}  // namespace tw::nuget
