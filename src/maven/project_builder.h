// The project model builder: turns a pom.xml into the module's model as Maven would see it after
// inheritance, property interpolation and dependency management. Parents are found on disk by
// their relative path or fetched through the repository access, built first and merged in;
// every built POM is kept in a cache shared by all builders of a run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "maven/java_model.h"
#include "maven/java_project.h"
#include "maven/pom_parser.h"
#include "maven/properties.h"
#include "maven/repository_access.h"
#include "net/downloader.h"
#include "util/environment.h"
#include "util/error.h"
#include "util/stat_cache.h"

namespace tw::maven {

// Built POMs by file path (the path text as given). Entries stay where they are while others
// are added; they are handed out as deep copies or read in place.
using PomCache = std::unordered_map<std::string, PartialMavenProject>;

// The completed model of one POM.
class MavenProject : public JavaProject {
 public:
  std::string PomFile;
  JavaCoordinates Coordinates;
  std::vector<JavaRepository> Repositories;
  JavaDependencyList Dependencies;
  JavaDependencyList DependencyManagement;
  JavaDependencyList DependenciesWithShaded;
  JavaDependencyList DependencyManagementForShaded;
  std::vector<std::string> Modules;
  // The POM's relocation, when it has one (the parts as written, trimmed).
  PomXmlRelocation Relocation;

  JavaDependencyList GetDependencies() const override { return Dependencies; }
  std::string GetProjectFile() const override { return PomFile; }
  std::vector<JavaRepository> GetRepositories() const override { return Repositories; }
  JavaDependencyList GetDependenciesWithShaded() const { return DependenciesWithShaded; }
  JavaDependencyList GetDependencyManagementForShaded() const {
    return DependencyManagementForShaded;
  }

  // The identifier of the model's text: coordinates, modules, repositories, dependencies and
  // managed dependencies, one line each.
  std::string Uuid() const;
};

using MavenProjectPtr = std::shared_ptr<MavenProject>;
using ConstMavenProjectPtr = std::shared_ptr<const MavenProject>;

class ProjectBuilder {
 public:
  virtual ~ProjectBuilder() = default;
  virtual Result<MavenProjectPtr> BuildProject(const std::string& pom_path) = 0;
  // The same for the POM of a dependency, with the shading step for jars that shade others.
  // The model may be the one kept in the POM cache for every caller: it and the records of its
  // Dependencies and DependencyManagement must not be changed (copy a record to change it); the
  // records of the shaded lists are the caller's own.
  virtual Result<ConstMavenProjectPtr> BuildProjectForDep(const std::string& pom_path,
                                                          const JavaDependencyPtr& dependency) = 0;
};

class PomProjectBuilder : public ProjectBuilder {
 public:
  PomProjectBuilder(const Environment& env, const SettingsInfo& settings,
                    std::shared_ptr<net::Downloader> downloader, PomCache* cache,
                    std::vector<std::string> blessed_urls, bool include_shaded);

  Result<MavenProjectPtr> BuildProject(const std::string& pom_path) override;
  Result<ConstMavenProjectPtr> BuildProjectForDep(const std::string& pom_path,
                                                  const JavaDependencyPtr& dependency) override;

