#include "maven/driver.h"

#include <algorithm>
#include <set>

#include "maven/maven_settings.h"
#include "maven/pom_xml.h"
#include "maven/repository_access.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/strings.h"

namespace tw::maven {
namespace {

// Appends the settings' repositories whose Id the list does not hold yet.
void ExtendWithSettingsRepositories(std::vector<JavaRepository>& repositories,
                                    const std::vector<JavaRepository>& from_settings) {
  std::set<std::string> ids;
  for (const JavaRepository& r : repositories) ids.insert(r.Id);
  for (const JavaRepository& r : from_settings) {
    if (ids.insert(r.Id).second) repositories.push_back(r);
  }
}

}  // namespace

std::vector<MavenDependency> ConvertDependencies(const std::vector<DependencyDownload>& list,
                                                 const std::string& root_id) {
  std::vector<MavenDependency> converted;
  converted.reserve(list.size());
  for (const DependencyDownload& entry : list) {
    if (auto dependency = JavaDependencyToMavenDependency(entry.Dependency.get(), root_id)) {
      converted.push_back(std::move(*dependency));
    }
  }
  return converted;
}

std::shared_ptr<RepositoryAccess> CachingRepositoryAccessFactory::Make(
    std::shared_ptr<net::Downloader> downloader,
    std::optional<std::vector<JavaRepository>> repositories,
    const std::vector<MavenRepositoryMirror>& mirrors,
    const std::vector<MavenRepositoryProxy>& proxies, const std::string& local_cache,
    const std::vector<std::string>& blessed_urls) {
  return NewRepositoryAccess(std::move(downloader), std::move(repositories), mirrors, proxies,
                             local_cache, blessed_urls, stats_, updates_);
}

SettingsInfo LoadMavenSettings(const Environment& env, const std::string& project_dir) {
  MavenConf conf = LoadConf(env, project_dir);
  SettingsInfo settings = NewSettingsInfo();
  settings.LocalMavenCache = conf.Settings.LocalRepository;
  settings.JvmProperties = conf.JvmProperties;
  settings.ActiveProfiles = conf.ActiveProfiles;
  settings.InactiveProfiles = conf.InactiveProfiles;
  for (const MavenRepositoryXml& repository : conf.Settings.Repositories) {
    settings.Repositories.push_back(XmlToJavaRepository(repository));
  }
  for (const MirrorXml& mirror : conf.Settings.Mirrors) {
    MavenRepositoryMirror converted{mirror.Id, TrimUnicodeSpace(mirror.Url), mirror.MirrorOf};
    const JavaRepository policies = XmlToJavaRepository(mirror.Policies);
    converted.Releases = policies.Releases;
    converted.Snapshots = policies.Snapshots;
    settings.Mirrors.push_back(std::move(converted));
  }
  for (const ProxyXml& proxy : conf.Settings.Proxies) {
    settings.Proxies.push_back(XmlToMavenRepositoryProxy(proxy));
  }
  return settings;
}

std::string MavenCoordinates::String() const {
  return ArtifactText(GroupId, ArtifactId, ArtifactType, Classifier, Version);
}

std::string MavenDependency::String() const {
  std::string text = Coordinates.String();
  if (!Scope.empty()) text.append(":").append(Scope);
  return text;
}

std::optional<MavenDependency> JavaDependencyToMavenDependency(const JavaDependency* dependency,
                                                               const std::string& root_id) {
  if (dependency == nullptr) return std::nullopt;
  MavenDependency converted;
  if (dependency->Coordinates) {
    const JavaCoordinates& c = *dependency->Coordinates;
    converted.Coordinates =
        MavenCoordinates{c.GroupId, c.ArtifactId, c.Version, c.Type, dependency->Classifier};
  }
  for (const std::string& includer : dependency->IncludedBy) {
    converted.IncludedBy.push_back(includer == "DIRECT" ? root_id : includer);
  }
  converted.Id = dependency->Uuid();
  converted.ShadedBy = dependency->ShadedBy;
  converted.Scope = dependency->Scope;
  converted.IsModuleRef = dependency->Type == kDependencyTypeProject;
  converted.ModuleFilename = dependency->ProjectDependencyFilePath;
  converted.ArtifactPath = dependency->ResolvedPath;
  return converted;
}

std::vector<DependencyDownload> DownloadDependencies(
    RepositoryAccessFactory& factory, const std::shared_ptr<net::Downloader>& downloader,
    const std::vector<DependencyDownload>& list, const SettingsInfo& settings,
    const std::vector<std::string>& blessed_urls,
    std::vector<std::pair<std::string, std::string>>* repository_urls) {
  int project = 0, cached = 0, downloaded = 0, missing = 0, file_system = 0;
  std::map<const std::vector<JavaRepository>*, std::shared_ptr<RepositoryAccess>> accesses;
  std::set<const RepositoryAccess*> hinting;
  for (const DependencyDownload& entry : list) {
    if (!entry.Dependency) continue;
    JavaDependency& dependency = *entry.Dependency;
    static const JavaCoordinates kNone;
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Retrieving dependency \"%s\".\n",
                      (dependency.Coordinates ? *dependency.Coordinates : kNone).String());
    }
    if (dependency.Type == kDependencyTypeProject) {
      ++project;
      continue;
    }
    // Dependencies found through the same list share it: one repository access serves them.
    std::shared_ptr<RepositoryAccess>& access = accesses[entry.Repositories.get()];
    if (!access) {
      static const std::vector<JavaRepository> kNoRepositories;
      access =
          factory.Make(downloader, entry.Repositories ? *entry.Repositories : kNoRepositories,
                       settings.Mirrors, settings.Proxies, settings.LocalMavenCache, blessed_urls);
      if (repository_urls != nullptr && access->PreparedRepositories() != nullptr) {
        for (const JavaRepository& repository : *access->PreparedRepositories()) {
          const std::string& id = OriginId(repository);
          auto same = [&id](const auto& known) { return known.first == id; };
          if (std::none_of(repository_urls->begin(), repository_urls->end(), same)) {
            repository_urls->emplace_back(id, repository.Url);
          }
        }
      }
    }
    // The files of every entry this access serves are fetched ahead from the moment it takes
    // hints (the run's first download) on.
    if (access->CanPrefetch() && hinting.insert(access.get()).second) {
      for (auto later = list.begin() + (&entry - list.data()); later != list.end(); ++later) {
        if (later->Dependency && later->Repositories == entry.Repositories &&
            later->Dependency->Type != kDependencyTypeProject) {
          access->PrefetchMavenDependency(*later->Dependency);
        }
      }
    }
    Result<MavenDownload> result = access->DownloadMavenDependency(dependency);
    if (!result.ok()) {
      ++missing;
      logging::Infof("Missing MavenDependency \"%s\".", dependency.String());
    } else if (result->Source == kMavenDownloadFile) {
      ++file_system;
    } else if (result->Source == kMavenDownloadCached) {
      ++cached;
    } else if (result->Source == kMavenDownloadRemote) {
      ++downloaded;
    }
  }
  logging::Info("");
  logging::Info("Dependency Download Summary:");
  logging::Infof("    PROJECT: %d", project);
  logging::Infof("    LOCAL CACHE: %d", cached);
  logging::Infof("    DOWNLOADED: %d", downloaded);
  logging::Infof("    MISSING: %d", missing);
  logging::Infof("    FILE SYSTEM: %d", file_system);
  logging::Info("");
  return list;
}

