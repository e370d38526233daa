// The local package sources:
//  - NugetPackagesSourceDirect: a folder of unpacked packages, packagesDir / id / version /
//    (the user's global packages folder and fallback folders with lower-cased ids; the
//    targeting packs of a .NET installation with ids in their own case, found in any case);
//  - NugetPackagesSourceLocal: a local feed of archives, packagesDir / id / version /
//    id.version.nupkg (lower-cased id, normalised version), unpacked on demand into the user's
//    packages folder (cacheDir / id / version /) through InstallPackageFolder, so a folder
//    there is either complete or absent;
//  - NugetPackagesSourceInstalledFrameworks: the Reference Assemblies folder of an installed
//    .NET Framework, which answers for microsoft.netframework.referenceassemblies.netNNN with
//    one placeholder version.
// Folders are read through the run's FolderListings when the source is given one (each folder
// read once per run; installing a package tells them of the new folder), else anew at
// every call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nuget/folder_listings.h"
#include "nuget/package_source.h"
#include "util/environment.h"

namespace tw::nuget {

// The versions named by the sub-folders of `dir` (sourceStr is the folder name), sorted
// ascending; files and names that are not versions are skipped. Errors are not wrapped.
Result<std::vector<PkgVersionPtr>> ListVersionFolders(FolderListings& listings,
                                                      const std::string& dir);
Result<std::vector<PkgVersionPtr>> ListVersionFolders(const std::string& dir);

// The lower-cased StringN(3) of a version: the version folder of the cache and of local feeds.
std::string NormalizedVersion(const PkgVersionPtr& version);

// How the package folders of a packages folder are named: by the lower-cased id (as NuGet
// writes them), or in any case (targeting packs).
enum class IdFolderCase { kLower, kAny };

class NugetPackagesSourceDirect : public NugetPackagesSource {
 public:
  NugetPackagesSourceDirect(std::string packages_dir, IdFolderCase id_case,
                            FolderListings* listings = nullptr)
      : PackagesDir(std::move(packages_dir)),
        MixedCase(id_case == IdFolderCase::kAny),
        listings_(listings) {}

  Result<std::vector<PkgVersionPtr>> GetAvailableVersions(const std::string& id) override;
  Result<std::string> GetDependencyDir(const std::string& id,
                                       const PkgVersionPtr& version) override;
  bool IsLocal() const override { return true; }
  std::string String() const override { return PackagesDir; }

  // The folder of a lower-cased id whose name matches in any case (first in listing order).
  Result<std::string> FindDirAnyCase(const std::string& lower_id) const;

  const std::string PackagesDir;
  const bool MixedCase;

 private:
  FolderListings* const listings_;
};

class NugetPackagesSourceLocal : public NugetPackagesSource {
 public:
  Result<std::vector<PkgVersionPtr>> GetAvailableVersions(const std::string& id) override;
  // Unpacks the archive into cacheDir on first use; an existing folder is used as it is.
  Result<std::string> GetDependencyDir(const std::string& id,
                                       const PkgVersionPtr& version) override;
  bool IsLocal() const override { return true; }
  std::string String() const override { return PackagesDir; }

  std::string CacheDir;     // absolute
  std::string PackagesDir;  // absolute

 private:
  friend Result<std::shared_ptr<NugetPackagesSourceLocal>> NewNugetPackagesSourceLocal(
      const Environment& env, const std::string& cache_dir, const std::string& packages_dir,
      FolderListings* listings);
  NugetPackagesSourceLocal() = default;

  FolderListings* listings_ = nullptr;
};

// Makes both folders absolute (relative ones against the working directory). `listings` (may
// be null) are the run's.
Result<std::shared_ptr<NugetPackagesSourceLocal>> NewNugetPackagesSourceLocal(
    const Environment& env, const std::string& cache_dir, const std::string& packages_dir,
    FolderListings* listings = nullptr);

class NugetPackagesSourceInstalledFrameworks : public NugetPackagesSource {
 public:
  explicit NugetPackagesSourceInstalledFrameworks(std::string packages_dir)
      : PackagesDir(std::move(packages_dir)) {}

  // One placeholder version when the framework's folder exists (see PlaceholderVersion).
  Result<std::vector<PkgVersionPtr>> GetAvailableVersions(const std::string& id) override;
  // The framework's folder, whatever the version; its existence is not checked.
  Result<std::string> GetDependencyDir(const std::string& id,
                                       const PkgVersionPtr& version) override;
  bool IsLocal() const override { return true; }
  std::string String() const override { return PackagesDir; }

  // packagesDir/Microsoft/Framework/.NETFramework/v4.7.2 for ...referenceassemblies.net472.
  Result<std::string> VersionDir(const std::string& id) const;

  // A new copy of the placeholder: "FAKE: for installed .NET Framework resolution",
  // 99.88.77.0 with floatingIndex 0 (prints as "*", never an optimum match).
  static PkgVersionPtr PlaceholderVersion();

  const std::string PackagesDir;
};

}  // namespace tw::nuget
