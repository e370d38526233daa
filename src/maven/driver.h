// The Maven resolution driver: for one pom.xml of the inspected tree, builds the module's model,
// recognises which of its dependencies are other modules of the tree, collects the transitive
// graph, optionally fetches the dependencies' files, and returns the result model that the
// Maven and Gradle strategies turn into output modules.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maven/artifact_resolver.h"
#include "maven/java_model.h"
#include "maven/project_builder.h"
#include "net/downloader.h"
#include "util/error.h"

namespace tw::maven {

// How far a resolution goes. The values are those of the strategies' resolution types; any
// value other than the last two is a full resolution.
inline constexpr int kFullResolution = 0;
inline constexpr int kSkipBinaryDownloads = 1;
inline constexpr int kDirectDependenciesOnly = 2;

// The blessed repository list the Maven driver reads.
inline constexpr const char* kBlessedMaven = "Maven";

// An artifact of the resolution results.
struct MavenCoordinates {
  std::string GroupId;
  std::string ArtifactId;
  std::string Version;
  std::string ArtifactType;
  std::string Classifier;

  // "group:artifact:type[:classifier]:version", the type "jar" when empty.
  std::string String() const;
};

struct MavenDependency {
  std::string Id;
  MavenCoordinates Coordinates;
  // Ids of the dependencies that brought this one in; the root module's id for a direct one.
  std::vector<std::string> IncludedBy;
  std::string ShadedBy;
  std::string Scope;
  bool IsModuleRef = false;
  std::string ModuleFilename;
  std::string ArtifactPath;

  // The coordinates' text, then ":" and the scope when there is one.
  std::string String() const;
};

struct JavaResolutionResults {
  MavenCoordinates Coordinates;
  // The collected dependencies followed by the uncollected ones.
  std::vector<MavenDependency> Dependencies;
  std::vector<std::string> AggregatedModules;
  std::string RootModuleID;
  std::shared_ptr<net::DownloaderConnectionInfo> ConnectionInfo;
};

// The settings as the resolution sees them, for a project directory. Replaceable.
extern std::function<SettingsInfo(const std::string& project_dir)> getMavenSettings;

// Resolves one pom.xml. The first three arguments are what the run's dependency resolver holds:
// the blessed repository URLs per build system, the POM cache and the connection-failure
// record, shared by every module of the run. `module_files` are all pom.xml files of the tree.
Result<JavaResolutionResults> ResolveMavenDeps(
    const std::map<std::string, std::vector<std::string>>& blessed_repo_urls, PomCache* pom_cache,
    std::shared_ptr<net::DownloaderConnectionInfo> connection_info, const std::string& module_file,
    const std::string& project_dir, int resolution_type,
    const std::vector<std::string>& module_files, bool include_shaded);

// Fetches the main file of every entry that is not a module of the tree and logs a summary.
// Returns the list; its dependencies now carry the files found.
std::vector<DependencyDownload> downloadDependencies(
    const std::shared_ptr<net::Downloader>& downloader, const std::vector<DependencyDownload>& list,
    const SettingsInfo& settings, const std::vector<std::string>& blessed_urls);

// The result form of a dependency; "DIRECT" includers become the root module's id.
std::optional<MavenDependency> JavaDependencyToMavenDependency(const JavaDependency* dependency,
                                                               const std::string& root_id);

}  // namespace tw::maven
