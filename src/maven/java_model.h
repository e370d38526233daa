// The records shared by every Java-related part of the program: coordinates, dependencies,
// exclusions, repositories, mirrors, proxies and the settings summary; their text forms and
// identities, the artifact type table, the repository layout paths, copies and list merging.
//
// Dependencies and coordinates are shared by reference (std::shared_ptr): a dependency handed
// from one part to another is the same object, and later changes are seen by every holder
// unless a copy was made with the Clone functions.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tw::maven {

// Dependency scopes ("compile", "test", "runtime", "provided"); the Gradle parts may store
// other texts.
using JavaDependencyScope = std::string;
inline constexpr const char* kScopeCompile = "compile";
inline constexpr const char* kScopeTest = "test";
inline constexpr const char* kScopeRuntime = "runtime";
inline constexpr const char* kScopeProvided = "provided";
inline constexpr const char* kScopeSystem = "system";
// Only in dependency management: the entry names a BOM whose management is imported.
inline constexpr const char* kScopeImport = "import";

// "PROJECT": another module of the inspected tree; "EXTERNAL": from a repository or the disk.
using JavaDependencyType = std::string;
inline constexpr const char* kDependencyTypeProject = "PROJECT";
inline constexpr const char* kDependencyTypeExternal = "EXTERNAL";

// "true", "false" or empty.
using JavaDependencyOptional = std::string;

struct JavaCoordinates {
  std::string GroupId;
  std::string ArtifactId;
  std::string Version;
  // Packaging of a project, type of a dependency; empty means "jar".
  std::string Type;

  // "group:artifact:type:version", with "jar" for an empty type.
  std::string String() const;
  // "group:artifact".
  std::string ConflictId() const;
};

// Whether the coordinates exist and both group and artifact are non-empty.
bool HasConflictId(const JavaCoordinates* coordinates);
// Equal group and equal artifact (exact, case-sensitive).
bool EqualConflictId(const JavaCoordinates& a, const JavaCoordinates& b);

struct JavaDependencyExclusion {
  std::string GroupId;     // "*" matches any
  std::string ArtifactId;  // "*" matches any
};

struct JavaDependency {
  // "DIRECT" for a direct dependency of the root module, else the Uuid of the including one.
  std::vector<std::string> IncludedBy;
  std::shared_ptr<JavaCoordinates> Coordinates;
  JavaDependencyScope Scope;
  JavaDependencyType Type;
  std::string Classifier;
  std::string ProjectDependencyFilePath;
  std::string SystemDependencyPath;
  std::string ExpectedLocationInRep;
  std::string ResolvedPath;
  JavaDependencyOptional Optional;
  // Entries may be absent (nullptr).
  std::vector<std::shared_ptr<JavaDependencyExclusion>> Exclusions;
  std::string ShadedBy;
  // Of a Gradle declaration: the configuration that declares it ("implementation",
  // "testRuntimeOnly", ...); empty otherwise. Not part of the text form or the identity.
  std::string Configuration;

  // "group:artifact:type[:classifier]:version[:scope][-shadedBy:uuid]".
  std::string String() const;
  // The identifier (36 characters) of String().
  std::string Uuid() const;
};

using JavaDependencyPtr = std::shared_ptr<JavaDependency>;
// A record shared with other holders (a model kept in a cache): read only, copied to change.
using ConstJavaDependencyPtr = std::shared_ptr<const JavaDependency>;
using JavaDependencyList = std::vector<JavaDependencyPtr>;

// A repository's policies for releases or for snapshots, as written (empty: Maven's defaults,
// "daily" and "warn").
struct RepositoryPolicy {
  std::string UpdatePolicy;    // always, daily, never, interval:N
  std::string ChecksumPolicy;  // fail, warn, ignore
};

struct JavaRepository {
  std::string Id;
  std::string Name;
  std::string Url;
  RepositoryPolicy Releases{};
  RepositoryPolicy Snapshots{};
  // The id of the mirror that stands in for it (its Url is then the mirror's); empty when none.
  std::string MirrorId{};
};

