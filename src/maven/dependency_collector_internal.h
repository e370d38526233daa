// Parts of dependency collection that only its tests call: the filters and the provider by file.
#pragma once

#include "maven/dependency_collector.h"

namespace tw::maven {

// Marks one dependency "PROJECT" when the provider knows its module (a module's reference to
// its own coordinates stays external); returns whether it did.
bool LooselyIdentifyProjectDependency(JavaDependency& dependency,
                                      const JavaCoordinates* project_coordinates,
                                      const ProjectDependencyProvider& provider);

DependencyFilterPtr NewExclusionsFilter(
    const std::vector<std::shared_ptr<JavaDependencyExclusion>>& exclusions);

// The module registered under the dependency's ProjectDependencyFilePath.
ProjectDependencyProvider NewProjectFileDependencyProvider(
    std::map<std::string, std::shared_ptr<JavaProject>> projects);

DependencyFilterPtr NewTransitiveDependencyFilter();

DependencyFilterPtr NewUnionFilter(DependencyFilterPtr a, DependencyFilterPtr b);

// Whether the dependency's version should be settled through the repositories' metadata.
bool ShouldLookForLatestVersion(const JavaDependency* dependency);

}  // namespace tw::maven
