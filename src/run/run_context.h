// What one inspection shares between its strategies and resolutions: the machine's environment,
// the HTTP clients, the stat cache, the connection-failure record, the blessed repository URLs of
// each build system and each build system's own run-wide parts. The front end makes it once per
// run and hands it down; no build system reaches another's parts through it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/downloader.h"
#include "net/http_client.h"
#include "util/environment.h"
#include "util/stat_cache.h"

namespace tw::maven {
struct MavenRunParts;
}
namespace tw::nuget {
struct NugetRunParts;
}

namespace tw {

// How far a resolution goes.
enum class ResolutionType {
  kFullResolution = 0,
  kSkipBinaryDownloads = 1,
  kDirectDependenciesOnly = 2,
};

// The build systems whose repositories can be overridden on the command line.
enum class BuildSystem {
  kMaven,
  kGradle,
  kNuget,
};

// Blessed repository URLs by build system.
using BlessedRepoUrlsMap = std::map<BuildSystem, std::vector<std::string>>;

struct RunContext {
  const Environment& Env;
  net::HttpClientFactory& Http;
  BlessedRepoUrlsMap BlessedRepoUrls;
  // Shared by every downloader of the run: a server that failed often enough is skipped.
  std::shared_ptr<net::DownloaderConnectionInfo> ConnectionInfo;
  StatCache* Stats = nullptr;
  // The repository access and the POM cache of the Maven and Gradle resolutions.
  maven::MavenRunParts* Maven = nullptr;
  // The package folders, downloader and answers of the MSBuild resolutions.
  nuget::NugetRunParts* Nuget = nullptr;

  // The blessed URLs of a build system; none when it has no entry.
  const std::vector<std::string>& BlessedUrls(BuildSystem system) const {
    static const std::vector<std::string> kNone;
    auto found = BlessedRepoUrls.find(system);
    return found != BlessedRepoUrls.end() ? found->second : kNone;
  }
};

}  // namespace tw
