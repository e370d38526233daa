#include "nuget/msbuild_resolution.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>

#include "msbuild/project_properties.h"
#include "msbuild/property_map.h"
#include "nuget/framework_packages.h"
#include "nuget/frameworks.h"
#include "nuget/msbuild_resolution_internal.h"
#include "nuget/package_resolution.h"
#include "nuget/project_dependencies.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"
#include "util/xml_decoder.h"
#include "util/xml_token_list.h"

namespace tw::nuget {
namespace {

using DepPtr = std::shared_ptr<NugetDependency>;

// The records of one level in queue order, with an index by exact name.
struct Level {
  std::vector<DepPtr> Queue;
  std::map<std::string, DepPtr> ByName;

  DepPtr Find(const std::string& name) const {
    auto it = ByName.find(name);
    return it == ByName.end() ? nullptr : it->second;
  }
  void Push(DepPtr dep) {
    ByName[dep->Name] = dep;
    Queue.push_back(std::move(dep));
  }
};

// Adds the includers that `to` does not have yet: a package reached through several parents
// keeps all of them, each once.
void MergeIncluders(NugetDependency& to, const std::vector<std::string>& from) {
  for (const std::string& id : from) {
    if (std::find(to.IncludedBy.begin(), to.IncludedBy.end(), id) == to.IncludedBy.end()) {
      to.IncludedBy.push_back(id);
    }
  }
}

// Queues the record, or merges its ranges and includers into the queued one of the same name.
void QueueOrMerge(Level& level, DepPtr dep) {
  if (DepPtr queued = level.Find(dep->Name)) {
    // If A asks for C from 1.0 and B asks for C from 2.0 on the same level, one record of C
    // carries both ranges into resolution. The queued record keeps its own Version text.
    queued->VersionRanges.insert(queued->VersionRanges.end(), dep->VersionRanges.begin(),
                                 dep->VersionRanges.end());
    MergeIncluders(*queued, dep->IncludedBy);
    return;
  }
  level.Push(std::move(dep));
}

// The identifier of a record, computed once per name and version text in the run.
std::string RememberedUniqueID(const NugetDependency& dep, NugetResolutionCache& cache) {
  if (dep.IsProjectRef) return dep.UniqueID();
  std::string key = dep.Name;
  key += '\n';
  key += dep.ActualVersion.empty() ? dep.Version : dep.ActualVersion;
  auto [it, added] = cache.UniqueIds.try_emplace(std::move(key));
  if (added) it->second = dep.UniqueID();
  return it->second;
}

// Whether a result says which dependencies the framework brings (only a full resolution knows).
enum class FrameworkFlags { kLeftOut, kSet };

MSBuildDependency ToResult(NugetDependency& dep, FrameworkFlags framework_flags,
                           NugetResolutionCache& cache) {
  MSBuildDependency out;
  out.Id = RememberedUniqueID(dep, cache);
  out.Name = dep.Name;
  out.Version = dep.ActualVersion.empty() ? dep.Version : dep.ActualVersion;
  out.Present = dep.Present;
  out.IncludedBy = std::move(dep.IncludedBy);
  out.Filenames = std::move(dep.Filenames);
  out.NuspecFilename = dep.NuspecFilename;
  out.IsModuleRef = dep.IsProjectRef;
  out.IsFrameworkDep = framework_flags == FrameworkFlags::kSet && dep.IsFrameworkDep();
  out.ModuleFilename = dep.ProjectFilename;
  return out;
}

// The target framework: the project's own choice, else a known neighbour, else the newest
// framework a source has.
Result<FrameworkPtr> ChooseTargetFramework(const std::vector<NugetPackagesSourcePtr>& sources,
                                           const std::vector<std::string>& names) {
  auto selected = SelectTargetFramework(sources, names);
  if (selected.ok()) return selected;
  logging::Warnf("ResolveMSBuildDeps: %s", selected.error().Text());
  auto alternate = SelectAlternateTargetFramework(sources, names);
  if (alternate.ok()) return alternate;
  FrameworkPtr fallback = SelectFallbackTargetFramework(sources);
  if (!fallback) return alternate.error();
  logging::Warnf("ResolveMSBuildDeps: using fallback target framework: %s", fallback->Tfm);
  return fallback;
}

// A project's package sources and the text that names them in the keys of its resolutions.
struct ProjectSources {
  const std::vector<NugetPackagesSourcePtr>& List;
  std::string Key;

