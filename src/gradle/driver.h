// The Gradle resolution driver: for one Gradle build script, builds the module's model from its
// scripts, completes its repositories with the user's Maven settings and the local Maven cache,
// takes the HTTP proxy from the gradle.properties files, and collects the dependency graph with
// the Maven machinery, following project dependencies into the build's other modules.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gradle/project_builder.h"
#include "maven/driver.h"
#include "maven/java_model.h"
#include "maven/project_builder.h"
#include "net/downloader.h"
#include "run/run_context.h"
#include "util/error.h"

namespace tw::gradle {

// The repository of the local Maven cache every module is resolved against last.
inline constexpr const char* kMavenLocalRepositoryId = "builtIn-mavenLocal";
inline constexpr const char* kMavenLocalRepositoryName = "Maven local cache";

// One Gradle build script to resolve. `ProjectDir` is the module directory (Maven settings, .mvn
// configuration and gradle.properties are looked for there); `MavenCacheLocation` is a Maven cache
// location given from outside (empty: the one the Maven settings name). `Builds` holds the
// builds the run has configured (each configured once); without it the call configures its own.
struct GradleResolveRequest {
  std::string ModuleFile;
  std::string ProjectDir;
  ResolutionType Type = ResolutionType::kFullResolution;
  bool IncludeShaded = true;
  std::string MavenCacheLocation;
  std::shared_ptr<GradleBuilds> Builds;
};

// Uses the run's environment, HTTP clients, stat cache, connection-failure record, Gradle blessed
// URLs and Maven parts.
Result<maven::JavaResolutionResults> ResolveGradleDeps(const RunContext& run,
                                                       const GradleResolveRequest& request);

}  // namespace tw::gradle
