#include "nuget/local_package_source.h"

#include <re2/re2.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "nuget/package_archive.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::nuget {

namespace {

// Whether the path is a directory (any failure to query it counts as not).
bool IsDirectory(FolderListings& listings, const std::string& path) {
  Result<bool> directory = listings.Stat(path);
  return directory.ok() && *directory;
}

// Checks that a folder to list is there: the failure reads "open <dir>: ..." as stat(2) gives
// it, or "readdirent <dir>: not a directory" for something else than a folder.
Status RequireDirectory(FolderListings& listings, const std::string& path) {
  Result<bool> directory = listings.Stat(path);
  if (!directory.ok()) return FileError("open", path, FileErrorCode(directory.error()));
  if (!*directory) return FileError("readdirent", path, ENOTDIR);
  return Ok();
}

}  // namespace

Result<std::vector<PkgVersionPtr>> ListVersionFolders(FolderListings& listings,
                                                      const std::string& dir) {
  const FolderListings::Listing& listing = listings.Read(dir);
  TW_RETURN_IF_ERROR(listing.Entries);
  SortableVersionList versions;
  for (const FolderListings::Entry& entry : *listing.Entries) {
    if (!FolderListings::IsDirectory(dir, entry)) continue;
    Result<PkgVersionPtr> version = NewVersion(entry.Name);
    if (!version.ok() || *version == nullptr) continue;
    versions.push_back(*version);
  }
  SortVersions(versions);
  return versions;
}

Result<std::vector<PkgVersionPtr>> ListVersionFolders(const std::string& dir) {
  FolderListings listings;
  return ListVersionFolders(listings, dir);
}

std::string NormalizedVersion(const PkgVersionPtr& version) {
  return AsciiLower(StringN(version, 3));
}

// --- NugetPackagesSourceDirect ---

Result<std::string> NugetPackagesSourceDirect::FindDirAnyCase(const std::string& lower_id) const {
  static const char* const kPrefix = "NugetPackagesSourceDirect.findDirAnyCase";
  ListingsInUse listings(listings_);
  const FolderListings::Listing& listing = listings->Read(PackagesDir);
  if (!listing.Entries.ok()) return Error::Wrap(listing.Entries.error(), kPrefix);
  for (const FolderListings::Entry& entry : *listing.Entries) {
    if (AsciiLower(entry.Name) == lower_id) return JoinPath(PackagesDir, entry.Name);
  }
  const std::string path = JoinPath(PackagesDir, lower_id);
  Status missing = RequireDirectory(*listings, path);
  if (!missing.ok()) return Error::Wrap(missing.error(), kPrefix);
  // The exact name exists after all (created since the listing).
  return path;
}

Result<std::vector<PkgVersionPtr>> NugetPackagesSourceDirect::GetAvailableVersions(
    const std::string& id) {
  static const char* const kPrefix = "NugetPackagesSourceDirect.GetAvailableVersions";
  ListingsInUse listings(listings_);
  const std::string lower = AsciiLower(id);
  std::string dir = JoinPath(PackagesDir, lower);
  Status opened = RequireDirectory(*listings, dir);
  if (!opened.ok()) {
    if (!MixedCase) return Error::Wrap(opened.error(), kPrefix);
    TW_TRY_WRAP(dir, FindDirAnyCase(lower), kPrefix);
    TW_RETURN_IF_ERROR_WRAP(RequireDirectory(*listings, dir), kPrefix);
  }
  TW_TRY_WRAP(std::vector<PkgVersionPtr> versions, ListVersionFolders(*listings, dir), kPrefix);
  return versions;
}

Result<std::string> NugetPackagesSourceDirect::GetDependencyDir(const std::string& id,
                                                                const PkgVersionPtr& version) {
  if (id.empty()) {
    return Error("NugetPackagesSourceDirect.GetDependencyDir: Package name must be specified");
  }
  if (version == nullptr) {
    return Error("NugetPackagesSourceDirect.GetDependencyDir: Version must be specified");
  }
  const std::string lower = AsciiLower(id);
  std::string id_dir = JoinPath(PackagesDir, lower);
  if (MixedCase) {
    TW_TRY_WRAP(id_dir, FindDirAnyCase(lower), "NugetPackagesSourceDirect.GetDependencyDir");
  }
  return JoinPath(id_dir, version->SourceStr);
}

// --- NugetPackagesSourceLocal ---

