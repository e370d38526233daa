/*
 * Walks a dependency graph breadth first: the direct dependencies seed a first-in, first-out
 * queue, and an entry taken from it must pass its filter and win its conflict key before it is
 * managed, collected and expanded into the dependencies its module or POM declares. Filters travel
 * with the queue entries and become active one level down. Dependencies queued from a POM's model
 * are cloned before the walk writes to them, while direct ones and those of modules are written in
 * place. A failed download, parse or check is logged and costs that dependency or its subtree, not
 * the walk. Jars with shaded content are handed to a nested resolver that shares the set of
 * finished shaded trees.
 */
#include "maven/collector.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "maven/dep_mgmt.h"
#include "maven/pom_parser.h"
#include "re2/re2.h"
#include "util/format.h"
#include "util/logging.h"

namespace tw::maven::resolver {
namespace {

// Stands in IncludedBy where a transitive dependency has the Uuid of its includer.
const char kIncludedByDirect[] = "DIRECT";

// The match is non-greedy and needs the closing brace: "${a}-${b}" matches at "${a}", while "${a"
// alone does not match. The expression is built once and deliberately not freed, so it stays
// usable until the process ends.
const RE2& propertiesRegexp() {
  static const RE2* re = new RE2(R"(\$\{(.*?)\})");
  return *re;
}

// Any character other than an ASCII letter, a digit, "-" or ".".
const RE2& improperVersionStringRe() {
  // One such character is enough for a partial match: "1.0-rc.1" has none, while "[1.0,2.0)" is
  // caught at its bracket and "${v}" at its dollar sign.
  static const RE2* re = new RE2(R"([^0-9A-Za-z.\-])");
  return *re;
}

// Built when the program starts, so that a broken expression shows at once.
[[maybe_unused]] const bool kExpressionsReady =
    propertiesRegexp().ok() && improperVersionStringRe().ok();

// Shared by the transitive filter and by the selection of shaded results, so that both drop the
// same scopes.
bool isTestOrProvided(const std::string& scope) {
  return scope == kScopeTest || scope == kScopeProvided;
}

// The repositories of `base` followed by those of `more` whose Id is not yet among them; `base`
// itself when `more` adds nothing.
RepositoryList extendRepositories(const RepositoryList& base,
                                  const std::vector<JavaRepository>& more) {
  auto known = [&](const std::string& id) {
    for (const JavaRepository& r : *base) {
      if (r.Id == id) return true;
    }
    return false;
  };
  std::vector<JavaRepository> result;
  // Catches an Id that occurs twice within `more`, which the look into `base` cannot see. With
  // base a, b and more b, c, c the result is a, b, c.
  std::set<std::string> added;
  for (const JavaRepository& r : more) {
    if (known(r.Id) || !added.insert(r.Id).second) continue;
    // `base` is copied at the first addition only; the push that follows makes the list non-empty,
    // so the copy cannot happen twice, even when `base` is empty.
    if (result.empty()) result = *base;
    result.push_back(r);
  }
  // Handing back the same pointer lets a subtree that declares no new repositories share its
  // parent's list.
  if (result.empty()) return base;
  return ShareRepositories(std::move(result));
}

// The filter for the children of a dependency: the one handed down to it, and its own
// exclusions. They are active from the children's level on: a dependency declared with an
// exclusion in some POM loses the excluded artifacts from its whole subtree, as in a Maven build.
// (Attached inactive, they would only reach the grandchildren, and the children that the POM
// excludes would be reported.) Without exclusions nothing is added.
DependencyFilterPtr childFilterOf(const DependencyFilterPtr& inherited,
                                  const JavaDependency& dependency) {
  if (dependency.Exclusions.empty()) return inherited;
  // The inherited filter comes first, so its reason is the one reported when both reject. Every
  // level that declares exclusions wraps one more union around those above it, which is how an
  // exclusion reaches the whole subtree.
  return NewUnionFilter(inherited,
                        std::make_shared<exclusionDependencyFilter>(dependency.Exclusions, true));
}

std::string coordinatesText(const JavaDependency& dependency) {
  static const JavaCoordinates kNone;
  return (dependency.Coordinates ? *dependency.Coordinates : kNone).String();
}

// Reads in binary mode so that the bytes arrive unchanged. An empty file is no error and gives an
// empty text.
Result<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Errorf("open %s: no such file or not readable", path);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return Errorf("read %s: read error", path);
  return content.str();
}

// Go's default form of a list of texts: "[a b c]".
std::string formatTexts(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += " ";
    out += texts[i];
  }
  return out + "]";
}

}  // namespace

