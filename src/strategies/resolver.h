// The run's one dependency resolver: blessed repositories, the POM cache and the
// connection-failure record shared by every module of the run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "maven/driver.h"
#include "maven/project_builder.h"
#include "net/downloader.h"
#include "util/error.h"

namespace tw::strategies {

using BuildSystem = std::string;  // "Maven", "Gradle", "Nuget"
using BlessedRepoUrlsMap = std::map<BuildSystem, std::vector<std::string>>;

enum class ResolutionType {
  kFullResolution = 0,
  kSkipBinaryDownloads = 1,
  kDirectDependenciesOnly = 2,
};

// Parsed POMs by file path, shared by every project builder of the run.
using PomCache = maven::PomCache;

class DependencyResolver {
 public:
  virtual ~DependencyResolver() = default;
  // Resolves one pom.xml: module file, project directory, resolution type, every pom.xml of the
  // scan, whether shaded dependencies are followed.
  virtual Result<maven::JavaResolutionResults> ResolveMavenDeps(
      const std::string& module_file, const std::string& project_dir, ResolutionType type,
      const std::vector<std::string>& module_files, bool include_shaded) = 0;
  // Resolves one Gradle build script: module file, project directory, resolution type, the
  // settings.gradle and build.gradle files of the scan, whether shaded dependencies are followed.
  virtual Result<maven::JavaResolutionResults> ResolveGradleDeps(
      const std::string& module_file, const std::string& project_dir, ResolutionType type,
      const std::vector<std::string>& module_files, bool include_shaded) = 0;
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

  Result<maven::JavaResolutionResults> ResolveMavenDeps(
      const std::string& module_file, const std::string& project_dir, ResolutionType type,
      const std::vector<std::string>& module_files, bool include_shaded) override;
  Result<maven::JavaResolutionResults> ResolveGradleDeps(
      const std::string& module_file, const std::string& project_dir, ResolutionType type,
      const std::vector<std::string>& module_files, bool include_shaded) override;
};

std::unique_ptr<DependencyResolver> NewDependencyResolver(const BlessedRepoUrlsMap& blessed);

}  // namespace tw::strategies
