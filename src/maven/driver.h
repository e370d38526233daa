// The Maven resolution driver: for one pom.xml of the inspected tree, builds the module's model,
// recognises which of its dependencies are other modules of the tree, collects the transitive
// graph, optionally fetches the dependencies' files, and returns the result model that the
// Maven and Gradle strategies turn into output modules.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "maven/dependency_collector.h"
#include "maven/java_model.h"
#include "maven/project_builder.h"
#include "maven/repository_access.h"
#include "net/downloader.h"
#include "net/http_client.h"
#include "run/run_context.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::maven {

// An artifact of the resolution results.
struct MavenCoordinates {
  std::string GroupId;
  std::string ArtifactId;
  std::string Version;
  std::string ArtifactType;
  std::string Classifier;

  // "group:artifact:type[:classifier]:version", the type "jar" when empty.
  std::string String() const;
};

struct MavenDependency {
  std::string Id;
  MavenCoordinates Coordinates;
  // Ids of the dependencies that brought this one in; the root module's id for a direct one.
  std::vector<std::string> IncludedBy;
  std::string ShadedBy;
  std::string Scope;
  bool IsModuleRef = false;
  std::string ModuleFilename;
  std::string ArtifactPath;

  // The coordinates' text, then ":" and the scope when there is one.
  std::string String() const;
};

struct JavaResolutionResults {
  MavenCoordinates Coordinates;
  // The collected dependencies followed by the uncollected ones.
  std::vector<MavenDependency> Dependencies;
  std::vector<std::string> AggregatedModules;
  std::string RootModuleID;
  std::shared_ptr<net::DownloaderConnectionInfo> ConnectionInfo;
  // How many of Dependencies could not be collected (they come last).
  size_t Uncollected = 0;
  // Where the files came from: the local repository, and the URL of every repository the files
  // were asked of (mirrors applied) by the id the local repository records for it.
  std::string LocalRepository;
  std::vector<std::pair<std::string, std::string>> RepositoryUrls;
};

// Makes the repository access of a resolution. The program uses the one below; a test may
// hand down one that records what it is asked for.
class RepositoryAccessFactory {
 public:
  virtual ~RepositoryAccessFactory() = default;
  // (downloader, repositories or nullopt, mirrors, proxies, local cache, blessed URLs).
  virtual std::shared_ptr<RepositoryAccess> Make(
      std::shared_ptr<net::Downloader> downloader,
      std::optional<std::vector<JavaRepository>> repositories,
      const std::vector<MavenRepositoryMirror>& mirrors,
      const std::vector<MavenRepositoryProxy>& proxies, const std::string& local_cache,
      const std::vector<std::string>& blessed_urls) = 0;
  // The run's rules for what repositories did not have, which the project builders' own
  // repository access (parents, imports) follows too; none by default.
  virtual const UpdateCheck* Updates() const { return nullptr; }
};

// NewRepositoryAccess, with the run's stat cache and update rules when given.
class CachingRepositoryAccessFactory : public RepositoryAccessFactory {
 public:
  explicit CachingRepositoryAccessFactory(StatCache* stats = nullptr,
                                          const UpdateCheck* updates = nullptr)
      : stats_(stats), updates_(updates) {}
  const UpdateCheck* Updates() const override { return updates_; }
  std::shared_ptr<RepositoryAccess> Make(std::shared_ptr<net::Downloader> downloader,
                                         std::optional<std::vector<JavaRepository>> repositories,
                                         const std::vector<MavenRepositoryMirror>& mirrors,
                                         const std::vector<MavenRepositoryProxy>& proxies,
                                         const std::string& local_cache,
                                         const std::vector<std::string>& blessed_urls) override;

 private:
  StatCache* stats_;
  const UpdateCheck* updates_;
};

// The Maven part of the run's context, which the Maven and Gradle resolutions share: the
// repository access and the POM cache. Made once by the front end.
struct MavenRunParts {
  RepositoryAccessFactory& Access;
  PomCache* Poms = nullptr;
};

// The modules of the inspected tree as the resolutions of one run share them: every pom.xml of
// the tree is built and completed once, however many of its modules are resolved. Made empty by
// whoever resolves the modules one after another and filled by the first resolution that uses
// it; a resolution for another project directory or another module list makes its own. The
// models are read only once the set is loaded.
struct MavenModuleSet {
  bool Loaded = false;
  std::string ProjectDir;
  std::vector<std::string> ModuleFiles;
  // The list the set was made from, and the module files as a set: a resolution asks whether
  // its module is one of them without going through the list.
  const std::vector<std::string>* MadeFrom = nullptr;
  std::unordered_set<std::string> Listed;
  SettingsInfo Settings;
  // "group:artifact:version" -> POM path, for imports of the tree's own POMs.
  std::shared_ptr<const std::map<std::string, std::string>> LocalPoms;
  // Each module file's model (with the settings' repositories, references to other modules
  // marked), or why it could not be built.
  std::map<std::string, MavenProjectPtr> Models;
  std::map<std::string, Error> Failures;
  // The built models in the order of the module files.
  std::vector<MavenProjectPtr> InOrder;
  // groupId:artifactId:version -> module, as CreateProjectCoordinateMap makes it from InOrder.
  std::map<std::string, std::shared_ptr<JavaProject>> CoordinateMap;
  // The provider over CoordinateMap that every resolution of the set shares (made once: each
  // module's resolution costs its own work, not the size of the tree).
  ProjectDependencyProvider Provider;
  // How many module POMs were built and completed for the set.
  int Builds = 0;
  // The POMs its walks found in the local cache: for walks with the shading step and without.
  KnownPoms KnownShading;
  KnownPoms KnownPlain;
};

// One pom.xml to resolve. `ModuleFiles` are all pom.xml files of the tree; `Modules`, when
// given, is shared by the resolutions of the same tree.
struct MavenResolveRequest {
  std::string ModuleFile;
  std::string ProjectDir;
  ResolutionType Type = ResolutionType::kFullResolution;
  // Borrowed: the strategy's one list, not a copy per module.
  const std::vector<std::string>& ModuleFiles;
  bool IncludeShaded = true;
  MavenModuleSet* Modules = nullptr;
};

// The settings as a resolution sees them, for a project directory.
SettingsInfo LoadMavenSettings(const Environment& env, const std::string& project_dir);

// Uses the run's environment, HTTP clients, stat cache, connection-failure record, Maven blessed
// URLs and Maven parts.
Result<JavaResolutionResults> ResolveMavenDeps(const RunContext& run,
                                               const MavenResolveRequest& request);

// Fetches the main file of every entry that is not a module of the tree and logs a summary.
// Returns the list; its dependencies now carry the files found. `repository_urls`, when given,
// gets (id, URL) of each repository asked that it does not hold yet (see
// JavaResolutionResults::RepositoryUrls).
std::vector<DependencyDownload> DownloadDependencies(
    RepositoryAccessFactory& access, const std::shared_ptr<net::Downloader>& downloader,
    const std::vector<DependencyDownload>& list, const SettingsInfo& settings,
    const std::vector<std::string>& blessed_urls,
    std::vector<std::pair<std::string, std::string>>* repository_urls = nullptr);

// The result forms of the collected entries (see JavaDependencyToMavenDependency).
std::vector<MavenDependency> ConvertDependencies(const std::vector<DependencyDownload>& list,
                                                 const std::string& root_id);

// The result form of a dependency; "DIRECT" includers become the root module's id.
std::optional<MavenDependency> JavaDependencyToMavenDependency(const JavaDependency* dependency,
                                                               const std::string& root_id);

}  // namespace tw::maven