CollectResults NewCollectResults() { return CollectResults{}; }

// ---------------------------------------------------------------------------------------------
// Filters

std::pair<bool, std::string> transitiveDependencyFilter::AcceptDependency(
    const JavaDependency& dependency) const {
  // Inactive, the filter lets everything through: a direct dependency of test scope is walked,
  // whereas the same scope one level further down is rejected.
  if (!transitive) return {true, ""};
  if (isTestOrProvided(dependency.Scope)) {
    return {false, Sprintf("dependency rejected, external dependency has %s scope",
                           dependency.Scope)};
  }
  if (dependency.Optional == "true") {
    return {false, "dependency rejected, external dependency is marked as optional"};
  }
  return {true, ""};
}

// An active filter is its own child filter, so one object serves a whole subtree. This needs the
// object to be owned by a shared_ptr, because shared_from_this fails otherwise; create filters
// through make_shared, as the functions here do.
DependencyFilterPtr transitiveDependencyFilter::ChildFilter() const {
  if (transitive) return shared_from_this();
  return std::make_shared<transitiveDependencyFilter>(true);
}

std::pair<bool, std::string> exclusionDependencyFilter::AcceptDependency(
    const JavaDependency& dependency) const {
  // The exclusions of a direct dependency concern what lies below it. Were they active at its own
  // level, an exclusion of "*" and "*" would reject the very dependency that declares it.
  if (!transitive) return {true, ""};
  static const JavaCoordinates kNone;
  const JavaCoordinates& c = dependency.Coordinates ? *dependency.Coordinates : kNone;
  for (const auto& exclusion : exclusions) {
    if (!exclusion) continue;
    // Group and artifact must both match, each by name or by "*". Group "*" with artifact "x"
    // rejects x of any group, while group "g" with artifact "x" leaves "h:x" alone.
    bool group = exclusion->GroupId == "*" || exclusion->GroupId == c.GroupId;
    bool artifact = exclusion->ArtifactId == "*" || exclusion->ArtifactId == c.ArtifactId;
    if (group && artifact) {
      return {false, Sprintf("dependency %s rejected by exclusion criteria - gid: %s, aid: %s",
                             dependency.String(), exclusion->GroupId, exclusion->ArtifactId)};
    }
  }
  return {true, ""};
}

DependencyFilterPtr exclusionDependencyFilter::ChildFilter() const {
  if (transitive) return shared_from_this();
  return std::make_shared<exclusionDependencyFilter>(exclusions, true);
}

// A part that is null accepts everything. The second part is not asked once the first has
// rejected, so the reason returned is that of the first part that objects.
std::pair<bool, std::string> unionDependencyFilter::AcceptDependency(
    const JavaDependency& dependency) const {
  if (filterA) {
    auto answer = filterA->AcceptDependency(dependency);
    if (!answer.first) return answer;
  }
  if (filterB) {
    auto answer = filterB->AcceptDependency(dependency);
    if (!answer.first) return answer;
  }
  return {true, ""};
}

// Going down from a direct dependency, both parts change from inactive to active and a new union
// is made. One level further both return themselves, the pointers compare equal and the same union
// is reused, so deep graphs do not allocate a filter per level.
DependencyFilterPtr unionDependencyFilter::ChildFilter() const {
  DependencyFilterPtr a = filterA ? filterA->ChildFilter() : nullptr;
  DependencyFilterPtr b = filterB ? filterB->ChildFilter() : nullptr;
  // Once both parts are transitive the filter is its own child filter.
  if (a == filterA && b == filterB) return shared_from_this();
  return std::make_shared<unionDependencyFilter>(std::move(a), std::move(b));
}

// Starts inactive, for use on a direct dependency; its ChildFilter is the active one.
DependencyFilterPtr NewTransitiveDependencyFilter() {
  return std::make_shared<transitiveDependencyFilter>(false);
}

// Inactive like the transitive filter above, unlike the exclusions that childFilterOf attaches,
// which apply at once because that filter is already meant for the children.
DependencyFilterPtr NewExclusionsFilter(
    const std::vector<std::shared_ptr<JavaDependencyExclusion>>& exclusions) {
  return std::make_shared<exclusionDependencyFilter>(exclusions, false);
}

DependencyFilterPtr NewUnionFilter(DependencyFilterPtr a, DependencyFilterPtr b) {
  return std::make_shared<unionDependencyFilter>(std::move(a), std::move(b));
}

// ---------------------------------------------------------------------------------------------
// Queue

dependencyCollectionContext Queue::Dequeue() {
  dependencyCollectionContext front = std::move(items_.front());
  items_.pop_front();
  return front;
}

