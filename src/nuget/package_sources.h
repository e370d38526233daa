// The ordered list of a project's package sources, highest precedence first:
//  1. the user's packages folder (direct, lower-case ids);
//  2. the packages delivered beside the program (local feed);
//  3. the fallback folders (direct, lower-case ids);
//  4. the targeting packs (direct, ids in any case);
//  5. the Reference Assemblies folders (installed frameworks);
//  6. the RestoreSources property;
//  7./8. the local feeds of the NuGet.Config files that apply;
//  9. the remote feeds: those given on the command line, else the configured ones, else (when
//     configuration names no feed at all) the public gallery;
// 10. the RestoreAdditionalProjectSources property.
// A source that cannot be made is left out with a warning (a password in its URL masked).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msbuild/property_map.h"
#include "net/downloader.h"
#include "nuget/folder_listings.h"
#include "nuget/nuget_folders.h"
#include "nuget/package_source.h"
#include "util/environment.h"

namespace tw::nuget {

// The service index of the public NuGet gallery.
extern const char* const kStandardNugetFeed;

// Remote sources made once per run, so that a feed's service index is read once however many
// projects name the feed: keyed by the packages folder and the feed URL as written (its
// credentials included). Only sources that could be made are kept.
using RemoteSourceMemo = std::map<std::string, NugetPackagesSourcePtr>;

// What the source list is built with besides the project's own data.
struct NugetSourcesContext {
  const Environment& Env;
  NugetFolders& Folders;
  // The run's downloader (shared failure accounting, 3 failures per server); every remote
  // source uses it.
  std::shared_ptr<net::Downloader> Downloader;
  // The feed used when configuration names none.
  std::string StandardFeed = kStandardNugetFeed;
  // The run's remote sources; null makes every remote source anew.
  RemoteSourceMemo* RemoteSources = nullptr;
  // The run's folder listings, handed to every source; null: sources read folders anew.
  FolderListings* Listings = nullptr;
};

// `sln_filename` is the solution (empty for a project on its own), `project_dir` the project's
// folder, `properties` its evaluated properties (environment variables among them, lower-cased
// keys), `nuget_packages_dir` a packages folder given by the user (may be empty),
// `blessed_repo_urls` the NuGet repositories given on the command line, `project_refs_only` true
// when no remote feed is to be used. Fails only when the user's packages folder is needed and
// the home directory cannot be found.
Result<std::vector<NugetPackagesSourcePtr>> GetNugetPackagesSources(
    const NugetSourcesContext& context, const std::string& sln_filename,
    const std::string& project_dir, const msbuild::PropertyMap& properties,
    const std::string& nuget_packages_dir, const std::vector<std::string>& blessed_repo_urls,
    bool project_refs_only);

}  // namespace tw::nuget
