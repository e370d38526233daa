// The versions of a module's declared dependencies as Gradle settles them: a dynamic version
// ("1.2.+", "+", "latest.release", "[1.0,2.0)") becomes the highest version of the repository
// metadata that it accepts; a version that could not be evaluated is reported.
#pragma once

#include <string>

#include "maven/java_model.h"
#include "maven/repository_access.h"

namespace tw::gradle {

// Replaces (by copies) the dependencies of the list whose dynamic version the metadata
// settles. With `warn`, every external dependency whose version stays unsettled (a reference
// that was not evaluated, no version at all, or a dynamic version nothing matches) gets a WARN
// line naming `module_file`; such dependencies are left for the collector's fallback.
void SettleDeclaredVersions(const std::string& module_file, maven::JavaDependencyList* dependencies,
                            maven::RepositoryAccess& access, bool warn);

}  // namespace tw::gradle
