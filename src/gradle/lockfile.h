// Gradle's dependency lock files: gradle.lockfile beside a project's build script (one line per
// locked module, "group:name:version=configuration,configuration", and "empty=..." for locked
// configurations that resolve nothing), or the older one file per configuration,
// gradle/dependency-locks/<configuration>.lockfile, one "group:name:version" per line.
#pragma once

#include <string>
#include <string_view>

#include "gradle/dependency_graph.h"

namespace tw::gradle {

// The lock state of the project in `project_dir`: its gradle.lockfile, else its
// gradle/dependency-locks/*.lockfile files (buildscript-*.lockfile left out: they lock the
// build's plugins); no lockfile gives an unlocked state.
LockState ReadLockState(const std::string& project_dir);

}  // namespace tw::gradle