Queue NewQueue() { return Queue(); }

// ---------------------------------------------------------------------------------------------
// Checks

std::string conflictIdKey(const JavaDependency& dependency) {
  static const JavaCoordinates kNone;
  const JavaCoordinates& c = dependency.Coordinates ? *dependency.Coordinates : kNone;
  const ArtifactType* known = FindArtifactType(c.Type);
  static const std::string kNoClassifier;
  const std::string& classifier = known != nullptr ? known->Classifier : kNoClassifier;
  const std::string& extension = known != nullptr ? known->Extension : c.Type;
  std::string key;
  key.reserve(c.GroupId.size() + c.ArtifactId.size() + classifier.size() + extension.size() + 3);
  key.append(c.GroupId).append(":").append(c.ArtifactId).append(":").append(classifier);
  key.append(":").append(extension);
  return key;
}

std::string validateStringContents(const std::string& text) {
  if (text.empty()) return "missing";
  // The plain search spares the regular expression for the many texts without "${". Text around
  // the reference does not matter: "1.${minor}" is reported too.
  if (text.find("${") != std::string::npos && RE2::PartialMatch(text, propertiesRegexp())) {
    return "contains property reference";
  }
  return "";
}

// Group and artifact must be usable because the metadata is looked up by them, and modules of the
// tree are left out by the type check. An empty version, "[1.0,2.0)" or "${v}" asks for a lookup;
// "1.0-SNAPSHOT" is kept as written.
bool shouldLookForLatestVersion(const JavaDependency* dependency) {
  if (dependency == nullptr || !dependency->Coordinates) return false;
  const JavaCoordinates& c = *dependency->Coordinates;
  if (!validateStringContents(c.GroupId).empty()) return false;
  if (!validateStringContents(c.ArtifactId).empty()) return false;
  if (dependency->Type != kDependencyTypeExternal) return false;
  if (c.Version.empty()) return true;
  return RE2::PartialMatch(c.Version, improperVersionStringRe());
}

// Collects all problems instead of stopping at the first: an empty group with version "${v}" gives
// "groupId: missing" and "version: contains property reference". The version is checked for
// external dependencies alone, so a module dependency without one passes.
std::vector<std::string> validateCoordinates(const JavaDependency& dependency) {
  static const JavaCoordinates kNone;
  const JavaCoordinates& c = dependency.Coordinates ? *dependency.Coordinates : kNone;
  std::vector<std::string> errors;
  if (std::string problem = validateStringContents(c.GroupId); !problem.empty()) {
    errors.push_back("groupId: " + problem);
  }
  if (std::string problem = validateStringContents(c.ArtifactId); !problem.empty()) {
    errors.push_back("artifactId: " + problem);
  }
  if (dependency.Type == kDependencyTypeExternal) {
    if (std::string problem = validateStringContents(c.Version); !problem.empty()) {
      errors.push_back("version: " + problem);
    }
  }
  return errors;
}

std::string FormatErrorList(const std::vector<std::string>& errors) { return formatTexts(errors); }

// The fields are printed by position, without names and with nested records in braces, so their
// order carries the meaning. An empty field leaves just its separating blank, and an empty list
// shows as "[]".
std::string FormatMetadata(const MetadataXml& metadata) {
  const VersioningXml& v = metadata.Versioning;
  std::vector<std::string> snapshot_versions;
  for (const SnapshotVersionXML& s : v.SnapshotVersions) {
    snapshot_versions.push_back(
        Sprintf("{%s %s %s %s}", s.Classifier, s.Extension, s.Value, s.Updated));
  }
  std::string versioning =
      Sprintf("{%s %s {%s %d %t} %s %s %s}", v.Latest, v.Release, v.Snapshot.Timestamp,
              v.Snapshot.BuildNumber, v.Snapshot.LocalCopy, formatTexts(v.Versions),
              v.LastUpdated, formatTexts(snapshot_versions));
  return Sprintf("{%s %s %s %s}", metadata.GroupId, metadata.ArtifactId, metadata.Version,
                 versioning);
}

// ---------------------------------------------------------------------------------------------
// ArtifactResolver

ArtifactResolver::ArtifactResolver(std::shared_ptr<MavenDownloader> downloader,
                                   std::shared_ptr<maven::ProjectBuilder> project_builder,
                                   resolver::ProjectDependencyProvider provider)
    : Downloader(std::move(downloader)),
      ProjectBuilder(std::move(project_builder)),
      ProjectDependencyProvider(std::move(provider)),
      resolvedShadedDeps(std::make_shared<std::set<std::string>>()) {}