  explicit ProjectSources(const std::vector<NugetPackagesSourcePtr>& sources) : List(sources) {
    for (const auto& source : sources) Key += "\n" + source->String();
  }
};

// The key of a package resolution: everything its answer depends on. The local folders among
// the sources gain packages while the run installs them (the packages folder is shared by every
// project), so the key counts the version folders created for the package's id so far: an
// answer given before one of them appeared is worked out again.
std::string PackageKey(const ProjectSources& sources, const FrameworkPtr& target,
                       const NugetDependency& dep, const FolderListings& listings) {
  std::string key = target->Tfm + "\n" + dep.Name + "\n";
  for (const auto& range : dep.VersionRanges) key += String(range) + ";";
  key += "\n" + std::to_string(listings.CreatedInFoldersNamed(AsciiLower(dep.Name)));
  return key + sources.Key;
}

const Result<ResolvedPackage>& ResolveRemembered(const ProjectSources& sources,
                                                 const FrameworkPtr& target, NugetDependency& dep,
                                                 NugetResolutionCache& cache) {
  const std::string key = PackageKey(sources, target, dep, cache.Folders.Listings);
  auto it = cache.Packages.find(key);
  if (it == cache.Packages.end()) {
    Result<ResolvedPackage> result = ResolveNugetDep(sources.List, target, dep, &cache.Folders);
    it = cache.Packages
             .emplace(key, NugetResolutionCache::Package{std::move(result), dep.VersionRanges})
             .first;
  } else if (dep.VersionRanges.empty() && it->second.Ranges.empty()) {
    // The resolution warned that no range could be inferred; so does every record it answers.
    WarnNoVersionSpecified(dep);
  }
  dep.VersionRanges = it->second.Ranges;
  return it->second.Resolved;
}

// The dependencies of the manifest's group for the target framework.
Result<std::vector<NugetDependency>> SelectGroup(const NuspecGroups& groups,
                                                 const FrameworkPtr& target) {
  const std::string group = SelectGroupTfm(groups, target);
  logging::Debugf("SelectGroupTfm for %q returned %q", String(target), group);
  auto it = groups.find(group);
  // A manifest without a suitable group means no dependencies, not an error.
  if (it == groups.end()) return std::vector<NugetDependency>{};
  return it->second;
}

const Result<std::vector<NugetDependency>>& GroupRemembered(const std::string& nuspec_file,
                                                            const std::string& parent,
                                                            const FrameworkPtr& target,
                                                            NugetResolutionCache& cache) {
  const std::string key = nuspec_file + "\n" + parent + "\n" + target->Tfm;
  auto it = cache.Manifests.find(key);
  if (it == cache.Manifests.end()) {
    const std::string file_key = nuspec_file + "\n" + parent;
    auto read = cache.Nuspecs.find(file_key);
    if (read == cache.Nuspecs.end()) {
      read = cache.Nuspecs.emplace(file_key, ReadNuspecDependencies(nuspec_file, parent)).first;
    }
    Result<std::vector<NugetDependency>> group =
        read->second.ok() ? SelectGroup(*read->second, target)
                          : Result<std::vector<NugetDependency>>(read->second.error());
    it = cache.Manifests.emplace(key, std::move(group)).first;
  }
  return it->second;
}

// Resolves one package record in place and returns the dependencies its manifest names for the
// target framework. A package no source offers, or that fails to resolve, is left missing.
const Result<std::vector<NugetDependency>>& ResolvePackage(const ProjectSources& sources,
                                                           const FrameworkPtr& target,
                                                           NugetDependency& dep,
                                                           NugetResolutionCache& cache) {
  // Static because the function returns a reference; a local empty list would be gone by the time
  // the caller reads it.
  static const Result<std::vector<NugetDependency>> kNone = std::vector<NugetDependency>{};
  const Result<ResolvedPackage>& resolved = ResolveRemembered(sources, target, dep, cache);
  if (!resolved.ok()) {
    // A package no source has is logged quietly, other failures as a warning. Neither stops the
    // project: the record stays in the results as missing and brings no dependencies.
    if (IsNotFound(resolved.error())) {
      logging::Debugf("NugetDependency not present: %s %s", dep.Name, dep.Version);
    } else {
      logging::Warnf("Error resolving C# dependency: %s: %s", dep.Name, resolved.error().Text());
    }
    dep.Present = false;
    return kNone;
  }
  // Copied, not moved: the cached answer may serve other projects.
  dep.Filenames = resolved->Files;
  dep.NuspecFilename = resolved->NuspecFilename;
  dep.Present = true;
  dep.ActualVersion = StringN(resolved->Version, 3);
  logging::Debugf("NugetDependency %s %s resolved as %s", dep.Name, dep.Version, dep.ActualVersion);
  // Must follow the assignment of ActualVersion, which the identifier is built from. The children
  // carry this identifier as their includer.
  const std::string parent = RememberedUniqueID(dep, cache);

  logging::Debugf("Resolving transitive dependencies from nuspec file '%s'", dep.NuspecFilename);
  // Unlike a missing package, a manifest that cannot be read or parsed yields an error here, and
  // the caller ends the whole resolution with it.
  return GroupRemembered(dep.NuspecFilename, parent, target, cache);
}

}  // namespace

Result<NuspecGroups> ReadNuspecDependencies(const std::string& nuspec_file,
                                            const std::string& parent) {
  NuspecGroups groups;
  struct stat st {};
  if (::stat(nuspec_file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    return groups;
  }
  auto decoder = NewXmlFileDecoder(nuspec_file);
  if (!decoder.ok()) {
    return Error::Wrap(decoder.error(),
                       Sprintf("ResolveMSBuildDeps: error reading nuspec file '%s'", nuspec_file));
  }
  XmlTokenList tokens = ReadXmlTokens(decoder->text());
  if (!tokens.Outcome.ok()) {
    return Error::Wrap(tokens.Outcome.error(),
                       Sprintf("ResolveMSBuildDeps: error parsing nuspec file '%s'", nuspec_file));
  }
  std::string group_tfm;
  bool in_dependencies = false;
  for (const XmlToken& token : tokens.Tokens) {
    if (token.Kind == XmlToken::Kind::kStartElement) {
      if (token.Local == "dependencies") {
        in_dependencies = true;
        group_tfm.clear();
      } else if (in_dependencies && token.Local == "group") {
        group_tfm.clear();
        if (const std::string* tf = token.Attribute("targetFramework")) {
          auto [canonical, ok] = CanonicalTFM(*tf);
          group_tfm = ok ? canonical : *tf;
        }
        groups.try_emplace(group_tfm);
      } else if (in_dependencies && token.Local == "dependency") {
        const std::string* id = token.Attribute("id");
        const std::string* version = token.Attribute("version");
        if (id == nullptr || version == nullptr || id->empty() || version->empty()) continue;
        auto dep = NewNugetDependency(*id, *version, {parent});
        if (!dep.ok()) {
          logging::Debugf(
              "Ignoring invalid dependency \"%s\" version \"%s\" in nuspec file \"%s\": %s", *id,
              *version, nuspec_file, dep.error().Text());
          continue;
        }
        groups[group_tfm].push_back(std::move(*dep));
        logging::Debugf("groupDependencies[%q] += %q version %s", group_tfm, *id, *version);
      }
    } else if (token.Kind == XmlToken::Kind::kEndElement) {
      if (token.Local == "group") {
        group_tfm.clear();
      } else if (token.Local == "dependencies") {
        in_dependencies = false;
      }
    }
  }
  return groups;
}

namespace {

// The project's properties before its files are read: the defaults, every environment variable
// (lower-cased, as MSBuild sees them) and the reserved properties. `env_copy` receives the
// variables as they were set.
Status SeedProperties(const Environment& env, const MSBuildResolveRequest& request,
                      msbuild::PropertyMap& properties,
                      std::map<std::string, std::string>& env_copy) {
  for (const std::string& entry : env.Variables()) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq + 1 >= entry.size()) continue;
    const std::string key = AsciiLower(entry.substr(0, eq));
    const std::string value = entry.substr(eq + 1);
    properties.Set(key, value);
    env_copy[key] = value;
  }
  TW_RETURN_IF_ERROR_WRAP(msbuild::SetMSBuildProperties(env, request.ModuleFile, request.ModuleDir,
                                                        request.SolutionFile, properties),
                          "ResolveMSBuildDeps");
  return Ok();
}

// The project's files in evaluation order: Directory.Build.props, Directory.Packages.props, the
// project itself, Directory.Build.targets (those found above the project's folder).
Result<std::vector<std::string>> ProjectFilesInOrder(const MSBuildResolveRequest& request) {
  std::vector<std::string> project_files;
  for (const char* name :
       {"Directory.Build.props", "Directory.Packages.props", "", "Directory.Build.targets"}) {
    if (*name == '\0') {
      project_files.push_back(request.ModuleFile);
      continue;
    }
    TW_TRY_WRAP(std::string found, msbuild::GetPathOfFileAbove(name, request.ModuleDir),
                "ResolveMSBuildDeps");
    if (!found.empty()) project_files.push_back(found);
  }
  return project_files;
}

// The first pass over the files: their properties. Returns the project's own SDK.
Result<std::string> EvaluateProperties(const Environment& env,
                                       const std::vector<std::string>& project_files,
                                       const std::string& module_file,
                                       msbuild::PropertyMap& properties) {
  logging::Debug("First pass: determining target framework and property values");
  std::string sdk;
  for (const std::string& file : project_files) {
    logging::Debugf("ResolveMSBuildDeps: applying %s", file);
    msbuild::ProcessedFiles processed;
    TW_TRY_WRAP(std::string file_sdk,
                msbuild::ParseProjectFileForProperties(env, file, processed, properties),
                "ResolveMSBuildDeps");
    if (file == module_file) sdk = file_sdk;
  }
  return sdk;
}

// Chooses the target framework among the project's names and sets the properties that
// describe it.
Result<FrameworkPtr> SelectTargetFramework(const std::string& sdk,
                                           const std::vector<NugetPackagesSourcePtr>& sources,
                                           msbuild::PropertyMap& properties) {
  auto [single, listed] = GetTargetFrameworkNames(sdk, properties);
  std::vector<std::string> names = single.empty() ? listed : std::vector<std::string>{single};
  if (logging::IsDebugEnabled()) logging::Debugf("targetFrameworks = %s", QuotedStringList(names));
  TW_TRY(const FrameworkPtr target, ChooseTargetFramework(sources, names));
  logging::Debugf("selected targetFramework = %q", target->Tfm);
  properties.Set("targetframework", target->Tfm);
  properties.Set("targetframeworkidentifier", target->FrameworkIdentifier);
  properties.Set("targetframeworkversion", "v" + StringN(target->FrameworkVersion, 2));
  properties.Set("targetplatformidentifier", target->PlatformIdentifier);
  properties.Set("targetplatformversion", StringN(target->PlatformVersion, 2));
  return target;
}

// The second pass over the files: the project's own references. `pass_state` keeps what the
// pass found besides them (the centrally managed versions).
Result<std::vector<NugetDependency>> CollectProjectReferences(
    const Environment& env, const std::vector<std::string>& project_files,
    const MSBuildResolveRequest& request, DependencyPassState& pass_state,
    msbuild::PropertyMap& properties) {
  logging::Debug("Second pass: determining project dependencies");
  DependencyPassOptions pass_options;
  pass_options.RootProjectDir = request.ProjectDir;
  pass_options.ReferenceAssembliesDir = request.ReferenceAssembliesDir;
  pass_options.ProjectRefsOnly = request.DirectDependenciesOnly;
  std::vector<NugetDependency> collected;
  for (const std::string& file : project_files) {
    TW_TRY_WRAP(std::vector<NugetDependency> deps,
                ParseProjectFileForDependencies(env, file, pass_options, pass_state, properties),
                "ResolveMSBuildDeps");
    for (NugetDependency& dep : deps) collected.push_back(std::move(dep));
  }
  return collected;
}

// With central package management, package references without a version take the managed one.
void ApplyCentralVersions(const msbuild::PropertyMap& properties,
                          const DependencyPassState& pass_state,
                          std::vector<NugetDependency>& collected) {
  if (AsciiLower(properties.Get("managepackageversionscentrally")) != "true") return;
  for (NugetDependency& dep : collected) {
    if (dep.IsProjectRef || !dep.Version.empty()) continue;
    auto it = pass_state.DefaultVersions.find(AsciiLower(dep.Name));
    if (it == pass_state.DefaultVersions.end() || it->second.empty()) continue;
    auto managed = NewNugetDependency(dep.Name, it->second, dep.IncludedBy);
    if (!managed.ok()) {
      logging::Warnf("ResolveMSBuildDeps: invalid default version for package \"%s\": %s", dep.Name,
                     managed.error().Text());
      continue;
    }
    dep = std::move(*managed);
  }
}

// The identifier of the project itself: its path below the tree and every property the project
// sets to something else than the environment did.
std::string ProjectRootId(const MSBuildResolveRequest& request,
                          const msbuild::PropertyMap& properties,
                          const std::map<std::string, std::string>& env_copy) {
  std::string root_text = request.ModuleFile.empty() ? request.ModuleDir : request.ModuleFile;
  if (auto rel = RelativePath(request.ProjectDir, root_text); rel.ok()) root_text = *rel;
  std::replace(root_text.begin(), root_text.end(), '\\', '/');
  for (const auto& [key, value] : properties.entries()) {
    auto it = env_copy.find(key);
    const std::string env_value = it == env_copy.end() ? "" : it->second;
    if (value != env_value) root_text += "\n" + key + "=" + value;
  }
  return StringToUniqueID(root_text);
}

// The first level of the graph: the framework's packages, then the project's own references.
Level FirstLevel(const FrameworkPtr& target, const std::string& sdk, const std::string& root_id,
                 std::vector<NugetDependency>& collected) {
  Level first;
  std::optional<NugetDependency> framework_dep = Dep(target);
  if (!framework_dep) framework_dep = InferDep(target);
  if (framework_dep) {
    framework_dep->AddParent(root_id);
    logging::Debugf("Adding framework dependency %s %s for resolution", framework_dep->Name,
                    framework_dep->Version);
    first.Push(std::make_shared<NugetDependency>(std::move(*framework_dep)));
  }
  if (std::optional<NugetDependency> sdk_dep = SdkTargetFrameworkDep(sdk, BaseString(target))) {
    logging::Debugf("Adding SDK framework dependency %s %s for resolution", sdk_dep->Name,
                    sdk_dep->Version);
    QueueOrMerge(first, std::make_shared<NugetDependency>(std::move(*sdk_dep)));
  }
  for (NugetDependency& dep : collected) {
    logging::Debugf("Adding project dependency %s %s for resolution", dep.Name,
                    dep.Version.empty() ? std::string("(unspecified version)") : dep.Version);
    QueueOrMerge(first, std::make_shared<NugetDependency>(std::move(dep)));
  }
  return first;
}

// Whether every file of a project reference exists.
Status CheckProjectReference(NugetDependency& dep) {
  dep.Present = false;
  for (const std::string& file : dep.Filenames) {
    TW_TRY_WRAP(dep.Present, IsFile(file),
                "ResolveMSBuildDeps: error checking if project reference dependency exists");
    if (!dep.Present) break;
  }
  return Ok();
}

// Resolves the graph level by level from `current`: each name once, the first record met for
// it standing for the later ones. Returns the records in the order they were resolved.
Result<std::vector<DepPtr>> ResolveLevels(const ProjectSources& project_sources,
                                          const FrameworkPtr& target, Level current,
                                          NugetResolutionCache& cache) {
  std::vector<DepPtr> resolved_list;
  std::map<std::string, DepPtr> resolved;
  while (!current.Queue.empty()) {
    Level next;
    for (const DepPtr& dep : current.Queue) {
      if (auto it = resolved.find(dep->Name); it != resolved.end()) {
        logging::Debugf("NugetDependency %s %s already resolved as %s", dep->Name, dep->Version,
                        it->second->ActualVersion);
        MergeIncluders(*it->second, dep->IncludedBy);
        continue;
      }
      logging::Debugf("Resolving dependency %s %s", dep->Name, dep->Version);
      resolved_list.push_back(dep);
      resolved[dep->Name] = dep;
      if (dep->IsProjectRef) {
        TW_RETURN_IF_ERROR(CheckProjectReference(*dep));
        continue;
      }
      TW_TRY(const auto transitive, ResolvePackage(project_sources, target, *dep, cache));
      for (const NugetDependency& child : transitive) {
        logging::Debugf("Adding transitive dependency %s %s for resolution", child.Name,
                        child.Version);
        QueueOrMerge(next, std::make_shared<NugetDependency>(child));
      }
    }
    current = std::move(next);
  }
  return resolved_list;
}

}  // namespace

