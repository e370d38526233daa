// Shaded artifact POMs: a jar built with the shade plugin keeps its complete POM at
// META-INF/maven/<groupId>/<artifactId>/pom.xml; the published POM no longer lists what the jar
// re-packages. The shading step reads the complete POM so that those artifacts can be reported.
#pragma once

#include <string>

#include "maven/java_model.h"
#include "maven/pom_parser.h"
#include "maven/project_builder.h"
#include "util/error.h"

namespace tw::maven {

// The shading step of BuildProjectForDep for `dependency`, whose published POM at `pom_path` was
// built into `published`. Never fails: every problem falls back to the model of the published
// POM. On success the model's DependenciesWithShaded lists the published dependencies and then
// those only the complete POM names, marked as shaded by the dependency.
MavenProjectPtr BuildShadedProject(PomProjectBuilder& builder, const std::string& pom_path,
                                   const JavaDependencyPtr& dependency,
                                   const PartialMavenProject& published);

}  // namespace tw::maven
