// Dependency collection: walks a module's dependency graph the way Maven does, without Maven.
// Breadth first, the nearest declaration wins, test and provided scopes and optional
// dependencies are not followed below the first level, exclusions prune subtrees, dependency
// management applies, and dependencies on other modules of the inspected tree are followed
// through those modules' own models. Jars that shade other artifacts get their shaded artifacts
// collected as a separate tree.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "maven/dep_mgmt.h"
#include "maven/java_model.h"
#include "maven/java_project.h"
#include "maven/project_builder.h"
#include "maven/repository_access.h"
#include "util/error.h"
#include "util/limits.h"

namespace tw::maven {

// What a collection produced: the dependencies collected and those that could not be.
struct CollectResults {
  std::vector<DependencyDownload> CollectedDependencies;
  std::vector<DependencyDownload> UncollectedDependencies;
};

// Recognises a dependency that names a module of the inspected tree; nullptr when it names none.
using ProjectDependencyProvider =
    std::function<std::shared_ptr<JavaProject>(const JavaDependency& dependency)>;

// Decides which dependencies are walked.
class DependencyFilter {
 public:
  virtual ~DependencyFilter() = default;
  // Nothing when the dependency is accepted; otherwise an error telling why it is not.
  virtual Status AcceptDependency(const JavaDependency& dependency) const = 0;
  // Whether AcceptDependency accepts the dependency, without making the text of a rejection.
  virtual bool Accepts(const JavaDependency& dependency) const = 0;
  // The filter for the children of a dependency this filter accepted.
  virtual std::shared_ptr<const DependencyFilter> ChildFilter() const = 0;
};

using DependencyFilterPtr = std::shared_ptr<const DependencyFilter>;

// Once transitive: rejects test and provided scopes and optional dependencies.
class TransitiveDependencyFilter : public DependencyFilter,
                                   public std::enable_shared_from_this<TransitiveDependencyFilter> {
 public:
  explicit TransitiveDependencyFilter(bool transitive) : Transitive(transitive) {}
  Status AcceptDependency(const JavaDependency& dependency) const override;
  bool Accepts(const JavaDependency& dependency) const override;
  DependencyFilterPtr ChildFilter() const override;

  bool Transitive;
};

// Once transitive: rejects dependencies matched by one of the exclusions ("*" matches any).
class ExclusionDependencyFilter : public DependencyFilter,
                                  public std::enable_shared_from_this<ExclusionDependencyFilter> {
 public:
  ExclusionDependencyFilter(std::vector<std::shared_ptr<JavaDependencyExclusion>> exclusions,
                            bool transitive)
      : Exclusions(std::move(exclusions)), Transitive(transitive) {}
  Status AcceptDependency(const JavaDependency& dependency) const override;
  bool Accepts(const JavaDependency& dependency) const override;
  DependencyFilterPtr ChildFilter() const override;

  std::vector<std::shared_ptr<JavaDependencyExclusion>> Exclusions;
  bool Transitive;

 private:
  // The first exclusion that rejects the dependency, or null.
  const JavaDependencyExclusion* Excluding(const JavaDependency& dependency) const;
};

// Accepts what both accept; the first rejection is the answer.
class UnionDependencyFilter : public DependencyFilter,
                              public std::enable_shared_from_this<UnionDependencyFilter> {
 public:
  UnionDependencyFilter(DependencyFilterPtr a, DependencyFilterPtr b)
      : FilterA(std::move(a)), FilterB(std::move(b)) {}
  Status AcceptDependency(const JavaDependency& dependency) const override;
  bool Accepts(const JavaDependency& dependency) const override;
  DependencyFilterPtr ChildFilter() const override;

  DependencyFilterPtr FilterA;
  DependencyFilterPtr FilterB;
};

// One dependency waiting to be walked. It holds either the walk's own record (a direct
// dependency, or one declared by a module of the inspected tree), which the walk changes in
// place, or a record of a model kept in the POM cache, which is read only: TakeRecord makes the
// walk's own copy of it.
struct DependencyCollectionContext {
  JavaDependencyPtr Own;
  ConstJavaDependencyPtr Shared;
  // For a shared record: the Uuid of the dependency whose POM declares it (added to its
  // IncludedBy when it is taken) and that POM's model (a module's reference to its own
  // coordinates stays external).
  std::shared_ptr<const std::string> Includer;
  std::shared_ptr<const MavenProject> DeclaringModel;
  DependencyFilterPtr Filter;
  RepositoryList Repositories;
  int Depth = 0;  // 0 for a direct dependency
  // The walk's record of the dependency whose POM or module declares this one (nullptr for a
  // direct dependency): its scope, read when this one is taken, gives this one's scope.
  JavaDependencyPtr Parent;

