#include "nuget/local_package_source.h"

#include <dirent.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "nuget/package_archive.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"

namespace tw::nuget {

namespace {

// Joins two path elements and cleans the result; an empty first element leaves the second
// relative to the working directory.
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return CleanPath(name);
  return CleanPath(dir + "/" + name);
}

// The names in a folder, in listing order (without "." and "..").
Result<std::vector<std::string>> ReadDirNames(const std::string& dir) {
  DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
  if (handle == nullptr) return FileError("open", dir, errno);
  std::unique_ptr<DIR, int (*)(DIR*)> closer(handle, ::closedir);
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    struct dirent* entry = ::readdir(handle);
    if (entry == nullptr) {
      if (errno != 0) return FileError("readdirent", dir, errno);
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(std::move(name));
  }
  return names;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens a folder that must exist (the check of a listing's first step).
Status RequireDirectory(const std::string& path) {
  struct stat st;
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return FileError("open", path, errno);
  if (!S_ISDIR(st.st_mode)) return FileError("readdirent", path, ENOTDIR);
  return Ok();
}

}  // namespace

Result<std::vector<PkgVersionPtr>> listVersionFolders(const std::string& dir) {
  TW_TRY(std::vector<std::string> names, ReadDirNames(dir));
  sortableVersionList versions;
  for (const std::string& name : names) {
    if (!IsDirectory(JoinPath(dir, name))) continue;
    Result<PkgVersionPtr> version = NewVersion(name);
    if (!version.ok() || *version == nullptr) continue;
    versions.push_back(*version);
  }
  SortVersions(versions);
  return versions;
}

std::string normalizedVersion(const PkgVersionPtr& version) {
  return ToLowerAscii(StringN(version, 3));
}

// --- NugetPackagesSourceDirect ---

Result<std::string> NugetPackagesSourceDirect::findDirAnyCase(const std::string& lowerId) const {
  static const char* const kPrefix = "NugetPackagesSourceDirect.findDirAnyCase";
  TW_TRY_WRAP(std::vector<std::string> names, ReadDirNames(packagesDir), kPrefix);
  for (const std::string& name : names) {
    if (ToLowerAscii(name) == lowerId) return JoinPath(packagesDir, name);
  }
  const std::string path = JoinPath(packagesDir, lowerId);
  Status missing = RequireDirectory(path);
  if (!missing.ok()) return Error::Wrap(missing.error(), kPrefix);
  // The exact name exists after all (created since the listing).
  return path;
}

Result<std::vector<PkgVersionPtr>> NugetPackagesSourceDirect::GetAvailableVersions(
    const std::string& id) {
  static const char* const kPrefix = "NugetPackagesSourceDirect.GetAvailableVersions";
  const std::string lower = ToLowerAscii(id);
  std::string dir = JoinPath(packagesDir, lower);
  Status opened = RequireDirectory(dir);
  if (!opened.ok()) {
    if (!mixedCase) return Error::Wrap(opened.error(), kPrefix);
    TW_TRY_WRAP(dir, findDirAnyCase(lower), kPrefix);
    TW_RETURN_IF_ERROR_WRAP(RequireDirectory(dir), kPrefix);
  }
  TW_TRY_WRAP(std::vector<PkgVersionPtr> versions, listVersionFolders(dir), kPrefix);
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
  const std::string lower = ToLowerAscii(id);
  std::string idDir = JoinPath(packagesDir, lower);
  if (mixedCase) {
    TW_TRY_WRAP(idDir, findDirAnyCase(lower), "NugetPackagesSourceDirect.GetDependencyDir");
  }
  return JoinPath(idDir, version->sourceStr);
}

// --- NugetPackagesSourceLocal ---

Result<std::shared_ptr<NugetPackagesSourceLocal>> NewNugetPackagesSourceLocal(
    const Environment& env, const std::string& cacheDir, const std::string& packagesDir) {
  TW_TRY_WRAP(std::string absCache, env.Abs(cacheDir), "NewNugetPackagesSourceLocal");
  TW_TRY_WRAP(std::string absPackages, env.Abs(packagesDir), "NewNugetPackagesSourceLocal");
  std::shared_ptr<NugetPackagesSourceLocal> source(new NugetPackagesSourceLocal());
  source->cacheDir = std::move(absCache);
  source->packagesDir = std::move(absPackages);
  return source;
}

Result<std::vector<PkgVersionPtr>> NugetPackagesSourceLocal::GetAvailableVersions(
    const std::string& id) {
  static const char* const kPrefix = "NugetPackagesSourceLocal.GetAvailableVersions";
  logging::Debugf("NugetPackagesSourceLocal: GetAvailableVersions: packagesDir=%q, packageName=%q",
                  packagesDir, id);
  const std::string dir = JoinPath(packagesDir, ToLowerAscii(id));
  TW_RETURN_IF_ERROR_WRAP(RequireDirectory(dir), kPrefix);
  TW_TRY_WRAP(std::vector<PkgVersionPtr> versions, listVersionFolders(dir), kPrefix);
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
  const std::string lower = ToLowerAscii(id);
  const std::string v = normalizedVersion(version);
  const std::string resultDir = JoinPath(JoinPath(cacheDir, lower), v);
  if (IsDirectory(resultDir)) return resultDir;
  const std::string fileName = lower + "." + v + ".nupkg";
  const std::string nupkg = JoinPath(JoinPath(JoinPath(packagesDir, lower), v), fileName);
  Status installed = InstallPackageFolder(resultDir, [&](const std::string& staging) {
    return extractNugetPackage(nupkg, staging + "/" + fileName);
  });
  if (!installed.ok()) {
    return Error::Wrap(installed.error(), "NugetPackagesSourceLocal.GetDependencyDir");
  }
  return resultDir;
}

// --- NugetPackagesSourceInstalledFrameworks ---

Result<std::string> NugetPackagesSourceInstalledFrameworks::versionDir(
    const std::string& id) const {
  static const RE2 kPattern(R"(^microsoft\.netframework\.referenceassemblies\.net([0-9]+)$)");
  std::string digits;
  if (!RE2::FullMatch(ToLowerAscii(id), kPattern, &digits)) {
    return Error::Wrap(ErrNotExist(), "NugetPackagesSourceInstalledFrameworks.versionDir");
  }
  std::string name = "v";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0) name += '.';
    name += digits[i];
  }
  return JoinPath(packagesDir, "Microsoft/Framework/.NETFramework/" + name);
}

PkgVersionPtr NugetPackagesSourceInstalledFrameworks::PlaceholderVersion() {
  auto version = std::make_shared<pkgVersion>();
  version->sourceStr = "FAKE: for installed .NET Framework resolution";
  version->version = {99, 88, 77, 0};
  version->floatingIndex = 0;
  return version;
}

Result<std::vector<PkgVersionPtr>> NugetPackagesSourceInstalledFrameworks::GetAvailableVersions(
    const std::string& id) {
  static const char* const kPrefix = "NugetPackagesSourceInstalledFrameworks.GetAvailableVersions";
  TW_TRY_WRAP(std::string dir, versionDir(id), kPrefix);
  TW_RETURN_IF_ERROR_WRAP(RequireDirectory(dir), kPrefix);
  return std::vector<PkgVersionPtr>{PlaceholderVersion()};
}

Result<std::string> NugetPackagesSourceInstalledFrameworks::GetDependencyDir(
    const std::string& id, const PkgVersionPtr& /*version*/) {
  return versionDir(id);
}

}  // namespace tw::nuget
