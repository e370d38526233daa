// Parts of the POM project builder that only its tests call.
#pragma once

#include "maven/project_builder.h"

namespace tw::maven {

// The Central repository record added to every POM that names no repository "central".
JavaRepository CentralRepository();

JavaDependencyPtr ConvertPomXmlDependencyToJavaDependency(const PomXmlDependency& raw,
                                                          const PropertyMap& properties);

// The coordinates of a parent POM or of an imported BOM, checked.
struct ParentCoordinatesCheck {
  // All three of groupId, artifactId and version empty: no parent, and no errors.
  bool Absent = false;
  // Otherwise one error per empty field ("missing groupId", ...).
  std::vector<std::string> Errors;

  bool Valid() const { return !Absent && Errors.empty(); }
};
ParentCoordinatesCheck CheckParentPomCoordinates(const JavaCoordinates& coordinates);

// Replaces each ${name} naming a property of the map by its value, in one left-to-right pass.
std::string ReplaceKnownProperties(const std::string& text, const PropertyMap& properties);

// The local parent candidate (a directory is completed with pom.xml) when its coordinates, as
// the candidate writes them, are the expected ones or, when given, the declaration as written
// (both ${revision} while a -D option sets revision).
Result<std::string> ToValidLocalParentPomPath(const std::string& path,
                                              const JavaCoordinates& expected,
                                              const JavaCoordinates* as_written = nullptr);

}  // namespace tw::maven