  // The partial model of a POM with its parents merged in; `identified_parents` holds the
  // coordinates texts of the parents met so far in this build.
  Result<PartialMavenProject> InternalBuildProject(const std::string& pom_path,
                                                   std::set<std::string>& identified_parents);
  // The same, read where the cache keeps it (valid while the entry stays in the cache). The
  // project's own POMs (`project_own`) see the profiles named in the .mvn configuration.
  Result<const PartialMavenProject*> BuildCached(const std::string& pom_path,
                                                 std::set<std::string>& identified_parents,
                                                 bool project_own = false);
  // The completed model: inherited and own dependencies, interpolated, managed by the effective
  // dependency management (imports included), a scope still missing then "compile".
  MavenProjectPtr ToCompleteMavenProject(const std::string& pom_path,
                                         const PartialMavenProject& partial);
  // The same inside imports whose coordinates texts are in `importing` (cycles are cut there).
  MavenProjectPtr ToCompleteMavenProject(const std::string& pom_path,
                                         const PartialMavenProject& partial,
                                         std::set<std::string>& importing);
  // The dependency management of a partial model: own entries, then inherited ones (nearer
  // ancestors first), then those of each imported BOM (type pom, scope import) in declaration
  // order; an import entry itself is left out.
  JavaDependencyList EffectiveManagement(const PartialMavenProject& partial,
                                         std::set<std::string>& importing);
  // The effective dependency management of a BOM, found among the local POMs or fetched from
  // the repositories (as parents are); empty when it cannot be had.
  JavaDependencyList ImportedManagement(const JavaCoordinates& bom,
                                        const std::vector<JavaRepository>& repositories,
                                        std::set<std::string>& importing);
  // Hints the POMs of the imported BOMs (those not among the local POMs), so that they are
  // fetched together while the first is imported.
  void HintImports(const JavaDependencyList& imports,
                   const std::vector<JavaRepository>& repositories);
  // Makes the POMs of the inspected tree known by their coordinates, so that imports of them
  // are read from the disk.
  void RegisterLocalPoms(const std::vector<std::string>& pom_paths);
  // Finishes a partial model: inheritance from the parent (if any), external repositories;
  // the result is kept in the cache and read there.
  const PartialMavenProject* FinalizeEffectiveModel(const std::string& pom_path,
                                                    PartialMavenProject partial,
                                                    const PartialMavenProject* parent);
  std::vector<JavaRepository> ApplyExternalRepositories(const PartialMavenProject& partial) const;
  // The repository access for a POM's repositories, with the settings' mirrors, proxies and
  // local cache and the blessed URLs.
  std::shared_ptr<RepositoryAccess> AccessFor(
      const std::vector<JavaRepository>& repositories) const;
  // The environment the builder was made with (it outlives the builder).
  const Environment& env() const { return env_; }

  std::shared_ptr<net::Downloader> Downloader;
  SettingsInfo Settings;
  std::vector<JavaRepository> GlobalRepositories;
  std::vector<std::string> BlessedRepoUrls;
  PomCache* PomCachePtr;
  // The run's stat cache for the repository access, or none.
  StatCache* Stats = nullptr;
  // The run's rules for what repositories did not have, or none.
  const UpdateCheck* Updates = nullptr;
  bool IncludeShadedDeps;
  ResolverProvider PropertiesResolverProvider;
  // "group:artifact:version" -> POM path of the inspected tree; shared by the builders of every
  // module of the tree (a copy per module would cost the tree's size for each of them).
  std::shared_ptr<const std::map<std::string, std::string>> LocalPoms =
      std::make_shared<const std::map<std::string, std::string>>();

 private:
  struct ChainLink;
  // A POM of a parent chain read, decoded and read once for its coordinates and parent.
  Result<ChainLink> ReadChainLink(const std::string& pom_path,
                                  const ProfileActivationContext& profiles);

  Result<const PartialMavenProject*> BuildPartialOrWrap(const std::string& pom_path,
                                                        bool project_own);

  // The effective management of each BOM imported so far ("group:artifact:version"), and how
  // many imports were cut (cycles, chains past kMaxImportDepth).
  std::unordered_map<std::string, JavaDependencyList> imported_;
  size_t cut_imports_ = 0;
  // The completed model kept beside a cache entry (made on first use), or a copy of it whose
  // shaded lists are the caller's own.
  ConstMavenProjectPtr SharedModel(const std::string& pom_path, const PartialMavenProject& entry);

  const Environment& env_;
  ProfileActivationContext own_profiles_;
  ProfileActivationContext dependency_profiles_;
  std::unique_ptr<PomCache> owned_cache_;
  // The managed dependency records of the completed models this builder keeps in the cache, by
  // their content.
  std::unordered_map<std::string, JavaDependencyPtr> managed_records_;
};

// Whether the models a builder makes for dependencies collect the artifacts their jars shade.
enum class ShadedDependencies { kLeftOut, kIncluded };

// (settings or nullptr, downloader, cache or nullptr, blessed URLs, shaded dependencies).
// Missing settings are the empty ones; a missing cache is a new one owned by the builder.
std::shared_ptr<PomProjectBuilder> NewProjectBuilder(const Environment& env,
                                                     const SettingsInfo* settings,
                                                     std::shared_ptr<net::Downloader> downloader,
                                                     PomCache* cache,
                                                     std::vector<std::string> blessed_urls,
                                                     ShadedDependencies shaded);

// The parent POM's path: the local candidate, else the artifact descriptor from a repository.
Result<std::string> RetrieveParentPomForProject(RepositoryAccess& access,
                                                const ParentPomInfo& parent);

}  // namespace tw::maven