// The factory is kept in a variable and returns the Resolver interface. Nested resolvers for
// shaded trees do not go through it; collectShadedDependencies constructs them directly.
NewArtifactResolverFn NewArtifactResolver =
    [](std::shared_ptr<MavenDownloader> downloader, std::shared_ptr<maven::ProjectBuilder> builder,
       ProjectDependencyProvider provider) -> std::shared_ptr<Resolver> {
  return std::make_shared<ArtifactResolver>(std::move(downloader), std::move(builder),
                                            std::move(provider));
};

// Downloads the metadata to a file, reads and parses it, and lets GetLatestAvailableVersion
// choose. Each step wraps its failure in a text of its own, so the log tells which one broke.
Result<std::string> ArtifactResolver::GetLatestVersion(const JavaDependency& dependency) {
  MavenDownload metadata = Downloader->DownloadArtifactMetadata(dependency.Coordinates.get());
  if (!metadata.ok()) {
    return Error::Wrap(*metadata.Err,
                       "ArtifactResolver.GetLatestVersion: Failed to lookup the latest version");
  }
  Result<std::string> content = readWholeFile(metadata.Path);
  if (!content.ok()) {
    return Error::Wrap(
        content.error(),
        Sprintf("ArtifactResolver.GetLatestVersion: Failed to read the metadata file \"%s\"",
                metadata.Path));
  }
  Result<MetadataXml> parsed = ParseMetadataXml(*content);
  if (!parsed.ok()) {
    return Error::Wrap(
        parsed.error(),
        Sprintf("ArtifactResolver.GetLatestVersion: Failed to parse the metadata file \"%s\"",
                metadata.Path));
  }
  std::string version = GetLatestAvailableVersion(*parsed);
  // An empty answer is turned into an error, so that lookForLatestVersion cannot overwrite a
  // written version with nothing.
  if (version.empty()) {
    return Errorf("ArtifactResolver.GetLatestVersion: No last version found in Metadata: %s",
                  FormatMetadata(*parsed));
  }
  return version;
}

// A failed lookup leaves the version as it was, and the validation that follows in
// CollectDependencies decides: an empty one is then reported as missing, while a range such as
// "[1.0,2.0)" passes and goes on as written. `log` is set for direct dependencies and off for
// transitive ones.
void ArtifactResolver::lookForLatestVersion(JavaDependency& dependency, bool log) {
  if (!shouldLookForLatestVersion(&dependency)) return;
  if (log) {
    logging::Debugf("Attempting to retrieve the latest version for %s",
                    coordinatesText(dependency));
  }
  Result<std::string> version = GetLatestVersion(dependency);
  if (!version.ok()) {
    if (log) {
      logging::Debugf("Latest version couldn't be identified for %s: err: %s",
                      coordinatesText(dependency), version.error().Text());
    }
    return;
  }
  if (log) {
    logging::Debugf("Latest version for %s identified as %s", coordinatesText(dependency),
                    *version);
  }
  // Coordinates cannot be null here, since shouldLookForLatestVersion has already turned such a
  // dependency away.
  dependency.Coordinates->Version = *version;
}

