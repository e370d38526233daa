// The versions the BOMs of a Gradle module manage: platform(...) and enforcedPlatform(...)
// imports, mavenBom imports of the dependency-management plugin, Spring Boot's and Micronaut's
// BOMs (which BOMs apply is the evaluator's answer, ProjectDeclarations::ManagedBoms).
#pragma once

#include <string>

#include "maven/java_model.h"
#include "maven/project_builder.h"
#include "maven/repository_access.h"

namespace tw::gradle {

using maven::JavaDependencyList;

// The managed dependencies of the BOMs (with the BOMs they import in turn), the first BOM's
// entry winning for each dependency. A BOM that cannot be fetched or read is reported at WARN
// level with the module file and skipped.
JavaDependencyList ImportBoms(const std::string& module_file, const JavaDependencyList& boms,
                              maven::RepositoryAccess& access, maven::ProjectBuilder& builder);

}  // namespace tw::gradle
