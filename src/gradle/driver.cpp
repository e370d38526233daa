#include "gradle/driver.h"

#include <set>
#include <utility>

#include "gradle/component_source.h"
#include "gradle/declared_versions.h"
#include "gradle/dependency_graph.h"
#include "gradle/gradle_properties.h"
#include "gradle/lockfile.h"
#include "gradle/platforms.h"
#include "maven/dependency_collector.h"
#include "maven/repository_access.h"
#include "net/url_parts.h"
#include "util/format.h"
#include "util/limits.h"
#include "util/logging.h"
#include "util/paths.h"

namespace tw::gradle {
namespace {

// The dependencies as the debug line shows them: "[text text ...]".
std::string DependenciesText(const JavaDependencyList& dependencies) {
  std::string out = "[";
  for (size_t i = 0; i < dependencies.size(); ++i) {
    if (i > 0) out += ' ';
    out += dependencies[i] ? dependencies[i]->String() : "<nil>";
  }
  return out + "]";
}

// The repositories as the debug line shows them: "[{id name url} ...]"; a password in a URL is
// masked.
std::string RepositoriesText(const std::vector<JavaRepository>& repositories) {
  std::string out = "[";
  for (size_t i = 0; i < repositories.size(); ++i) {
    if (i > 0) out += ' ';
    const JavaRepository& r = repositories[i];
    out += "{" + r.Id + " " + r.Name + " " + net::RedactUrl(r.Url) + "}";
  }
  return out + "]";
}

bool HasRepository(const std::vector<JavaRepository>& repositories, const std::string& id) {
  for (const JavaRepository& r : repositories) {
    if (r.Id == id) return true;
  }
  return false;
}

// The settings' repositories whose Id the model does not hold yet, then the local cache.
void CompleteRepositories(std::vector<JavaRepository>& repositories,
                          const maven::SettingsInfo& settings) {
  std::set<std::string> ids;
  for (const JavaRepository& r : repositories) ids.insert(r.Id);
  for (const JavaRepository& r : settings.Repositories) {
    if (ids.insert(r.Id).second) repositories.push_back(r);
  }
  if (!HasRepository(repositories, kMavenLocalRepositoryId)) {
    repositories.push_back(JavaRepository{kMavenLocalRepositoryId, kMavenLocalRepositoryName,
                                          DirToFileUrl(settings.LocalMavenCache)});
  }
}

// The proxy of the module's gradle.properties files: the https one, else the http one.
//
// systemProp.https.proxyHost names the proxy for https traffic, not a proxy spoken to over TLS:
// the JVM reaches it in plain HTTP and tunnels through it with CONNECT. The repository access
// reaches a proxy with the record's protocol, so the record keeps the Id of the setting it came
// from ("gradle.properties-https") but is reached over http.
std::vector<maven::MavenRepositoryProxy> GradlePropertiesProxies(const Environment& env,
                                                                 const std::string& project_dir) {
  Result<PropertySet> properties = ParseJavaPropertiesFiles(FindGradleProperties(env, project_dir));
  if (!properties.ok()) {
    logging::Debugf("Failed to parse Gradle Java property files: %s", properties.error().Text());
    return {};
  }
  for (const char* protocol : {"https", "http"}) {
    Result<maven::MavenRepositoryProxy> proxy = PropertiesToProxy(*properties, protocol);
    if (!proxy.ok()) continue;
    proxy->Protocol = "http";
    return {*proxy};
  }
  return {};
}

}  // namespace

Result<maven::JavaResolutionResults> ResolveGradleDeps(const RunContext& run,
                                                       const GradleResolveRequest& request) {
  const std::string& module_file = request.ModuleFile;
  const std::string& project_dir = request.ProjectDir;
  const std::string& maven_cache_location = request.MavenCacheLocation;
  // A Gradle module is resolved without the mirrors and proxies of the Maven settings; its
  // proxy comes from gradle.properties below.
  maven::SettingsInfo settings = maven::LoadMavenSettings(run.Env, project_dir);
  const std::vector<std::string> blessed = run.BlessedUrls(BuildSystem::kGradle);
  if (!maven_cache_location.empty()) {
    logging::Infof("Using provided maven cache \"%s\"", maven_cache_location);
    settings.LocalMavenCache = maven_cache_location;
  }
  settings.Mirrors.clear();
  settings.Proxies.clear();

  Result<GradleProject> built =
      GradleProjectBuilder(run.Env, project_dir, request.Builds).BuildProject(module_file);
  if (!built.ok()) {
    return Error::Wrap(built.error(),
                       "ResolveGradleDeps: error building project for target gradle file");
  }
  GradleProject& model = *built;
  // The identifier covers the module's own repositories, before the settings' ones join them.
  const std::string root_id = model.Uuid();

  maven::JavaResolutionResults results;
  results.RootModuleID = root_id;
  results.Coordinates = model.Coordinates;

  if (request.Type == ResolutionType::kDirectDependenciesOnly) {
    for (const maven::JavaDependencyPtr& dependency : model.Dependencies) {
      if (!dependency || dependency->Type != maven::kDependencyTypeProject) continue;
      if (auto converted = maven::JavaDependencyToMavenDependency(dependency.get(), root_id)) {
        results.Dependencies.push_back(std::move(*converted));
      }
    }
    results.ConnectionInfo = run.ConnectionInfo;
    return results;
  }

  CompleteRepositories(model.Repositories, settings);
  settings.Proxies = GradlePropertiesProxies(run.Env, project_dir);

  std::shared_ptr<net::Downloader> downloader =
      net::NewDownloader(run.Http, run.ConnectionInfo, net::kMaxConnectionFailures);
  std::shared_ptr<maven::PomProjectBuilder> builder =
      maven::NewProjectBuilder(run.Env, &settings, downloader, run.Maven->Poms, blessed,
                               request.IncludeShaded ? maven::ShadedDependencies::kIncluded
                                                     : maven::ShadedDependencies::kLeftOut);
  // Gradle fetches every POM, parents and imported BOMs included, from the module's
  // repositories.
  builder->GlobalRepositories = model.Repositories;
  builder->Stats = run.Stats;
  builder->Updates = run.Maven->Access.Updates();
  std::shared_ptr<maven::RepositoryAccess> access =
      run.Maven->Access.Make(downloader, model.Repositories, settings.Mirrors, settings.Proxies,
                             settings.LocalMavenCache, blessed);

  // The module's own declarations; a module whose project the build logic did not describe
  // has none.
  std::shared_ptr<const ProjectDeclarations> own = model.Declarations.ByScript.count(module_file)
                                                       ? model.Declarations.ByScript.at(module_file)
                                                       : std::make_shared<ProjectDeclarations>();
  if (own->Dependencies.size() > kMaxScriptDeclarations) {
    return Errorf("ResolveGradleDeps: the build logic of \"%s\" declares more than %d dependencies",
                  module_file, kMaxScriptDeclarations);
  }
  GraphRequest graph;
  graph.Module = own.get();
  graph.Build = &model.Declarations;
  graph.ModuleFile = module_file;
  graph.Repositories = maven::ShareRepositories(model.Repositories);
  // The dependency-management plugin's BOMs manage every version of the module's graph; a BOM
  // of a dynamic version (the plugin's version a range) is the highest one that matches.
  maven::JavaDependencyList managed_boms = own->ManagedBoms;
  SettleDeclaredVersions(module_file, &managed_boms, *access, false);
  for (const maven::JavaDependencyPtr& entry :
       ImportBoms(module_file, managed_boms, *access, *builder)) {
    graph.Managed.emplace(entry->Coordinates->ConflictId(), entry->Coordinates->Version);
  }
  graph.Lock = ReadLockState(PathDir(module_file));
  if (graph.Lock.Locked()) {
    logging::Infof("Module \"%s\" is locked by \"%s\" (%d locked modules)", module_file,
                   graph.Lock.Source, graph.Lock.Entries.size());
  } else {
    logging::Infof("Module \"%s\" has no dependency lock state", module_file);
  }
  VariantRequest variants;
  for (const GradlePlugin& plugin : model.Plugins) {
    if (plugin.Id.rfind("com.android.", 0) == 0) variants.Android = true;
  }
  logging::Debugf("deps: %v, reps: %v", DependenciesText(model.Dependencies),
                  RepositoriesText(model.Repositories));
  RepositoryComponentSource source(access, builder, variants);
  ResolvedGraph collected = ResolveGradleGraph(graph, source);
  if (!collected.TooLarge.empty()) {
    return Errorf("ResolveGradleDeps: failed to collect dependencies for \"%s\": %s", module_file,
                  collected.TooLarge);
  }

  std::vector<maven::DependencyDownload> resolved = collected.Collected;
  resolved.insert(resolved.end(), collected.Uncollected.begin(), collected.Uncollected.end());
  results.Uncollected = collected.Uncollected.size();
  logging::Infof("Identified %d dependencies.", resolved.size());

  if (request.Type != ResolutionType::kSkipBinaryDownloads) {
    results.LocalRepository = settings.LocalMavenCache;
    resolved = maven::DownloadDependencies(run.Maven->Access, downloader, resolved, settings,
                                           blessed, &results.RepositoryUrls);
  }
  results.Dependencies = maven::ConvertDependencies(resolved, root_id);
  results.ConnectionInfo = downloader->ConnectionInfo();
  return results;
}

}  // namespace tw::gradle
