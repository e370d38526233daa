// Parts of shaded-jar reading that only its tests and fuzzers call.
#pragma once

#include "maven/shading.h"

namespace tw::maven {

// The bytes of the complete POM inside the jar. Entries whose names climb out of the archive
// root with ".." are never opened.
Result<std::string> GetFullPomFromJar(const std::string& jar_path,
                                      const JavaDependency& dependency);

}  // namespace tw::maven
