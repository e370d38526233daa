// Dependency collection: walks a module's dependency graph the way Maven does, without Maven.
// Breadth first, the nearest declaration wins, test and provided scopes and optional
// dependencies are not followed below the first level, exclusions prune subtrees, dependency
// management applies, and dependencies on other modules of the inspected tree are followed
// through those modules' own models. Jars that shade other artifacts get their shaded artifacts
// collected as a separate tree.
//
// The names live in their own namespace because the property interpolation already owns
// tw::maven::Resolver.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "maven/java_model.h"
#include "maven/java_project.h"
#include "maven/project_builder.h"
#include "maven/repository_access.h"
#include "util/error.h"

namespace tw::maven::resolver {

// What a collection produced: the dependencies collected and those that could not be.
struct CollectResults {
  std::vector<DependencyDownload> CollectedDependencies;
  std::vector<DependencyDownload> UncollectedDependencies;
};

CollectResults NewCollectResults();

class Resolver {
 public:
  virtual ~Resolver() = default;
  // The graph below the direct dependencies, with the managed dependencies applied and the
  // repositories to look in.
  virtual Result<CollectResults> CollectDependencies(
      const JavaDependencyList& dependencies, const JavaDependencyList& managed_dependencies,
      const std::vector<JavaRepository>& repositories) = 0;
};

// Recognises a dependency that names a module of the inspected tree; nullptr when it names none.
using ProjectDependencyProvider =
    std::function<std::shared_ptr<JavaProject>(const JavaDependency& dependency)>;

// Decides which dependencies are walked.
class DependencyFilter {
 public:
  virtual ~DependencyFilter() = default;
  // Whether the dependency is accepted and, when it is not, why.
  virtual std::pair<bool, std::string> AcceptDependency(const JavaDependency& dependency) const = 0;
  // The filter for the children of a dependency this filter accepted.
  virtual std::shared_ptr<const DependencyFilter> ChildFilter() const = 0;
};

using DependencyFilterPtr = std::shared_ptr<const DependencyFilter>;

// Once transitive: rejects test and provided scopes and optional dependencies.
class transitiveDependencyFilter : public DependencyFilter,
                                   public std::enable_shared_from_this<transitiveDependencyFilter> {
 public:
  explicit transitiveDependencyFilter(bool transitive) : transitive(transitive) {}
  std::pair<bool, std::string> AcceptDependency(const JavaDependency& dependency) const override;
  DependencyFilterPtr ChildFilter() const override;

  bool transitive;
};

// Once transitive: rejects dependencies matched by one of the exclusions ("*" matches any).
class exclusionDependencyFilter : public DependencyFilter,
                                  public std::enable_shared_from_this<exclusionDependencyFilter> {
 public:
  exclusionDependencyFilter(std::vector<std::shared_ptr<JavaDependencyExclusion>> exclusions,
                            bool transitive)
      : exclusions(std::move(exclusions)), transitive(transitive) {}
  std::pair<bool, std::string> AcceptDependency(const JavaDependency& dependency) const override;
  DependencyFilterPtr ChildFilter() const override;

  std::vector<std::shared_ptr<JavaDependencyExclusion>> exclusions;
  bool transitive;
};

// Accepts what both accept; the first rejection is the answer.
class unionDependencyFilter : public DependencyFilter,
                              public std::enable_shared_from_this<unionDependencyFilter> {
 public:
  unionDependencyFilter(DependencyFilterPtr a, DependencyFilterPtr b)
      : filterA(std::move(a)), filterB(std::move(b)) {}
  std::pair<bool, std::string> AcceptDependency(const JavaDependency& dependency) const override;
  DependencyFilterPtr ChildFilter() const override;

  DependencyFilterPtr filterA;
  DependencyFilterPtr filterB;
};

DependencyFilterPtr NewTransitiveDependencyFilter();
DependencyFilterPtr NewExclusionsFilter(
    const std::vector<std::shared_ptr<JavaDependencyExclusion>>& exclusions);
DependencyFilterPtr NewUnionFilter(DependencyFilterPtr a, DependencyFilterPtr b);

// One dependency waiting to be walked.
struct dependencyCollectionContext {
  // The record as its POM declares it. When `shared` is set it belongs to a model of the POM
  // cache, is read only, and is copied before it is changed.
  JavaDependencyPtr dependency;
  bool shared = false;
  // The Uuid of the dependency whose POM declares a shared record (added to its IncludedBy when
  // it is taken), and that POM's coordinates (a module's reference to its own coordinates stays
  // external).
  std::shared_ptr<const std::string> includer;
  std::shared_ptr<const MavenProject> declaringModel;
  DependencyFilterPtr dependencyFilter;
  RepositoryList repositories;
  int depth = 0;  // 0 for a direct dependency
};

// First in, first out.
class Queue {
 public:
  void Enqueue(dependencyCollectionContext context) { items_.push_back(std::move(context)); }
  dependencyCollectionContext Dequeue();
  bool Empty() const { return items_.empty(); }

