// Parts of condition evaluation that only its tests call.
#pragma once

#include "msbuild/condition.h"

namespace tw::msbuild {

// Case-insensitive equality of two texts under Unicode simple case folding.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace tw::msbuild