Result<CollectResults> ArtifactResolver::CollectDependencies(
    const JavaDependencyList& dependencies, const JavaDependencyList& managed_dependencies,
    const std::vector<JavaRepository>& repositories) {
  CollectResults results = NewCollectResults();
  if (dependencies.empty()) return results;

  const RepositoryList root_repositories = ShareRepositories(repositories);
  std::unordered_map<std::string, JavaDependencyPtr> winners;
  Queue queue = NewQueue();
  // A nested resolver starts with the jar being unpacked in this set. Its first level is direct
  // only within the shaded tree and must not be marked as a direct dependency of the project.
  const bool top_level = resolvingShadedDeps.empty();

  for (const JavaDependencyPtr& dependency : dependencies) {
    if (!dependency) continue;
    if (top_level) dependency->IncludedBy.push_back(kIncludedByDirect);
    // Goes before the validation, which would otherwise report an empty version that the metadata
    // can supply. The marker and the version found are written into the record that was passed in.
    lookForLatestVersion(*dependency, true);
    std::vector<std::string> errors = validateCoordinates(*dependency);
    if (!errors.empty()) {
      logging::Warnf("Skip direct dependency %s: invalid coordinates: %s", dependency->String(),
                     FormatErrorList(errors));
      results.UncollectedDependencies.push_back({dependency, root_repositories});
      continue;
    }
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Queue Direct dependency: %s", dependency->String());
    }
    dependencyCollectionContext context;
    context.dependency = dependency;
    // Both parts are inactive, so the direct dependency itself is accepted whatever its scope; the
    // rules and its exclusions take effect for its children.
    context.dependencyFilter = NewUnionFilter(NewTransitiveDependencyFilter(),
                                              NewExclusionsFilter(dependency->Exclusions));
    context.repositories = root_repositories;
    queue.Enqueue(std::move(context));
  }

  depMgmtApplicator management = NewApplicator(managed_dependencies);

  // The queue order makes the nearest declaration win. If a declares c:1 and b declares c:2, the
  // order is a, b, c:1, c:2 and c:1 takes the key; a direct c:3 would have come before both. Among
  // equals in depth the earlier declaration wins.
  while (!queue.Empty()) {
    dependencyCollectionContext context = queue.Dequeue();
    JavaDependencyPtr declared = context.dependency;

    // Filtering must come before the conflict check. A rejected test-scoped dependency would
    // otherwise take the key and hide an acceptable declaration of the same artifact met later, or
    // add its includer to a winner.
    auto [accepted, reason] = context.dependencyFilter->AcceptDependency(*declared);
    if (!accepted) {
      if (logging::IsDebugEnabled()) {
        logging::Debugf("Filter dependency \"%s\", because %s", declared->String(), reason);
      }
      continue;
    }

    // Neither management nor a module reference changes group, artifact or type: the declared
    // record has the conflict key already, and a dependency that loses needs nothing more.
    std::string key = conflictIdKey(*declared);
    // This lookup also ends cycles: when a leads to b and b back to a, the second a finds its key
    // taken and is not expanded again.
    if (auto found = winners.find(key); found != winners.end()) {
      JavaDependency& winner = *found->second;
      if (logging::IsInfoEnabled()) {
        // Management is applied here for the messages alone, hence the log level check around it.
        // A pointer different from the one passed in tells that management changed something.
        JavaDependencyPtr managed = management.ApplyDepMgmt(context.depth == 0, declared);
        if (managed != declared) {
          logging::Infof("Manage dependency: <%s> -> <%s>", declared->String(),
                         managed->String());
        }
        if (logging::IsDebugEnabled()) {
          logging::Debugf("Skip dependency %s: conflict resolved to \"%s\"", managed->String(),
                          winner.String());
        }
      }
      // The includer of a shared record comes from the context, because the record belongs to a
      // cached model and does not carry it.
      if (context.shared) {
        const std::string& includer = *context.includer;
        bool held = false;
        for (const std::string& h : winner.IncludedBy) {
          if (h == includer) {
            held = true;
            break;
          }
        }
        if (!held) winner.IncludedBy.push_back(includer);
      } else {
        // Both lists may be the same one (the same record reached twice): work on a copy.
        const size_t before = winner.IncludedBy.size();
        // Appending to the winner's list while iterating over the same list would invalidate the
        // iteration. New texts are compared with the entries present before the merge: a winner
        // with DIRECT, u1 and a loser with DIRECT, u2 give DIRECT, u1, u2.
        const std::vector<std::string> incoming = declared->IncludedBy;
        for (const std::string& includer : incoming) {
          bool known = false;
          for (size_t i = 0; i < before && !known; ++i) known = winner.IncludedBy[i] == includer;
          if (!known) winner.IncludedBy.push_back(includer);
        }
      }
      continue;
    }

    // While this is true, `declared` is still the cached model's record and its includer has not
    // been added. Each branch below that makes a copy adds the includer and clears the flag, so
    // that it is added exactly once and the cache stays unchanged.
    bool shared = context.shared;
    if (shared) {
      // A record of a cached model: the includer is added when it is taken, and a reference to
      // another module of the tree makes it a record of this walk's own.
      const JavaCoordinates* declaring =
          context.declaringModel ? &context.declaringModel->Coordinates : nullptr;
      std::shared_ptr<JavaProject> module =
          identifyProjectDependency(*declared, declaring, ProjectDependencyProvider);
      // The second condition resets a cached record that is marked as something other than
      // external although the provider names no module for it. The clone must come before the
      // assignments, since other users of the model see the same record.
      if (module || declared->Type != kDependencyTypeExternal) {
        declared = CloneDependency(declared);
        declared->Type = module ? kDependencyTypeProject : kDependencyTypeExternal;
        if (module) declared->ProjectDependencyFilePath = module->GetProjectFile();
        declared->IncludedBy.push_back(*context.includer);
        shared = false;
      }
    }

    JavaDependencyPtr dependency = management.ApplyDepMgmt(context.depth == 0, declared);
    if (dependency != declared) {
      if (logging::IsInfoEnabled()) {
        logging::Infof("Manage dependency: <%s> -> <%s>", declared->String(),
                       dependency->String());
      }
      // The record returned by management is a different one and takes over the includers gathered
      // so far; a record still shared adds its own includer on top.
      dependency->IncludedBy = declared->IncludedBy;
      if (shared) dependency->IncludedBy.push_back(*context.includer);
      shared = false;
    }

    // Neither a module reference nor management has made a copy yet. The includer, the version and
    // the paths are written further down, so the clone is needed even when the declaration stands
    // unchanged.
    if (shared) {
      dependency = CloneDependency(declared);
      dependency->IncludedBy.push_back(*context.includer);
    }
    // Registered before the coordinates are checked or the POM is fetched, so a dependency that
    // fails there still holds its key against later declarations. `key` is moved from and must not
    // be used afterwards.
    winners.emplace(std::move(key), dependency);

    const RepositoryList& scope_repositories = context.repositories;
    // Computed from the managed record, so exclusions held by that record reach the children as
    // well.
    const DependencyFilterPtr child_filter =
        childFilterOf(context.dependencyFilter->ChildFilter(), *dependency);

    if (dependency->Type == kDependencyTypeProject) {
      static const RepositoryList kNoRepositories = ShareRepositories({});
      // A module is not fetched from a repository, hence the empty list. It is collected before
      // the provider is asked: an unknown module stays in the results and loses just its
      // transitive dependencies.
      results.CollectedDependencies.push_back({dependency, kNoRepositories});
      std::shared_ptr<JavaProject> project =
          ProjectDependencyProvider ? ProjectDependencyProvider(*dependency) : nullptr;
      if (!project) {
        logging::Warnf("Skip project dependency %s: expected project to exist  \"%s\"",
                       dependency->String(), dependency->ProjectDependencyFilePath);
        continue;
      }
      if (logging::IsDebugEnabled()) {
        logging::Debugf("Resolve dependency %s: project dependency \"%s\"",
                        dependency->String(), dependency->ProjectDependencyFilePath);
      }
      const RepositoryList child_repositories =
          extendRepositories(scope_repositories, project->GetRepositories());
      const std::string uuid = dependency->Uuid();
      for (const JavaDependencyPtr& child : project->GetDependencies()) {
        if (!child) continue;
        if (logging::IsDebugEnabled()) {
          logging::Debugf("Queue transitive dependency: %s", child->String());
        }
        // A module's records are not cached POM data, so they are marked directly and queued
        // without the shared flag.
        child->IncludedBy.push_back(uuid);
        dependencyCollectionContext next;
        next.dependency = child;
        next.dependencyFilter = child_filter;
        next.repositories = child_repositories;
        next.depth = context.depth + 1;
        queue.Enqueue(std::move(next));
      }
      continue;
    }

    // Any other type ends here: the dependency keeps its conflict key but appears in neither
    // result list.
    if (dependency->Type != kDependencyTypeExternal) continue;

    // The file lies on the local disk, so neither coordinates nor a POM are needed and nothing is
    // queued below it. The result entry refers to the same record, so the path set after the push
    // shows up there too.
    if (!dependency->SystemDependencyPath.empty()) {
      results.CollectedDependencies.push_back({dependency, scope_repositories});
      dependency->ResolvedPath = dependency->SystemDependencyPath;
      if (logging::IsInfoEnabled()) {
        logging::Infof("Resolved dependency %s: system dependency \"%s\"", dependency->String(),
                       dependency->SystemDependencyPath);
      }
      continue;
    }

    // Placed after filter, conflict check and management, so that no metadata is requested for a
    // dependency that is dropped or whose version management has already supplied.
    lookForLatestVersion(*dependency, false);
    std::vector<std::string> errors = validateCoordinates(*dependency);
    if (!errors.empty()) {
      logging::Warnf("Skip dependency %s: invalid coordinates: %s", dependency->String(),
                     FormatErrorList(errors));
      results.UncollectedDependencies.push_back({dependency, scope_repositories});
      continue;
    }
    Result<std::string> location = TransformDependencyToPrimaryArtifactPath(*dependency);
    if (!location.ok()) {
      results.UncollectedDependencies.push_back({dependency, scope_repositories});
      logging::Warnf(
          "Skip dependency %s: Failed to transform coordinates into primary artifact path. "
          "Reason: %s",
          dependency->String(), location.error().Text());
      continue;
    }
    dependency->ExpectedLocationInRep = *location;
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Resolve dependency %s: external dependency", dependency->String());
    }
    // Collected before its POM is fetched: a missing or broken POM costs the transitive
    // dependencies, while the artifact itself remains in the results.
    results.CollectedDependencies.push_back({dependency, scope_repositories});

    MavenDownload pom = Downloader->DownloadArtifactDescriptor(*dependency->Coordinates);
    if (!pom.ok()) {
      logging::Warnf("Skip transitive dependencies of %s: error resolving pom. Reason: %s",
                     dependency->String(), pom.Err->Text());
      continue;
    }
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Build project model for %s: \"%s\"", dependency->Coordinates->String(),
                      pom.Path);
    }
    Result<ConstMavenProjectPtr> built = ProjectBuilder->BuildProjectForDep(pom.Path, dependency);
    if (!built.ok()) {
      logging::Warnf("Skip transitive dependencies of %s: error parsing \"%s\". Reason: %s",
                     dependency->String(), pom.Path, built.error().Text());
      continue;
    }
    const std::shared_ptr<const MavenProject> model = *built;

    // The shaded tree has its own conflict keys, so its entries neither compete with the winners
    // of this walk nor replace them. It is resolved with the root repositories, not those gathered
    // on the way here.
    if (!model->DependenciesWithShaded.empty()) {
      collectShadedDependencies(dependency, *model, root_repositories, results);
    }

    const RepositoryList child_repositories =
        extendRepositories(scope_repositories, model->Repositories);
    // One string is shared by all children queued below, however many the POM declares.
    const auto uuid = std::make_shared<const std::string>(dependency->Uuid());
    for (const JavaDependencyPtr& child : model->Dependencies) {
      if (!child) continue;
      if (logging::IsDebugEnabled()) {
        logging::Debugf("Queue transitive dependency: %s", child->String());
      }
      dependencyCollectionContext next;
      next.dependency = child;
      // Children stay uncopied in the queue. The includer and the declaring model travel in the
      // context, so a child that is filtered out or loses its conflict costs no clone.
      next.shared = true;
      next.includer = uuid;
      next.declaringModel = model;
      next.dependencyFilter = child_filter;
      next.repositories = child_repositories;
      next.depth = context.depth + 1;
      queue.Enqueue(std::move(next));
    }
  }
  return results;
}

