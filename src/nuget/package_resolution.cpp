#include "nuget/package_resolution.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "nuget/framework_packages.h"
#include "nuget/package_resolution_internal.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/strings.h"

namespace tw::nuget {
namespace {

using Entry = FolderListings::Entry;

std::string SourcesText(const std::vector<NugetPackagesSourcePtr>& sources) {
  std::vector<std::string> names;
  for (const auto& source : sources) names.push_back(source->String());
  return QuotedStringList(names);
}

std::string FrameworksText(const std::vector<FrameworkPtr>& frameworks) {
  std::vector<std::string> names;
  for (const auto& f : frameworks) names.push_back(String(f));
  return QuotedStringList(names);
}

// Whether the range's minimum floats in its numeric components (1.*, not 1.0.0-*).
bool HasNumericFloatingMin(const PkgVersionRangePtr& range) {
  return range && range->Min && range->Min->IsNumericFloating();
}

struct Choice {
  PkgVersionPtr Version;
  NugetPackagesSourcePtr Source;
};

// Step 2: the best version across the sources.
Result<Choice> ChooseVersion(const std::vector<NugetPackagesSourcePtr>& sources,
                             const NugetDependency& dep, bool prefer_minimum) {
  Choice best;
  for (const NugetPackagesSourcePtr& source : sources) {
    auto listed = source->GetAvailableVersions(dep.Name);
    if (!listed.ok()) {
      if (IsNotFound(listed.error())) continue;
      return Error::Wrap(listed.error(), "ResolveNugetDep: error getting candidate versions");
    }
    logging::Debugf("Examining feed at %s", source->String());
    const std::vector<PkgVersionPtr>& versions = *listed;
    std::vector<bool> acceptable(versions.size(), true);
    for (const PkgVersionRangePtr& range : dep.VersionRanges) {
      auto [considered, rejected] = range->ConsiderVersions(versions);
      std::set<const PkgVersion*> rejected_set;
      for (const auto& v : rejected) rejected_set.insert(v.get());
      for (size_t i = 0; i < versions.size(); ++i) {
        if (rejected_set.count(versions[i].get()) > 0) acceptable[i] = false;
      }
    }
    PkgVersionPtr candidate;
    for (size_t i = 0; i < versions.size(); ++i) {
      if (acceptable[i]) {
        candidate = versions[i];
        break;
      }
    }
    if (candidate) {
      const bool replace =
          !best.Version || (prefer_minimum ? ComparePkgVersions(candidate, best.Version) < 0
                                           : ComparePkgVersions(candidate, best.Version) > 0);
      if (replace) {
        logging::Debugf("Updating selected version to %s", StringN(candidate, 3));
        best = {candidate, source};
      } else {
        logging::Debugf("Declining available version %s", StringN(candidate, 3));
      }
      bool optimum = false;
      for (const PkgVersionRangePtr& range : dep.VersionRanges) {
        if (range->OptimumMatch(candidate)) optimum = true;
      }
      if (optimum) break;
    } else if (!versions.empty()) {
      logging::Debugf("Rejected all versions: %s", dep.Name);
      for (const auto& v : versions) logging::Debugf("    %s", String(v));
      logging::Debug("  range constraints:");
      for (const auto& range : dep.VersionRanges) logging::Debugf("    %s", String(range));
    }
  }
  return best;
}

}  // namespace

namespace {

// The candidate frameworks; `opened` receives the asset folders (ref, lib, build, ...) that
// could be opened.
Result<std::vector<FrameworkPtr>> FindCandidateFrameworks(FolderListings& listings,
                                                          const std::string& package_dir,
                                                          const FrameworkPtr& target,
                                                          std::set<std::string>* opened) {
  std::map<std::string, FrameworkPtr> by_tfm;
  by_tfm[target->Tfm] = target;
  for (const char* sub : {"ref", "lib", "build", "build/.NETFramework"}) {
    const std::string dir = ChildPath(package_dir, sub);
    const FolderListings::Listing& listing = listings.Read(dir);
    if (!listing.Entries.ok()) {
      if (listing.OpenFailed) continue;
      return Error::Wrap(listing.Entries.error(),
                         "ResolveNugetDep: error reading potential frameworks directory");
    }
    opened->insert(sub);
    const bool version_folders = std::string_view(sub) == "build/.NETFramework";
    for (const Entry& entry : listing.Sorted()) {
      if (!FolderListings::IsDirectory(dir, entry)) continue;
      std::string tfm = entry.Name;
      if (version_folders) {
        auto [short_name, ok] = DotnetFrameworkName(entry.Name);
        if (!ok) continue;
        tfm = short_name;
      }
      if (by_tfm.count(tfm) > 0) continue;
      auto f = NewFramework(tfm);
      if (!f.ok() || !*f) continue;
      if (HasCompatibleFramework(target, *f)) by_tfm[tfm] = *f;
    }
  }
  // Each framework goes before the first one the target likes less.
  std::vector<FrameworkPtr> sorted;
  for (const auto& [tfm, f] : by_tfm) {
    auto at = sorted.begin();
    while (at != sorted.end() && PreferredCompatibleFramework(target, f, *at) != f) ++at;
    sorted.insert(at, f);
  }
  return sorted;
}

// The candidate frameworks of a package folder for the target, found once per run.
const PackageFolderMemo::Candidates& RememberedCandidates(PackageFolderMemo& memo,
                                                          const std::string& package_dir,
                                                          const FrameworkPtr& target) {
  auto [it, added] = memo.ByFolder.try_emplace(package_dir + "\n" + target->Tfm);
  if (added) {
    it->second.Frameworks =
        FindCandidateFrameworks(memo.Listings, package_dir, target, &it->second.Opened);
  }
  return it->second;
}

}  // namespace

Result<std::vector<FrameworkPtr>> CandidateFrameworks(const std::string& package_dir,
                                                      const FrameworkPtr& target) {
  FolderListings listings;
  std::set<std::string> opened;
  return FindCandidateFrameworks(listings, package_dir, target, &opened);
}

void WarnNoVersionSpecified(const NugetDependency& dep) {
  logging::Warnf("No version specified for dependency %s", dep.Name);
}

namespace {

// Gives the dependency an inferred range when it has none (or warns). Returns whether the lowest
// matching version is preferred: not when a range has a floating minimum.
bool SettleRanges(const FrameworkPtr& target, NugetDependency& dep) {
  if (dep.VersionRanges.empty()) {
    auto inferred = InferVersionRange(target, dep);
    if (inferred.ok()) {
      dep.VersionRanges = {*inferred};
    } else {
      WarnNoVersionSpecified(dep);
    }
  }
  bool prefer_minimum = true;
  for (const auto& range : dep.VersionRanges) {
    if (HasNumericFloatingMin(range)) prefer_minimum = false;
  }
  return prefer_minimum;
}

// The chosen version's package folder, which must be a directory.
Result<std::string> PackageFolder(FolderListings& listings, const Choice& choice,
                                  const NugetDependency& dep) {
  TW_TRY_WRAP(const std::string package_dir,
              choice.Source->GetDependencyDir(dep.Name, choice.Version),
              "ResolveNugetDep: error locating dependency");
  logging::Debugf("Looking for dependency in directory %s", package_dir);
  TW_TRY_WRAP(const bool is_directory, listings.Stat(package_dir),
              "ResolveNugetDep: error stat'ing dependency dir");
  if (!is_directory) {
    return Errorf("ResolveNugetDep: packages source is not a directory: %s", package_dir);
  }
  return package_dir;
}

// The package's own assembly (<name>.dll) in the first ref, then lib, folder of the frameworks
// that has it.
Status FindMainAssembly(FolderListings& listings, const std::string& package_dir,
                        const std::vector<FrameworkPtr>& frameworks,
                        const std::set<std::string>& opened, const std::string& dep_name,
                        ResolvedPackage& result, std::set<std::string>& taken) {
  const std::string main_name = dep_name + ".dll";
  for (const char* sub : {"ref", "lib"}) {
    if (opened.count(sub) == 0) continue;
    for (const FrameworkPtr& f : frameworks) {
      logging::Debugf("ResolveNugetDep: frameworkToCheck = %q, assemblySubDir = %s", f->Tfm, sub);
      const std::string path = ChildPath(ChildPath(ChildPath(package_dir, sub), f->Tfm), main_name);
      const Result<bool> found = listings.Stat(path);
      if (found.ok()) {
        result.Files.push_back(path);
        taken.insert(main_name);
        logging::Debugf("ResolveNugetDep: found depFilename %s", path);
        return Ok();
      }
      const int err = FileErrorCode(found.error());
      if (err == ENOENT || err == ENOTDIR) continue;
      const Error& cause = found.error();
      logging::Debugf("ResolveNugetDep: %s", cause.Text());
      return Error::Wrap(cause, "ResolveNugetDep: error stat'ing dependency assembly file");
    }
  }
  logging::Debugf("ResolveNugetDep: no assembly %s", main_name);
  return Ok();
}

// The folders a framework's assemblies may lie in, in the order they are looked at.
std::vector<std::string> ReferenceFolders(const std::string& package_dir, const Framework& f) {
  const std::string& tfm = f.Tfm;
  std::vector<std::string> ref_dirs = {
      ChildPath(ChildPath(package_dir, "ref"), tfm),
      ChildPath(ChildPath(ChildPath(package_dir, "build"), tfm), "ref"),
      ChildPath(ChildPath(package_dir, "lib"), tfm),
      ChildPath(ChildPath(ChildPath(package_dir, "build"), tfm), "lib"),
  };
  if (f.FrameworkIdentifier == ".NETFramework") {
    const std::string v = "v" + StringN(f.FrameworkVersion, 2);
    const std::string version_dir = ChildPath(ChildPath(package_dir, "build/.NETFramework"), v);
    ref_dirs.push_back(version_dir);
    ref_dirs.push_back(ChildPath(version_dir, "Facades"));
    ref_dirs.push_back(package_dir);
  }
  return ref_dirs;
}

// Adds the assemblies of the folders that the filter takes and no earlier folder gave. Returns
// whether one was added.
Result<bool> AddFolderAssemblies(FolderListings& listings, const std::string& package_dir,
                                 const std::vector<std::string>& ref_dirs,
                                 const std::set<std::string>& opened, const AssemblyFilter& filter,
                                 ResolvedPackage& result, std::set<std::string>& taken) {
  bool added = false;
  for (const std::string& ref_dir : ref_dirs) {
    if (ref_dir != package_dir) {
      // The asset folder the reference folder lies in: ref, lib or build.
      std::string rest = ref_dir.substr(package_dir.size());
      if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
      if (opened.count(rest.substr(0, rest.find('/'))) == 0) continue;
    }
    const FolderListings::Listing& listing = listings.Read(ref_dir);
    if (!listing.Entries.ok()) {
      const Error& failure = listing.Entries.error();
      if (listing.OpenFailed) {
        if (IsNotFound(failure)) continue;
        logging::Debugf("ResolveNugetDep: %s", failure.Text());
        return Error::Wrap(failure, "ResolveNugetDep: error opening dependency ref directory");
      }
      return Error::Wrap(failure, "ResolveNugetDep: error reading dependency ref directory");
    }
    logging::Debugf("ResolveNugetDep: refDir of interest = %q", ref_dir);
    for (const Entry& entry : listing.Sorted()) {
      if (taken.count(entry.Name) > 0 || !FolderListings::IsRegularFile(ref_dir, entry)) {
        continue;
      }
      if (!filter(ref_dir, entry.Name)) continue;
      result.Files.push_back(ChildPath(ref_dir, entry.Name));
      taken.insert(entry.Name);
      added = true;
    }
  }
  return added;
}

// Every assembly of the first framework whose folders add one.
Status AddFrameworkAssemblies(FolderListings& listings, const std::string& package_dir,
                              const std::vector<FrameworkPtr>& frameworks,
                              const std::set<std::string>& opened, const NugetDependency& dep,
                              ResolvedPackage& result, std::set<std::string>& taken) {
  for (const FrameworkPtr& f : frameworks) {
    const std::vector<std::string> ref_dirs = ReferenceFolders(package_dir, *f);
    if (logging::IsDebugEnabled()) {
      logging::Debugf("ResolveNugetDep: refDirs = %s", QuotedStringList(ref_dirs));
    }
    const AssemblyFilter filter = dep.AssemblyFilterFunc(f->Tfm);
    TW_TRY(const bool added,
           AddFolderAssemblies(listings, package_dir, ref_dirs, opened, filter, result, taken));
    if (added) break;
  }
  return Ok();
}

}  // namespace

Result<ResolvedPackage> ResolveNugetDep(const std::vector<NugetPackagesSourcePtr>& sources,
                                        const FrameworkPtr& target, NugetDependency& dep,
                                        PackageFolderMemo* run_memo) {
  PackageFolderMemo own_memo;
  PackageFolderMemo& memo = run_memo != nullptr ? *run_memo : own_memo;
  FolderListings& listings = memo.Listings;
  logging::Debugf("Resolving Nuget dependency %s %s for target framework %s", dep.Name, dep.Version,
                  String(target));
  if (logging::IsDebugEnabled()) {
    logging::Debugf("ResolveNugetDep: name = %s, version = %s, packagesSources = %s", dep.Name,
                    dep.Version, SourcesText(sources));
  }

  const bool prefer_minimum = SettleRanges(target, dep);
  TW_TRY(const Choice choice, ChooseVersion(sources, dep, prefer_minimum));
  if (!choice.Version) return ErrNotExist();
  TW_TRY(const std::string package_dir, PackageFolder(listings, choice, dep));
  ResolvedPackage result;
  result.Version = choice.Version;
  result.NuspecFilename = ChildPath(package_dir, AsciiLower(dep.Name) + ".nuspec");
  logging::Debugf("Nuspec filename for dependency is %s", result.NuspecFilename);

  // The framework folders the target can use; folders below an asset folder that could not be
  // opened cannot be there either.
  const PackageFolderMemo::Candidates& candidates = RememberedCandidates(memo, package_dir, target);
  TW_RETURN_IF_ERROR(candidates.Frameworks);
  const std::vector<FrameworkPtr>& frameworks = *candidates.Frameworks;
  if (logging::IsDebugEnabled()) {
    logging::Debugf("ResolveNugetDep: targetFrameworks = %s", FrameworksText(frameworks));
  }
  std::set<std::string> taken;
  TW_RETURN_IF_ERROR(FindMainAssembly(listings, package_dir, frameworks, candidates.Opened,
                                      dep.Name, result, taken));
  TW_RETURN_IF_ERROR(AddFrameworkAssemblies(listings, package_dir, frameworks, candidates.Opened,
                                            dep, result, taken));
  if (logging::IsDebugEnabled()) {
    logging::Debugf("ResolveNugetDep: returning depFilenames = %s, nuspecFilename = %s",
                    QuotedStringList(result.Files), result.NuspecFilename);
  }
  return result;
}

}  // namespace tw::nuget