 private:
  std::deque<dependencyCollectionContext> items_;
};

Queue NewQueue();

class ArtifactResolver : public Resolver {
 public:
  ArtifactResolver(std::shared_ptr<MavenDownloader> downloader,
                   std::shared_ptr<maven::ProjectBuilder> project_builder,
                   resolver::ProjectDependencyProvider provider);

  Result<CollectResults> CollectDependencies(
      const JavaDependencyList& dependencies, const JavaDependencyList& managed_dependencies,
      const std::vector<JavaRepository>& repositories) override;

  // The latest version the repositories' metadata names for the dependency's artifact.
  Result<std::string> GetLatestVersion(const JavaDependency& dependency);

  std::shared_ptr<MavenDownloader> Downloader;
  std::shared_ptr<maven::ProjectBuilder> ProjectBuilder;
  resolver::ProjectDependencyProvider ProjectDependencyProvider;
  // Shaded jars whose shaded tree this resolver or one of its callers is collecting.
  std::set<std::string> resolvingShadedDeps;
  // Uuids of shaded jars whose shaded tree has been collected; shared with nested resolvers.
  std::shared_ptr<std::set<std::string>> resolvedShadedDeps;

 private:
  // Collects the shaded tree of `dependency` (whose model is `project`) into `results`.
  void collectShadedDependencies(const JavaDependencyPtr& dependency, const MavenProject& project,
                                 const RepositoryList& repositories, CollectResults& results);
  // Sets the version from the metadata when the written one is missing or not a plain version.
  void lookForLatestVersion(JavaDependency& dependency, bool log);
};

// (repository access, project builder, project provider) -> collector. Replaceable.
using NewArtifactResolverFn = std::function<std::shared_ptr<Resolver>(
    std::shared_ptr<MavenDownloader>, std::shared_ptr<ProjectBuilder>, ProjectDependencyProvider)>;
extern NewArtifactResolverFn NewArtifactResolver;

// The conflict identity: group, artifact and the classifier and extension of the artifact type.
std::string conflictIdKey(const JavaDependency& dependency);

// Whether the dependency's version should be settled through the repositories' metadata.
bool shouldLookForLatestVersion(const JavaDependency* dependency);

// "missing", "contains property reference" or empty.
std::string validateStringContents(const std::string& text);

// The coordinate problems of a dependency, e.g. "version: missing"; empty when there is none.
std::vector<std::string> validateCoordinates(const JavaDependency& dependency);

// The error list as "%v" prints it: "[" + texts separated by blanks + "]".
std::string FormatErrorList(const std::vector<std::string>& errors);

// The metadata record with all its fields, as "%v" prints it.
std::string FormatMetadata(const MetadataXml& metadata);

// groupId + ":" + artifactId -> module, for every module with both; a later module replaces an
// earlier one.
std::map<std::string, std::shared_ptr<JavaProject>> CreateProjectCoordinateMap(
    const std::vector<MavenProjectPtr>& projects);

// The module registered under the dependency's groupId:artifactId; versions are not compared.
ProjectDependencyProvider NewCoordinatesDependencyProvider(
    std::map<std::string, std::shared_ptr<JavaProject>> projects);

// The module registered under the dependency's ProjectDependencyFilePath.
ProjectDependencyProvider NewProjectFileDependencyProvider(
    std::map<std::string, std::shared_ptr<JavaProject>> projects);

// Marks the dependencies and managed dependencies of every project that name another module.
void LooselyIdentifyProjectDependencies(const std::vector<MavenProjectPtr>& projects,
                                        const ProjectDependencyProvider& provider);

// The module the provider knows for the dependency, or nullptr (also for a module's reference to
// its own coordinates). Changes nothing.
std::shared_ptr<JavaProject> identifyProjectDependency(const JavaDependency& dependency,
                                                       const JavaCoordinates* project_coordinates,
                                                       const ProjectDependencyProvider& provider);

// Marks one dependency "PROJECT" when the provider knows its module (a module's reference to
// its own coordinates stays external); returns whether it did.
bool looselyIdentifyProjectDependency(JavaDependency& dependency,
                                      const JavaCoordinates* project_coordinates,
                                      const ProjectDependencyProvider& provider);

}  // namespace tw::maven::resolver