struct MavenRepositoryMirror {
  std::string Id;
  std::string Url;
  std::string MirrorOf;
  // Policies written in the mirror element: where set, they stand for those of every
  // repository the mirror replaces.
  RepositoryPolicy Releases{};
  RepositoryPolicy Snapshots{};
};

struct MavenRepositoryProxy {
  std::string Id;
  bool Active = false;
  std::string Protocol;
  std::string Host;
  int Port = 0;
  std::string Username;
  std::string Password;
  bool HasCredentials = false;
  std::vector<std::string> NonProxyHostsPatterns;
};

struct SettingsInfo {
  std::string LocalMavenCache;
  std::map<std::string, std::string> JvmProperties;
  std::vector<JavaRepository> Repositories;
  std::vector<MavenRepositoryMirror> Mirrors;
  std::vector<MavenRepositoryProxy> Proxies;
  // Profiles named in .mvn/maven.config (-P): activated and deactivated ones.
  std::vector<std::string> ActiveProfiles;
  std::vector<std::string> InactiveProfiles;
};

SettingsInfo NewSettingsInfo();

// A list of repositories shared, unchanged, by every dependency found through it.
using RepositoryList = std::shared_ptr<const std::vector<JavaRepository>>;

// A shared copy of the list.
RepositoryList ShareRepositories(std::vector<JavaRepository> repositories);

struct DependencyDownload {
  JavaDependencyPtr Dependency;
  RepositoryList Repositories;  // never null once collected
};

struct GradlePlugin {
  std::string Id;
  std::string Version;
};

struct ArtifactType {
  std::string Id;
  std::string Extension;
  std::string Classifier;
  bool IncludesDependencies = false;
  bool OnClasspath = false;
};

// The known artifact types by name (the key equals Id).
const std::map<std::string, ArtifactType>& MavenArtifactTypeRegistry();

// The registry entry of a type ("jar" for an empty one); an unknown name gives a type whose Id
// and Extension are the name, without classifier.
ArtifactType LookupArtifactType(std::string_view type);
// The registry entry of a type ("jar" for an empty one), or nullptr for an unknown name.
const ArtifactType* FindArtifactType(std::string_view type);

// "group:artifact:type[:classifier]:version", the type by its registry name ("jar" for an empty
// one, an unknown name as written).
std::string ArtifactText(std::string_view group_id, std::string_view artifact_id,
                         std::string_view type, std::string_view classifier,
                         std::string_view version);

// Repository layout paths ("/"-separated, no leading "/", each segment percent-encoded).
Result<std::string> TransformDependencyToPrimaryArtifactPath(const JavaDependency& dependency);
// The path of the coordinates' POM (the type "pom", no classifier).
Result<std::string> TransformCoordinatesToPomPath(const JavaCoordinates& coordinates);
Result<std::string> TransformDependencyToRemoteMetadataPath(const JavaCoordinates& coordinates);
Result<std::string> TransformDependencyToLocalMetadataPath(const JavaCoordinates& coordinates,
                                                           const std::string& repository_id);
// Percent-encodes one path segment of a repository layout path.
std::string EscapeLayoutSegment(std::string_view segment);

// Deep copies; nothing gives nothing.
std::shared_ptr<JavaCoordinates> CloneCoordinates(const std::shared_ptr<JavaCoordinates>& c);
std::shared_ptr<JavaDependencyExclusion> CloneDependencyExclusion(
    const std::shared_ptr<JavaDependencyExclusion>& e);
JavaDependencyPtr CloneDependency(const ConstJavaDependencyPtr& dependency);
JavaDependencyPtr CopyDependency(const JavaDependency& dependency);
// Copies of every dependency of a list (a new list of new records).
JavaDependencyList CloneDependencies(const JavaDependencyList& dependencies);

// All of `dominant`, then the entries of `recessive` whose coordinates text was not seen yet.
// An empty `recessive` gives `dominant` as it is.
JavaDependencyList AggregateDependencies(const JavaDependencyList& dominant,
                                         const JavaDependencyList& recessive);

}  // namespace tw::maven
