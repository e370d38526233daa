// The Gradle resolution driver: for one Gradle build script, builds the module's model from its
// scripts, completes its repositories with the user's Maven settings and the local Maven cache,
// takes the HTTP proxy from the gradle.properties files, and collects the dependency graph with
// the Maven machinery, following project dependencies into the build's other modules.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "maven/driver.h"
#include "maven/java_model.h"
#include "maven/project_builder.h"
#include "net/downloader.h"
#include "util/error.h"

namespace tw::gradle {

// The blessed repository list the Gradle driver reads.
inline constexpr const char* kBlessedGradle = "Gradle";

// The repository of the local Maven cache every module is resolved against last.
inline constexpr const char* kMavenLocalRepositoryId = "builtIn-mavenLocal";
inline constexpr const char* kMavenLocalRepositoryName = "Maven local cache";

// Resolves one Gradle build script. The first four arguments are what the run's dependency
// resolver holds: the blessed repository URLs per build system, the POM cache and the
// connection-failure record shared by every module of the run, and a Maven cache location given
// from outside (empty: the one the Maven settings name). `project_dir` is the module directory
// (Maven settings, .mvn configuration and gradle.properties are looked for there);
// `secondary_scripts` are the build.gradle and settings.gradle files of the scan. The resolution
// type takes the values of maven::kFullResolution and its siblings.
Result<maven::JavaResolutionResults> ResolveGradleDeps(
    const std::map<std::string, std::vector<std::string>>& blessed_repo_urls,
    maven::PomCache* pom_cache, std::shared_ptr<net::DownloaderConnectionInfo> connection_info,
    const std::string& maven_cache_location, const std::string& module_file,
    const std::string& project_dir, int resolution_type,
    const std::vector<std::string>& secondary_scripts, bool include_shaded);

}  // namespace tw::gradle