Result<std::shared_ptr<NugetPackagesSourceLocal>> NewNugetPackagesSourceLocal(
    const Environment& env, const std::string& cache_dir, const std::string& packages_dir,
    FolderListings* listings) {
  TW_TRY_WRAP(std::string absCache, env.Abs(cache_dir), "NewNugetPackagesSourceLocal");
  TW_TRY_WRAP(std::string absPackages, env.Abs(packages_dir), "NewNugetPackagesSourceLocal");
  std::shared_ptr<NugetPackagesSourceLocal> source(new NugetPackagesSourceLocal());
  source->CacheDir = std::move(absCache);
  source->PackagesDir = std::move(absPackages);
  source->listings_ = listings;
  return source;
}

Result<std::vector<PkgVersionPtr>> NugetPackagesSourceLocal::GetAvailableVersions(
    const std::string& id) {
  static const char* const kPrefix = "NugetPackagesSourceLocal.GetAvailableVersions";
  logging::Debugf("NugetPackagesSourceLocal: GetAvailableVersions: packagesDir=%q, packageName=%q",
                  PackagesDir, id);
  ListingsInUse listings(listings_);
  const std::string dir = JoinPath(PackagesDir, AsciiLower(id));
  TW_RETURN_IF_ERROR_WRAP(RequireDirectory(*listings, dir), kPrefix);
  TW_TRY_WRAP(std::vector<PkgVersionPtr> versions, ListVersionFolders(*listings, dir), kPrefix);
  return versions;
}

Result<std::string> NugetPackagesSourceLocal::GetDependencyDir(const std::string& id,
                                                               const PkgVersionPtr& version) {
  if (id.empty()) {
    return Error("NugetPackagesSourceLocal.GetDependencyDir: Package name must be specified");
  }
  if (version == nullptr) {
    return Error("NugetPackagesSourceLocal.GetDependencyDir: Version must be specified");
  }
  const std::string lower = AsciiLower(id);
  const std::string v = NormalizedVersion(version);
  const std::string result_dir = JoinPath(JoinPath(CacheDir, lower), v);
  ListingsInUse listings(listings_);
  if (IsDirectory(*listings, result_dir)) return result_dir;
  const std::string file_name = lower + "." + v + ".nupkg";
  const std::string nupkg = JoinPath(JoinPath(JoinPath(PackagesDir, lower), v), file_name);
  Status installed = InstallPackageFolder(result_dir, [&](const std::string& staging) {
    return ExtractNugetPackage(nupkg, staging + "/" + file_name);
  });
  listings->Created(result_dir);
  if (!installed.ok()) {
    return Error::Wrap(installed.error(), "NugetPackagesSourceLocal.GetDependencyDir");
  }
  return result_dir;
}

// --- NugetPackagesSourceInstalledFrameworks ---

Result<std::string> NugetPackagesSourceInstalledFrameworks::VersionDir(
    const std::string& id) const {
  static const RE2 kPattern(R"(^microsoft\.netframework\.referenceassemblies\.net([0-9]+)$)");
  std::string digits;
  if (!RE2::FullMatch(AsciiLower(id), kPattern, &digits)) {
    return Error::Wrap(ErrNotExist(), "NugetPackagesSourceInstalledFrameworks.versionDir");
  }
  std::string name = "v";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0) name += '.';
    name += digits[i];
  }
  return JoinPath(PackagesDir, "Microsoft/Framework/.NETFramework/" + name);
}

PkgVersionPtr NugetPackagesSourceInstalledFrameworks::PlaceholderVersion() {
  auto version = std::make_shared<PkgVersion>();
  version->SourceStr = "FAKE: for installed .NET Framework resolution";
  version->Version = {99, 88, 77, 0};
  version->FloatingIndex = 0;
  return version;
}

Result<std::vector<PkgVersionPtr>> NugetPackagesSourceInstalledFrameworks::GetAvailableVersions(
    const std::string& id) {
  static const char* const kPrefix = "NugetPackagesSourceInstalledFrameworks.GetAvailableVersions";
  TW_TRY_WRAP(std::string dir, VersionDir(id), kPrefix);
  FolderListings listings;
  TW_RETURN_IF_ERROR_WRAP(RequireDirectory(listings, dir), kPrefix);
  return std::vector<PkgVersionPtr>{PlaceholderVersion()};
}

Result<std::string> NugetPackagesSourceInstalledFrameworks::GetDependencyDir(
    const std::string& id, const PkgVersionPtr& /*version*/) {
  return VersionDir(id);
}

}  // namespace tw::nuget
