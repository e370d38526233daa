// Parts of lockfile reading that only its tests call.
#pragma once

#include "gradle/lockfile.h"

namespace tw::gradle {

// The entries of a gradle.lockfile's text.
std::vector<LockState::Entry> ParseLockfile(std::string_view text);

}  // namespace tw::gradle
