// The remote package source: a NuGet v3 feed over http or https.
//
// Made from a feed URL: a URL whose path is empty or ends in "/" is taken as a flat container
// (PackageBaseAddress) as it is; any other URL is a service index, from which the package base
// address is chosen when offered, else RegistrationsBaseUrl/3.4.0, else RegistrationsBaseUrl.
//
// Listing versions reads <base>/<id>/index.json (the flat container's "versions", or the
// registration index with its pages, inline or linked; a linked page document may hold the
// leaves directly in its "items", as published feeds do, or one page whose "items" are the
// leaves). A 404 on the listing means "this feed does not have the package": no versions, no
// error. Registration listings remember each version's "packageContent" archive URL (which may
// be on another host) for at most 10 package ids.
//
// Fetching a version downloads the archive into the user's packages folder and unpacks it
// there (cacheDir / id / version /, as the local feed does) through InstallPackageFolder, so a
// failed or interrupted download leaves nothing behind; a version whose folder exists is
// returned without network access. Every request goes through the one downloader handed in,
// which carries the run's shared failure accounting (failures counted per host of the URL).
//
// A password in the feed URL never appears in String(), log lines or error texts.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "net/downloader.h"
#include "nuget/feed_url.h"
#include "nuget/folder_listings.h"
#include "nuget/package_source.h"
#include "util/environment.h"

namespace tw::nuget {

class NugetPackagesSourceRemote : public NugetPackagesSource {
 public:
  static constexpr int kPackageBaseAddress = 0;
  static constexpr int kRegistrationsBaseUrl = 1;
  static constexpr int kRegistrationsBaseUrl340 = 2;
  // Archive URLs are remembered for at most this many package ids.
  static constexpr size_t kMaxLearnedIds = 10;

  Result<std::vector<PkgVersionPtr>> GetAvailableVersions(const std::string& id) override;
  Result<std::string> GetDependencyDir(const std::string& id,
                                       const PkgVersionPtr& version) override;
  bool IsLocal() const override { return false; }
  // The base URL of the chosen resource, a password masked.
  std::string String() const override { return BaseUrl.Redacted(); }

  std::string CacheDir;  // absolute
  FeedUrl BaseUrl;       // ends in "/" when it came from a service index
  int Protocol = kPackageBaseAddress;
  // Lower-cased id -> normalised version -> archive URL, learned from registration pages.
  std::map<std::string, std::map<std::string, std::string>> PackageContentUrl;
  std::shared_ptr<net::Downloader> Downloader;

 private:
  friend Result<std::shared_ptr<NugetPackagesSourceRemote>> NewNugetPackagesSourceRemote(
      const Environment& env, const std::string& cache_dir, const std::string& feed,
      std::shared_ptr<net::Downloader> downloader, FolderListings* listings);
  NugetPackagesSourceRemote() = default;

  // The package's document at <base>/<lower-cased id>/index.json; none when the feed answers
  // 404 (it does not have the package). Failures are wrapped with `prefix`.
  Result<std::optional<nlohmann::json>> FetchPackageIndex(const std::string& lower_id,
                                                          const char* prefix);
  Result<std::vector<PkgVersionPtr>> GetAvailableVersionsPBA(const std::string& id);
  Result<std::vector<PkgVersionPtr>> GetAvailableVersionsRBU(const std::string& id);
  void RememberPackageContent(const std::string& lower_id, std::map<std::string, std::string> urls);

  std::deque<std::string> learned_order_;  // ids of packageContentURL, oldest first
  std::string source_;                     // the feed URL, a password masked
  FolderListings* listings_ = nullptr;
};

// `downloader` must not be null; it is shared by every request of the source (the run's
// downloader, made with the shared connection info and a limit of 3 failures per server).
// `listings` (may be null) are the run's: the packages folder is looked at through them, and
// what is read of a folder the source installs is forgotten.
Result<std::shared_ptr<NugetPackagesSourceRemote>> NewNugetPackagesSourceRemote(
    const Environment& env, const std::string& cache_dir, const std::string& feed,
    std::shared_ptr<net::Downloader> downloader, FolderListings* listings = nullptr);

}  // namespace tw::nuget