  // The record as its POM declares it.
  const JavaDependency& Declared() const { return Own ? *Own : *Shared; }
};

// First in, first out.
class DependencyQueue {
 public:
  void Enqueue(DependencyCollectionContext context) { items_.push_back(std::move(context)); }
  DependencyCollectionContext Dequeue();
  bool Empty() const { return items_.empty(); }
  const std::deque<DependencyCollectionContext>& Items() const { return items_; }

 private:
  std::deque<DependencyCollectionContext> items_;
};

// The POMs the walks of one module set found in the local cache and built without relocation,
// shading or shaded lists, by "group:artifact:version": each is the model the POM cache keeps
// for its file, and every later walk of the set that reaches those coordinates is handed the same
// model by the repository access and the builder. A walk reads it here instead of asking both
// again (the local lookup, the layout path, the cache entry). Only the builders of one kind
// (with or without the shading step) share a memo; debug runs do not use it, so that their
// lines stay as they were.
struct KnownPoms {
  const PomCache* Poms = nullptr;
  std::unordered_map<std::string, ConstMavenProjectPtr> Models;
};

class DependencyCollector {
 public:
  DependencyCollector(std::shared_ptr<RepositoryAccess> downloader,
                      std::shared_ptr<maven::ProjectBuilder> project_builder,
                      ProjectDependencyProvider provider);

  // The graph below the direct dependencies, with the managed dependencies applied and the
  // repositories to look in. The caller's records are never changed: the walk works on its own
  // copies, which the results hold.
  Result<CollectResults> CollectDependencies(const JavaDependencyList& dependencies,
                                             const JavaDependencyList& managed_dependencies,
                                             const std::vector<JavaRepository>& repositories);

  // The latest version the repositories' metadata names for the dependency's artifact.
  Result<std::string> GetLatestVersion(const JavaDependency& dependency);

  std::shared_ptr<RepositoryAccess> Downloader;
  std::shared_ptr<maven::ProjectBuilder> Builder;
  ProjectDependencyProvider ModuleProvider;
  // The bounds of one collection's graph (kMaxGraphNodes, kMaxGraphEdges): past them it fails.
  size_t MaxNodes = kMaxGraphNodes;
  size_t MaxEdges = kMaxGraphEdges;
  // Shaded jars whose shaded tree this resolver or one of its callers is collecting.
  std::set<std::string> ResolvingShadedDeps;
  // Uuids of shaded jars whose shaded tree has been collected; shared with nested resolvers.
  std::shared_ptr<std::set<std::string>> ResolvedShadedDeps;
  // Whether a dependency of no declared type takes the extension of its POM's packaging when
  // that packaging has one of its own (aar, war, ...), as Gradle fetches it. Maven does not.
  bool PackagingGivesExtension = false;
  // Whether versions are read as Gradle reads them: one with "+" or "_" inside (9+181-r4173-1)
  // is taken as written, a "+" at the end asks for the latest one. Otherwise as Maven reads
  // them: letters, digits, ".", "-", "_" and "+" are a version as written, whatever their place.
  bool FixedVersionsAsWritten = false;
  // Whether the files of the dependencies collected will be fetched after the walk (a full
  // resolution): they are then hinted as the walk collects them, to be fetched ahead after the
  // POMs.
  bool PrefetchFiles = false;
  // The module set's memo of POMs found in the local cache, or none.
  KnownPoms* Known = nullptr;