namespace {

// Builds every module file of the request once (the requested one first, as a lone
// resolution would), with the settings of its project directory.
void LoadModuleSet(const Environment& env, const MavenResolveRequest& request,
                   const std::shared_ptr<net::Downloader>& downloader,
                   const std::vector<std::string>& blessed, PomCache* poms, StatCache* stats,
                   const UpdateCheck* updates, MavenModuleSet& set) {
  set.Loaded = true;
  set.ProjectDir = request.ProjectDir;
  set.ModuleFiles = request.ModuleFiles;
  set.MadeFrom = &request.ModuleFiles;
  set.Listed.insert(request.ModuleFiles.begin(), request.ModuleFiles.end());
  set.Settings = LoadMavenSettings(env, request.ProjectDir);
  std::vector<std::string> files = request.ModuleFiles;
  if (std::find(files.begin(), files.end(), request.ModuleFile) == files.end()) {
    files.push_back(request.ModuleFile);
  }
  std::shared_ptr<PomProjectBuilder> builder = NewProjectBuilder(
      env, &set.Settings, downloader, poms, blessed, ShadedDependencies::kLeftOut);
  builder->Stats = stats;
  builder->Updates = updates;
  builder->RegisterLocalPoms(files);
  set.LocalPoms = builder->LocalPoms;

  auto build = [&](const std::string& file) {
    if (set.Models.count(file) != 0 || set.Failures.count(file) != 0) return;
    ++set.Builds;
    Result<MavenProjectPtr> module = builder->BuildProject(file);
    if (!module.ok()) {
      logging::Debugf("Failed to scan project file \"%s\", error: \"%s\"", file,
                      module.error().Text());
      set.Failures.emplace(file, module.error());
      return;
    }
    ExtendWithSettingsRepositories((*module)->Repositories, set.Settings.Repositories);
    set.Models.emplace(file, *module);
  };
  build(request.ModuleFile);
  for (const std::string& file : files) build(file);
  for (const std::string& file : files) {
    if (auto found = set.Models.find(file); found != set.Models.end()) {
      set.InOrder.push_back(found->second);
    }
  }
  set.CoordinateMap = CreateProjectCoordinateMap(set.InOrder);
  set.Provider = NewCoordinatesDependencyProvider(set.CoordinateMap);
  LooselyIdentifyProjectDependencies(set.InOrder, set.Provider);
}

// A copy of a module's model whose dependency records are its own.
MavenProjectPtr OwnCopy(const MavenProject& model) {
  auto copy = std::make_shared<MavenProject>(model);
  copy->Dependencies = CloneDependencies(model.Dependencies);
  copy->DependencyManagement = CloneDependencies(model.DependencyManagement);
  return copy;
}

}  // namespace

