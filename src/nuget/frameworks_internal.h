// Parts of target frameworks that only their tests call.
#pragma once

#include "nuget/frameworks.h"

namespace tw::nuget {

// The parts of a TFM, or "decomposeTFM: invalid TFM: %q".
Result<DecomposedTFM> DecomposeTFM(std::string_view tfm);

}  // namespace tw::nuget