void ArtifactResolver::collectShadedDependencies(const JavaDependencyPtr& dependency,
                                                 const MavenProject& project,
                                                 const RepositoryList& repositories,
                                                 CollectResults& results) {
  logging::Debugf(
      "Processed dependency %s has shaded transitive dependencies, resolving as separate "
      "dependency tree",
      dependency->String());
  const std::string key = coordinatesText(*dependency) + ":" + dependency->Classifier;
  // Guards against cycles along the current chain of nested resolvers: a jar whose shaded tree
  // leads back to itself stops here. The finished set below cannot do this, because a jar enters
  // it only after its tree is done.
  if (resolvingShadedDeps.count(key) > 0) {
    logging::Debugf(
        "Found a shaded dependency cycle for dependency %s, refusing to continue shaded "
        "dependency resolution for transitives of dependency",
        dependency->String());
    return;
  }
  const std::string uuid = dependency->Uuid();
  if (resolvedShadedDeps->count(uuid) > 0) return;

  ArtifactResolver nested(Downloader, ProjectBuilder, ProjectDependencyProvider);
  // The chain is copied, so what the nested resolver adds stays invisible to its siblings, whereas
  // the finished set is shared by pointer and spares every resolver the repeated work.
  nested.resolvingShadedDeps = resolvingShadedDeps;
  nested.resolvingShadedDeps.insert(key);
  nested.resolvedShadedDeps = resolvedShadedDeps;
  logging::Debugf("Collecting shaded dependencies for dependency %s", dependency->String());
  Result<CollectResults> shaded = nested.CollectDependencies(
      project.DependenciesWithShaded, project.DependencyManagementForShaded, *repositories);
  if (shaded.ok()) {
    logging::Debugf("Collected %d shaded dependencies for dependency %s",
                    shaded->CollectedDependencies.size(), dependency->String());
    for (const DependencyDownload& entry : shaded->CollectedDependencies) {
      const JavaDependency& d = *entry.Dependency;
      // Keeps what is marked as shaded and leaves out the ordinary dependencies of the same tree.
      // The scope test is needed as well, since the first level of the nested walk is accepted
      // whatever its scope.
      if (!d.ShadedBy.empty() && !isTestOrProvided(d.Scope)) {
        results.CollectedDependencies.push_back(entry);
      }
    }
    for (const DependencyDownload& entry : shaded->UncollectedDependencies) {
      results.UncollectedDependencies.push_back(entry);
    }
  }
  // Recorded even when the nested collection returned an error, so the same jar is not tried a
  // second time.
  resolvedShadedDeps->insert(uuid);
}