Result<JavaResolutionResults> ResolveMavenDeps(const RunContext& run,
                                               const MavenResolveRequest& request) {
  const std::string& module_file = request.ModuleFile;
  const std::vector<std::string> blessed = run.BlessedUrls(BuildSystem::kMaven);

  std::shared_ptr<net::Downloader> downloader =
      net::NewDownloader(run.Http, run.ConnectionInfo, net::kMaxConnectionFailures);
  // The tree's modules are built once for all resolutions that share the set.
  MavenModuleSet own_set;
  MavenModuleSet* set = request.Modules;
  // A set made from this very list answers for it (the strategy hands every module the same
  // list); another list is compared with the one the set was made from.
  const bool same_list = set != nullptr && set->Loaded && set->ProjectDir == request.ProjectDir &&
                         ((set->MadeFrom == &request.ModuleFiles &&
                           set->ModuleFiles.size() == request.ModuleFiles.size()) ||
                          set->ModuleFiles == request.ModuleFiles);
  const bool listed = same_list ? set->Listed.count(module_file) != 0
                                : std::find(request.ModuleFiles.begin(), request.ModuleFiles.end(),
                                            module_file) != request.ModuleFiles.end();
  if (set == nullptr || !listed || (set->Loaded && !same_list)) set = &own_set;
  if (!set->Loaded)
    LoadModuleSet(run.Env, request, downloader, blessed, run.Maven->Poms, run.Stats,
                  run.Maven->Access.Updates(), *set);
  const SettingsInfo& settings = set->Settings;

  if (auto failed = set->Failures.find(module_file); failed != set->Failures.end()) {
    return Error::Wrap(failed->second,
                       "ResolveMavenDeps: error building project for target pom.xml");
  }
  MavenProjectPtr root = set->Models.at(module_file);

  // Modules that share coordinates: the one resolved stands for them in its own resolution, and
  // every model's references to them are marked anew on copies of their own.
  ProjectDependencyProvider provider = set->Provider;
  if (HasConflictId(&root->Coordinates)) {
    const std::string key = root->Coordinates.GroupId + ":" + root->Coordinates.ArtifactId + ":" +
                            root->Coordinates.Version;
    if (auto found = set->CoordinateMap.find(key);
        found != set->CoordinateMap.end() && found->second != root) {
      std::vector<MavenProjectPtr> modules;
      for (const MavenProjectPtr& module : set->InOrder) modules.push_back(OwnCopy(*module));
      root = OwnCopy(*root);
      modules.push_back(root);
      provider = NewCoordinatesDependencyProvider(CreateProjectCoordinateMap(modules));
      LooselyIdentifyProjectDependencies(modules, provider);
    }
  }

  std::shared_ptr<PomProjectBuilder> own_builder = NewProjectBuilder(
      run.Env, &settings, downloader, run.Maven->Poms, blessed, ShadedDependencies::kLeftOut);
  own_builder->LocalPoms = set->LocalPoms;
  own_builder->Stats = run.Stats;
  own_builder->Updates = run.Maven->Access.Updates();
  std::shared_ptr<ProjectBuilder> builder = own_builder;

  const JavaCoordinates& rc = root->Coordinates;
  MavenCoordinates root_coordinates{rc.GroupId, rc.ArtifactId, rc.Version, rc.Type, ""};

  JavaResolutionResults results;
  results.Coordinates = root_coordinates;
  results.RootModuleID = root->Uuid();
  results.ConnectionInfo = downloader->ConnectionInfo();

  if (request.Type == ResolutionType::kDirectDependenciesOnly) {
    for (const JavaDependencyPtr& dependency : root->Dependencies) {
      if (auto converted =
              JavaDependencyToMavenDependency(dependency.get(), results.RootModuleID)) {
        results.Dependencies.push_back(std::move(*converted));
      }
    }
    results.AggregatedModules = root->Modules;
    return results;
  }

  std::shared_ptr<RepositoryAccess> access =
      run.Maven->Access.Make(downloader, root->Repositories, settings.Mirrors, settings.Proxies,
                             settings.LocalMavenCache, blessed);
  if (request.IncludeShaded) {
    std::shared_ptr<PomProjectBuilder> shading_builder = NewProjectBuilder(
        run.Env, &settings, downloader, run.Maven->Poms, blessed, ShadedDependencies::kIncluded);
    shading_builder->LocalPoms = set->LocalPoms;
    shading_builder->Stats = run.Stats;
    shading_builder->Updates = run.Maven->Access.Updates();
    builder = shading_builder;
  }
  DependencyCollector collector(access, builder, provider);
  collector.PrefetchFiles = request.Type == ResolutionType::kFullResolution;
  KnownPoms& known = request.IncludeShaded ? set->KnownShading : set->KnownPlain;
  known.Poms = run.Maven->Poms;
  collector.Known = &known;
  Result<CollectResults> collected = collector.CollectDependencies(
      root->Dependencies, root->DependencyManagement, root->Repositories);
  if (!collected.ok()) {
    return Error::Wrap(collected.error(),
                       Sprintf("ResolveMavenDeps: failed to collect dependencies for project "
                               "\"%s\"",
                               root->PomFile));
  }

  std::vector<DependencyDownload> resolved = collected->CollectedDependencies;
  resolved.insert(resolved.end(), collected->UncollectedDependencies.begin(),
                  collected->UncollectedDependencies.end());
  results.Uncollected = collected->UncollectedDependencies.size();
  logging::Infof("Identified %d dependencies.", resolved.size());

  if (request.Type == ResolutionType::kSkipBinaryDownloads) {
    results.Dependencies = ConvertDependencies(resolved, results.RootModuleID);
    return results;
  }

  results.LocalRepository = settings.LocalMavenCache;
  resolved = DownloadDependencies(run.Maven->Access, downloader, resolved, settings, blessed,
                                  &results.RepositoryUrls);
  results.Dependencies = ConvertDependencies(resolved, results.RootModuleID);
  results.AggregatedModules = root->Modules;
  return results;
}

}  // namespace tw::maven
