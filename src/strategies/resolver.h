// The run's one dependency resolver: blessed repositories, the POM cache and the
// connection-failure record shared by every module of the run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tw::strategies {

using BuildSystem = std::string;  // "Maven", "Gradle", "Nuget"
using BlessedRepoUrlsMap = std::map<BuildSystem, std::vector<std::string>>;

enum class ResolutionType { kFullResolution = 0, kSkipBinaryDownloads = 1, kDirectDependenciesOnly = 2 };

class DependencyResolver {
 public:
  virtual ~DependencyResolver() = default;
  // ResolveMavenDeps, ResolveGradleDeps and ResolveMSBuildDeps are added by the drivers.
};

std::unique_ptr<DependencyResolver> NewDependencyResolver(const BlessedRepoUrlsMap& blessed);

}  // namespace tw::strategies
