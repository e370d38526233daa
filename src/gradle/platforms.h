// The BOMs that manage the versions of a Gradle module: platform(...) and enforcedPlatform(...)
// imports, mavenBom imports of the dependency-management plugin (the module's and its parents'),
// and, when the Spring Boot plugin is applied together with the dependency-management plugin,
// org.springframework.boot:spring-boot-dependencies of the Spring Boot plugin's version; with a
// Micronaut plugin (io.micronaut.application, io.micronaut.library, ...), the Micronaut BOM of
// the version micronaut { version(...) } or the micronautVersion property names.
#pragma once

#include <string>

#include "gradle/gradle_parser.h"
#include "maven/java_model.h"
#include "maven/project_builder.h"
#include "maven/repository_access.h"

namespace tw::gradle {

inline constexpr const char* kSpringBootPluginId = "org.springframework.boot";
inline constexpr const char* kDependencyManagementPluginId = "io.spring.dependency-management";

// The BOMs (type "pom") in order of precedence.
JavaDependencyList ManagingBoms(const PartialGradleProject& module, const ScriptContext& context);

// The managed dependencies of the BOMs (with the BOMs they import in turn), the first BOM's
// entry winning for each dependency. A BOM that cannot be fetched or read is reported at WARN
// level with the module file and skipped.
JavaDependencyList ImportBoms(const std::string& module_file, const JavaDependencyList& boms,
                              maven::RepositoryAccess& access, maven::ProjectBuilder& builder);

// Copies with the managed version for the external dependencies of the list that have none.
void ApplyManagedVersions(JavaDependencyList* dependencies, const JavaDependencyList& managed);

}  // namespace tw::gradle