 private:
  // The state of one CollectDependencies call.
  struct Walk {
    RepositoryList RootRepositories;
    DependencyManagementApplicator Management;
    std::unordered_map<std::string, JavaDependencyPtr> Winners;
    // The conflict keys whose winner is a direct dependency: its declared scope stands.
    std::unordered_set<std::string> DirectKeys;
    // Winners whose scope was widened after others took their Uuid as includer: the Uuid each
    // had before.
    std::vector<std::pair<std::string, JavaDependencyPtr>> Renamed;
    // The dependencies met below a winner whose scope may still widen (neither direct nor
    // compile): their conflict keys and records as declared. When that winner widens, the scopes
    // below it are derived again, as Maven derives a child's scope from its parent's final one.
    struct Below {
      std::string Key;
      ConstJavaDependencyPtr Declared;
    };
    std::unordered_map<const JavaDependency*, std::vector<Below>> BelowWideners;
    DependencyQueue Queue;
    CollectResults Results;
    // Conflict keys whose POM has been hinted: the nearest declaration, queued first, wins.
    std::unordered_set<std::string> Hinted;
    // Whether the downloader took hints when this walk last hinted: one that starts taking them
    // during the walk (at the run's first download) is then given what is queued.
    bool Hinting = false;
    // Dependencies queued so far (edges of the graph), against kMaxGraphEdges.
    size_t Queued = 0;
  };
  // The scope a dependency takes on its path: a scope set by management for a transitive
  // dependency is final; otherwise Maven's scope table over the parent's scope.
  static std::string PathScope(const DependencyCollectionContext& context,
                               const JavaDependency& record, const Walk& walk);
  // The scope `record` takes below a parent of scope `parent_scope` (not a direct dependency).
  static std::string ScopeBelow(const std::string& parent_scope, const JavaDependency& record,
                                const Walk& walk);
  // Remembers the context's dependency below its parent when the parent's scope may still widen.
  static void NoteBelowParent(const DependencyCollectionContext& context, const std::string& key,
                              Walk& walk);
  // Widens the winner's scope to the loser's path scope when that is wider (unless the winner
  // is direct), and then the scopes of what was met below the winner.
  static void WidenScope(const DependencyCollectionContext& context,
                         const JavaDependencyPtr& winner, Walk& walk);
  // Rewrites the includer and shading references to winners whose Uuid changed.
  static void RenameReferences(Walk& walk);
  // Gives every shaded component the scope and optional flag of the jar that bundles it (it is
  // on the class paths that jar is on, and on no other), once the bundlers' scopes are final.
  static void GiveShadedTheirBundlersScope(CollectResults& results);
  // Follows the relocations of the dependency's POM: the dependency takes the coordinates of
  // the last POM of the chain (a cycle stops where it closes). Returns that POM's model, or
  // nothing when a POM could not be had.
  std::optional<ConstMavenProjectPtr> FollowRelocations(const JavaDependencyPtr& dependency);
  // Applies the management of the coordinates a dependency was relocated to, as Maven manages a
  // relocated dependency again: its exclusions always, the version and scope of a transitive
  // one (a new version is followed to its own POM). Returns the exclusions it added.
  using ExclusionPtr = std::shared_ptr<JavaDependencyExclusion>;
  std::vector<ExclusionPtr> ManageRelocated(const DependencyCollectionContext& context,
                                            const JavaDependencyPtr& dependency,
                                            std::optional<ConstMavenProjectPtr>& model,
                                            const Walk& walk);

