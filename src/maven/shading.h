// Shaded artifact POMs: a jar built with the shade plugin keeps its complete POM at
// META-INF/maven/<groupId>/<artifactId>/pom.xml; the published POM no longer lists what the jar
// re-packages. The shading step reads the complete POM so that those artifacts can be reported.
#pragma once

#include <string>

#include "maven/java_model.h"
#include "util/error.h"

namespace tw::maven {

// The bytes of the complete POM inside the jar. Entries whose names climb out of the archive
// root with ".." are never opened.
Result<std::string> getFullPomFromJar(const std::string& jar_path,
                                      const JavaDependency& dependency);

}  // namespace tw::maven
