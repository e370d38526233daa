// The run's one dependency resolver: blessed repositories, the POM cache and the
// connection-failure record shared by every module of the run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/downloader.h"

namespace tw::maven {
// A parsed POM as the project model builder keeps it (defined by the Maven model).
struct PartialMavenProject;
}  // namespace tw::maven

namespace tw::strategies {

using BuildSystem = std::string;  // "Maven", "Gradle", "Nuget"
using BlessedRepoUrlsMap = std::map<BuildSystem, std::vector<std::string>>;

enum class ResolutionType {
  kFullResolution = 0,
  kSkipBinaryDownloads = 1,
  kDirectDependenciesOnly = 2,
};

// Parsed POMs by file path, shared by every project builder of the run.
using PomCache = std::map<std::string, std::shared_ptr<maven::PartialMavenProject>>;

class DependencyResolver {
 public:
  virtual ~DependencyResolver() = default;
  // ResolveMavenDeps, ResolveGradleDeps and ResolveMSBuildDeps are added by the drivers.
};

// The one implementation of DependencyResolver.
class dependencyResolver : public DependencyResolver {
 public:
  BlessedRepoUrlsMap blessedRepoUrls;
  // Caches given from outside; always empty here, so the configured locations are used.
  std::string mavenCacheLocation;
  std::string nugetCacheLocation;
  // Never null: the builders of every module share this one table.
  std::shared_ptr<PomCache> pomCache;
  // Never null: the connection-failure record of every downloader of the run.
  std::shared_ptr<net::DownloaderConnectionInfo> connectionInfo;
};

std::unique_ptr<DependencyResolver> NewDependencyResolver(const BlessedRepoUrlsMap& blessed);

}  // namespace tw::strategies
