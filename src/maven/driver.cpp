#include "maven/driver.h"

#include <set>

#include "maven/maven_downloader.h"
#include "maven/maven_settings.h"
#include "maven/pom_xml.h"
#include "util/format.h"
#include "util/logging.h"

namespace tw::maven {
namespace {

// Appends the settings' repositories whose Id the list does not hold yet.
void extendWithSettingsRepositories(std::vector<JavaRepository>& repositories,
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

std::shared_ptr<MavenDownloader> RepositoryDownloaderFactory::NewDownloader(
    std::shared_ptr<net::Downloader> downloader,
    std::optional<std::vector<JavaRepository>> repositories,
    const std::vector<MavenRepositoryMirror>& mirrors,
    const std::vector<MavenRepositoryProxy>& proxies, const std::string& local_cache,
    const std::vector<std::string>& blessed_urls) {
  return NewMavenDownloader(std::move(downloader), std::move(repositories), mirrors, proxies,
                            local_cache, blessed_urls);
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
    settings.Mirrors.push_back(
        MavenRepositoryMirror{mirror.Id, TrimSpace(mirror.Url), mirror.MirrorOf});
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

std::vector<DependencyDownload> downloadDependencies(
    MavenDownloaderFactory& factory, const std::shared_ptr<net::Downloader>& downloader,
    const std::vector<DependencyDownload>& list, const SettingsInfo& settings,
    const std::vector<std::string>& blessed_urls) {
  int project = 0, cached = 0, downloaded = 0, missing = 0, file_system = 0;
  std::map<const std::vector<JavaRepository>*, std::shared_ptr<MavenDownloader>> accesses;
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
    std::shared_ptr<MavenDownloader>& access = accesses[entry.Repositories.get()];
    if (!access) {
      static const std::vector<JavaRepository> kNoRepositories;
      access = factory.NewDownloader(
          downloader, entry.Repositories ? *entry.Repositories : kNoRepositories, settings.Mirrors,
          settings.Proxies, settings.LocalMavenCache, blessed_urls);
    }
    MavenDownload result = access->DownloadMavenDependency(dependency);
    if (result.Result == kMavenDownloadFile) {
      ++file_system;
    } else if (result.Result == kMavenDownloadCached) {
      ++cached;
    } else if (result.Result == kMavenDownloadRemote) {
      ++downloaded;
    } else if (result.Result == kMavenDownloadMissing) {
      ++missing;
      logging::Infof("Missing MavenDependency \"%s\".", dependency.String());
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

Result<JavaResolutionResults> ResolveMavenDeps(const JavaRun& run,
                                               const MavenResolveRequest& request) {
  const std::string& module_file = request.ModuleFile;
  SettingsInfo settings = LoadMavenSettings(run.Env, request.ProjectDir);
  std::vector<std::string> blessed;
  if (auto found = run.BlessedRepoUrls.find(kBlessedMaven); found != run.BlessedRepoUrls.end()) {
    blessed = found->second;
  }

  std::shared_ptr<net::Downloader> downloader = net::NewDownloader(run.Http, run.ConnectionInfo, 3);
  std::vector<std::string> local_poms = request.ModuleFiles;
  local_poms.push_back(module_file);
  std::shared_ptr<PomProjectBuilder> own_builder =
      NewProjectBuilder(run.Env, &settings, downloader, run.Poms, blessed, false);
  own_builder->RegisterLocalPoms(local_poms);
  std::shared_ptr<ProjectBuilder> builder = own_builder;

  Result<MavenProjectPtr> built_root = builder->BuildProject(module_file);
  if (!built_root.ok()) {
    return Error::Wrap(built_root.error(),
                       "ResolveMavenDeps: error building project for target pom.xml");
  }
  MavenProjectPtr root = *built_root;
  extendWithSettingsRepositories(root->Repositories, settings.Repositories);

  std::vector<MavenProjectPtr> modules;
  for (const std::string& file : request.ModuleFiles) {
    Result<MavenProjectPtr> module = builder->BuildProject(file);
    if (!module.ok()) {
      logging::Debugf("Failed to scan project file \"%s\", error: \"%s\"", file,
                      module.error().Text());
      continue;
    }
    extendWithSettingsRepositories((*module)->Repositories, settings.Repositories);
    modules.push_back(*module);
  }
  modules.push_back(root);

  const JavaCoordinates& rc = root->Coordinates;
  MavenCoordinates root_coordinates{rc.GroupId, rc.ArtifactId, rc.Version, rc.Type, ""};

  auto module_map = resolver::CreateProjectCoordinateMap(modules);
  resolver::LooselyIdentifyProjectDependencies(
      modules, resolver::NewCoordinatesDependencyProvider(module_map));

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

  std::shared_ptr<MavenDownloader> access =
      run.Access.NewDownloader(downloader, root->Repositories, settings.Mirrors, settings.Proxies,
                               settings.LocalMavenCache, blessed);
  if (request.IncludeShaded) {
    std::shared_ptr<PomProjectBuilder> shading_builder =
        NewProjectBuilder(run.Env, &settings, downloader, run.Poms, blessed, true);
    shading_builder->RegisterLocalPoms(local_poms);
    builder = shading_builder;
  }
  resolver::ArtifactResolver collector(access, builder,
                                       resolver::NewCoordinatesDependencyProvider(module_map));
  Result<resolver::CollectResults> collected = collector.CollectDependencies(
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
  logging::Infof("Identified %d dependencies.", resolved.size());

  if (request.Type == ResolutionType::kSkipBinaryDownloads) {
    results.Dependencies = ConvertDependencies(resolved, results.RootModuleID);
    return results;
  }

  resolved = downloadDependencies(run.Access, downloader, resolved, settings, blessed);
  results.Dependencies = ConvertDependencies(resolved, results.RootModuleID);
  results.AggregatedModules = root->Modules;
  return results;
}

}  // namespace tw::maven