Result<MSBuildResolutionResults> ResolveMSBuildDeps(const RunContext& run,
                                                    const MSBuildResolveRequest& request) {
  const Environment& env = run.Env;
  const NugetRunParts& nuget = *run.Nuget;

  msbuild::PropertyMap properties{{"platform", "AnyCPU"}, {"configuration", "Debug"}};
  std::map<std::string, std::string> env_copy;
  TW_RETURN_IF_ERROR(SeedProperties(env, request, properties, env_copy));
  TW_TRY(const std::vector<std::string> project_files, ProjectFilesInOrder(request));
  TW_TRY(const std::string sdk,
         EvaluateProperties(env, project_files, request.ModuleFile, properties));

  // The package sources; without a cache of the run, one for this project.
  NugetSourcesContext context{env, nuget.Folders, nuget.Downloader, nuget.StandardFeed};
  std::unique_ptr<NugetResolutionCache> own_cache;
  if (nuget.Cache == nullptr) own_cache = std::make_unique<NugetResolutionCache>();
  NugetResolutionCache& cache = nuget.Cache != nullptr ? *nuget.Cache : *own_cache;
  context.RemoteSources = &cache.RemoteSources;
  context.Listings = &cache.Folders.Listings;
  TW_TRY_WRAP(
      const std::vector<NugetPackagesSourcePtr> sources,
      GetNugetPackagesSources(context, request.SolutionFile, request.ModuleDir, properties,
                              nuget.NugetCacheLocation, run.BlessedUrls(BuildSystem::kNuget),
                              request.DirectDependenciesOnly),
      "ResolveMSBuildDeps");

  TW_TRY(const FrameworkPtr target, SelectTargetFramework(sdk, sources, properties));
  DependencyPassState pass_state;
  TW_TRY(std::vector<NugetDependency> collected,
         CollectProjectReferences(env, project_files, request, pass_state, properties));
  ApplyCentralVersions(properties, pass_state, collected);

  MSBuildResolutionResults results;
  results.RootModuleID = ProjectRootId(request, properties, env_copy);
  results.TargetFramework = target->Tfm;
  results.PackageId = std::string(TrimAsciiSpace(properties.Get("packageid")));
  results.PackageVersion = std::string(TrimAsciiSpace(properties.Get("version")));
  results.ConnectionInfo = nuget.Downloader ? nuget.Downloader->ConnectionInfo() : nullptr;
  for (NugetDependency& dep : collected) dep.AddParent(results.RootModuleID);

  if (request.DirectDependenciesOnly) {
    for (NugetDependency& dep : collected) {
      results.Dependencies.push_back(ToResult(dep, FrameworkFlags::kLeftOut, cache));
    }
    return results;
  }

  const ProjectSources project_sources(sources);
  TW_TRY(const std::vector<DepPtr> resolved,
         ResolveLevels(project_sources, target,
                       FirstLevel(target, sdk, results.RootModuleID, collected), cache));
  for (const DepPtr& dep : resolved)
    results.Dependencies.push_back(ToResult(*dep, FrameworkFlags::kSet, cache));
  return results;
}

}  // namespace tw::nuget
