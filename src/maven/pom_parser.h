// Reading one pom.xml into a PartialMavenProject (properties resolved, coordinates completed
// from the parent declaration, the parent's expected location, raw dependency lists), reading
// only a POM's coordinates, and reading maven-metadata.xml.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "maven/java_model.h"
#include "maven/pom_xml.h"
#include "maven/profile_activation.h"
#include "maven/properties.h"
#include "util/error.h"

namespace tw::maven {

class MavenProject;

// The completed model of a cached partial model, kept beside the cache entry so that the models
// handed out for the same POM are built once. A copy or an assignment of the partial model never
// carries it over: only the entry it was made from holds it.
struct CompletedModelMemo {
  std::shared_ptr<const MavenProject> Model;
  // For an entry the shading step made: the shaded models it handed out, by the text of the
  // dependency they were made for (see PomProjectBuilder::BuildProjectForDep).
  struct Shaded {
    std::shared_ptr<const MavenProject> Model;
    std::string ResolvedPath;
    std::string ExpectedLocationInRep;
  };
  bool FromShading = false;
  std::map<std::string, Shaded> ShadedModels;

  CompletedModelMemo() = default;
  CompletedModelMemo(const CompletedModelMemo&) {}
  CompletedModelMemo& operator=(const CompletedModelMemo&) {
    Model.reset();
    FromShading = false;
    ShadedModels.clear();
    return *this;
  }
};

// What one ancestor hands down: its raw dependency lists, linked to the ancestor above it. Made
// once when a POM is completed with its parent and shared, unchanged, by every model below, so
// that a chain of n POMs holds n of them, not n*n copies.
struct InheritedLists {
  std::vector<PomXmlDependency> Dependencies;
  std::vector<PomXmlDependency> DependencyManagement;
  std::shared_ptr<const InheritedLists> Farther;
  // The ancestors from this one up, itself included.
  size_t Count = 1;
};

struct ParentPomInfo {
  // The parent declaration, trimmed; Type empty.
  JavaCoordinates Coordinates;
  // The same as written, before any property was substituted (a version ${revision} that a
  // -D option sets): a local parent whose own coordinates are written the same way is the one
  // declared, as Maven compares them.
  JavaCoordinates AsWritten;
  // The nearest ancestor's lists, linked to the farther ones (filled by the project builder);
  // null when no parent was merged in.
  std::shared_ptr<const InheritedLists> Ancestors;
  // Where the parent POM is looked for on disk (may name a directory); empty when not looked
  // for.
  std::string ExpectedPath;
};

struct PartialMavenProject {
  ::tw::maven::ParentPomInfo ParentPomInfo;
  PropertyMap Properties;
  // Type is the packaging as written.
  JavaCoordinates Coordinates;
  std::vector<JavaRepository> Repositories;
  JavaDependencyList DependenciesWithShaded;
  JavaDependencyList DependencyManagementForShaded;
  // Raw: property references still in place.
  std::vector<PomXmlDependency> Dependencies;
  std::vector<PomXmlDependency> DependencyManagement;
  std::vector<std::string> Modules;
  std::set<std::string> Plugins;
  // The POM's own relocation (not inherited), trimmed.
  PomXmlRelocation Relocation;
  // The POM's licences, trimmed; after the parent is merged in, the nearest ancestor's when the
  // POM names none (as Maven inherits them: the list as a whole).
  std::vector<PomXmlLicense> Licenses;
  // A memo of the cache entry: filled while the entry is only read.
  mutable CompletedModelMemo Completed;

  // A copy that shares nothing with this one (the shaded dependency records are copied too).
  PartialMavenProject Clone() const;
};

// What a reading of a POM finds before any property is resolved: its property maps and its
// decoded form, or the reasons it could not. The same for every reading of the same content.
struct DecodedPom {
  Result<PomPropertyMaps> PropertyMaps = PomPropertyMaps{};
  Result<PomXml> Raw = PomXml{};
};
DecodedPom DecodePom(const std::string& path, const std::string& content);

// The POM at `path` (used for its directory) with the content decoded already by DecodePom, the
// profiles that the context activates merged in.
Result<PartialMavenProject> ParsePomFile(
    const std::string& path, const std::string& content, const DecodedPom& decoded,
    const ResolverProvider& provider,
    const ProfileActivationContext& profiles = NewProfileActivationContext({}, {}, {}));

Result<PomXmlCoordinates> ParsePomCoordinates(const std::string& content);

Result<MetadataXml> ParseMetadataXml(const std::string& content);

// Release, else latest, else the last listed version, else empty.
std::string GetLatestAvailableVersion(const MetadataXml& metadata);

}  // namespace tw::maven