// ---------------------------------------------------------------------------------------------
// Modules of the inspected tree

std::map<std::string, std::shared_ptr<JavaProject>> CreateProjectCoordinateMap(
    const std::vector<MavenProjectPtr>& projects) {
  std::map<std::string, std::shared_ptr<JavaProject>> map;
  for (const MavenProjectPtr& project : projects) {
    if (!project) continue;
    // A module without a usable identity cannot be referred to by coordinates and is skipped. The
    // key built here must have the form of ConflictId(), by which NewCoordinatesDependencyProvider
    // looks it up.
    if (HasConflictId(&project->Coordinates)) {
      std::string key = project->Coordinates.GroupId + ":" + project->Coordinates.ArtifactId;
      logging::Debugf("Adding project \"%s\" to available project dependencies (%s)",
                      project->PomFile, key);
      map[key] = project;
    } else {
      logging::Debugf("Skipping unidentified project file \"%s\". ", project->PomFile);
    }
  }
  return map;
}

ProjectDependencyProvider NewCoordinatesDependencyProvider(
    std::map<std::string, std::shared_ptr<JavaProject>> projects) {
  // Asked for every dependency met: a hash table answers.
  std::unordered_map<std::string, std::shared_ptr<JavaProject>> table(projects.begin(),
                                                                       projects.end());
  // The table moves into the returned function, which therefore does not depend on the caller's
  // map staying alive.
  return [projects = std::move(table)](
             const JavaDependency& dependency) -> std::shared_ptr<JavaProject> {
    if (!dependency.Coordinates || projects.empty()) return nullptr;
    auto found = projects.find(dependency.Coordinates->ConflictId());
    return found == projects.end() ? nullptr : found->second;
  };
}