  // Queues the valid direct dependencies; the invalid ones are uncollected at once.
  void SeedQueue(const JavaDependencyList& dependencies, Walk& walk);
  // Whether the context's filter lets the dependency through (logged when it does not).
  static bool PassesFilter(const DependencyCollectionContext& context);
  // Adds the includers of a dependency that lost its conflict to the winner's.
  static void MergeIntoWinner(const DependencyCollectionContext& context, JavaDependency& winner,
                              const Walk& walk);
  // The walk's own record of the dependency a context holds: a record of a cached model is
  // copied here, and only here, before anything of it changes; management applies.
  JavaDependencyPtr TakeRecord(const DependencyCollectionContext& context, const Walk& walk);
  // Collects a dependency on a module of the tree and queues the module's own dependencies.
  void FollowModule(const DependencyCollectionContext& context, const JavaDependencyPtr& dependency,
                    const DependencyFilterPtr& child_filter, Walk& walk);
  // Collects a dependency from a repository (or the disk), builds its POM's model and queues
  // the dependencies that model declares.
  void FollowExternal(const DependencyCollectionContext& context, const std::string& key,
                      const JavaDependencyPtr& dependency, const DependencyFilterPtr& child_filter,
                      Walk& walk);
  // Queues children one level below `parent`, with the filter and repositories given. The
  // children of a module are the walk's own records and are marked as included by `includer`
  // now; those of a cached model (`declaring_model` set) stay shared.
  static void EnqueueChildren(const JavaDependencyList& children,
                              const DependencyCollectionContext& parent,
                              const JavaDependencyPtr& parent_record,
                              const std::shared_ptr<const std::string>& includer,
                              const std::shared_ptr<const MavenProject>& declaring_model,
                              const DependencyFilterPtr& filter, const RepositoryList& repositories,
                              Walk& walk);
  // Hints the POMs of dependencies just queued at `depth` to the downloader, so that they are
  // fetched ahead while the walk goes on: those the walk may follow (those that `filter`, the
  // filter they are queued with, lets through; none stands for one that takes everything),
  // under the versions management gives them.
  void PrefetchPoms(const JavaDependencyList& queued, int depth, const DependencyFilterPtr& filter,
                    Walk& walk) const;
  // The same for one dependency queued at `depth`, the downloader taking hints.
  void PrefetchPom(const JavaDependency& queued, int depth, const DependencyFilter* filter,
                   Walk& walk) const;
  // Hints what is queued once the downloader starts taking hints.
  void PrefetchOnceHinting(Walk& walk) const;
  // Hints the main file of a dependency just collected through the walk's own repositories.
  void PrefetchFile(const DependencyCollectionContext& context, const JavaDependency& dependency,
                    const Walk& walk) const;
  // Collects the shaded tree of `dependency` (whose model is `project`) into `results`.
  void CollectShadedDependencies(const JavaDependencyPtr& dependency, const MavenProject& project,
                                 const RepositoryList& repositories, CollectResults& results);
  // Sets the version from the metadata when the written one is missing or not a plain version.
  void LookForLatestVersion(JavaDependency& dependency, bool log);
};

// The conflict identity: group, artifact, classifier (the dependency's own, else that of its
// artifact type) and the extension of the artifact type.
std::string ConflictIdKey(const JavaDependency& dependency);

// The coordinate problems of a dependency, e.g. "version: missing"; empty when there is none.
std::vector<std::string> ValidateCoordinates(const JavaDependency& dependency);

// The metadata record with all its fields, as "%v" prints it.
std::string FormatMetadata(const MetadataXml& metadata);

// groupId + ":" + artifactId + ":" + version -> module, for every module with a groupId and an
// artifactId; a later module replaces an earlier one.
std::map<std::string, std::shared_ptr<JavaProject>> CreateProjectCoordinateMap(
    const std::vector<MavenProjectPtr>& projects);

// The module registered under the dependency's groupId:artifactId:version, and no other: as
// Maven's reactor answers, a module stands only for its own group, artifact and version (another
// version of the artifact comes from the repositories, and a test project of the same artifact
// in the tree must not stand for the module).
ProjectDependencyProvider NewCoordinatesDependencyProvider(
    const std::map<std::string, std::shared_ptr<JavaProject>>& projects);

// Marks the dependencies and managed dependencies of every project that name another module.
void LooselyIdentifyProjectDependencies(const std::vector<MavenProjectPtr>& projects,
                                        const ProjectDependencyProvider& provider);

}  // namespace tw::maven