ProjectDependencyProvider NewProjectFileDependencyProvider(
    std::map<std::string, std::shared_ptr<JavaProject>> projects) {
  // Answers for dependencies already marked with a module's file, so the map's keys must be
  // spelled as GetProjectFile() returns them; an unmarked dependency gets nullptr.
  return [projects = std::move(projects)](
             const JavaDependency& dependency) -> std::shared_ptr<JavaProject> {
    if (dependency.ProjectDependencyFilePath.empty()) return nullptr;
    auto found = projects.find(dependency.ProjectDependencyFilePath);
    return found == projects.end() ? nullptr : found->second;
  };
}

std::shared_ptr<JavaProject> identifyProjectDependency(const JavaDependency& dependency,
                                                       const JavaCoordinates* project_coordinates,
                                                       const ProjectDependencyProvider& provider) {
  if (!HasConflictId(dependency.Coordinates.get())) return nullptr;
  // A module that names its own group and artifact means a published artifact, not itself;
  // following it as a module would lead the walk back to where it stands.
  if (HasConflictId(project_coordinates) &&
      EqualConflictId(*project_coordinates, *dependency.Coordinates)) {
    return nullptr;
  }
  // Calling an empty std::function throws, so a resolver without a provider treats everything as
  // external.
  if (!provider) return nullptr;
  return provider(dependency);
}

bool looselyIdentifyProjectDependency(JavaDependency& dependency,
                                      const JavaCoordinates* project_coordinates,
                                      const ProjectDependencyProvider& provider) {
  // Reset first, so that a second run with another provider does not keep an earlier module mark
  // when the module is no longer known.
  dependency.Type = kDependencyTypeExternal;
  std::shared_ptr<JavaProject> project =
      identifyProjectDependency(dependency, project_coordinates, provider);
  if (!project) return false;
  dependency.Type = kDependencyTypeProject;
  dependency.ProjectDependencyFilePath = project->GetProjectFile();
  return true;
}

// Changes the records in place and has to run before a walk over them: CollectDependencies asks
// the provider to identify shared records alone and goes by the Type already set on direct
// dependencies and those of modules.
void LooselyIdentifyProjectDependencies(const std::vector<MavenProjectPtr>& projects,
                                        const ProjectDependencyProvider& provider) {
  logging::Debug("Loosely identifying project dependencies");
  for (const MavenProjectPtr& project : projects) {
    if (!project) continue;
    for (const JavaDependencyPtr& dependency : project->Dependencies) {
      if (dependency) looselyIdentifyProjectDependency(*dependency, &project->Coordinates, provider);
    }
    for (const JavaDependencyPtr& dependency : project->DependencyManagement) {
      if (dependency) looselyIdentifyProjectDependency(*dependency, &project->Coordinates, provider);
    }
  }
}

}  // namespace tw::maven::resolver
