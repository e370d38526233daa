#include "maven/dependency_collector.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "maven/dep_mgmt.h"
#include "maven/dependency_collector_internal.h"
#include "maven/maven_version.h"
#include "maven/pom_parser.h"
#include "re2/re2.h"
#include "util/format.h"
#include "util/limits.h"
#include "util/logging.h"
#include "util/strings.h"

namespace tw::maven {
namespace {

std::shared_ptr<JavaProject> IdentifyProjectDependency(const JavaDependency& dependency,
                                                       const JavaCoordinates* project_coordinates,
                                                       const ProjectDependencyProvider& provider);

// Packagings whose artifact has an extension of its own (other than "jar").
bool HasOwnExtension(const std::string& packaging) {
  static const std::set<std::string, std::less<>> kOwn = {"aar", "apk", "aab", "klib", "war",
                                                          "ear", "rar", "par", "zip"};
  return kOwn.count(packaging) != 0;
}

// A dependency of no declared type ("" or "jar") whose POM packaging has an extension of its own
// takes that packaging as its type; its expected location follows.
void AdoptPackagingExtension(JavaDependency& dependency, const std::string& packaging) {
  if (!dependency.Coordinates || !HasOwnExtension(packaging)) return;
  const std::string& type = dependency.Coordinates->Type;
  if (!type.empty() && type != "jar") return;
  dependency.Coordinates = CloneCoordinates(dependency.Coordinates);
  dependency.Coordinates->Type = packaging;
  if (Result<std::string> location = TransformDependencyToPrimaryArtifactPath(dependency);
      location.ok()) {
    dependency.ExpectedLocationInRep = *location;
  }
  logging::Debugf("Dependency %s takes the extension of its packaging \"%s\"", dependency.String(),
                  packaging);
}

const char kIncludedByDirect[] = "DIRECT";

const RE2& PropertiesRegexp() {
  static const RE2* re = new RE2(R"(\$\{(.*?)\})");
  return *re;
}

// Any character other than an ASCII letter, a digit, "-" or ".".
const RE2& ImproperVersionStringRe() {
  static const RE2* re = new RE2(R"([^0-9A-Za-z.\-])");
  return *re;
}

// Built when the program starts, so that a broken expression shows at once.
[[maybe_unused]] const bool kExpressionsReady =
    PropertiesRegexp().ok() && ImproperVersionStringRe().ok();

// Maven's scope table: the scope of a dependency declared with `child` below one whose scope
// on its path is `parent`.
std::string DeriveScope(const std::string& parent, const std::string& child) {
  if (child == kScopeSystem || child == kScopeTest) return child;
  if (parent.empty() || parent == kScopeCompile) return child;
  if (parent == kScopeTest || parent == kScopeRuntime) return parent;
  if (parent == kScopeSystem || parent == kScopeProvided) return kScopeProvided;
  return kScopeRuntime;
}

// How much of the class paths a scope reaches: compile > runtime > provided > test.
int ScopeWidth(const std::string& scope) {
  if (scope == kScopeCompile) return 4;
  if (scope == kScopeRuntime) return 3;
  if (scope == kScopeProvided) return 2;
  if (scope == kScopeTest) return 1;
  return 0;
}

bool IsTestOrProvided(const std::string& scope) {
  return scope == kScopeTest || scope == kScopeProvided;
}

// The repositories of `base` followed by those of `more` whose Id is not yet among them; `base`
// itself when `more` adds nothing.
RepositoryList ExtendRepositories(const RepositoryList& base,
                                  const std::vector<JavaRepository>& more) {
  auto known = [&](const std::string& id) {
    for (const JavaRepository& r : *base) {
      if (r.Id == id) return true;
    }
    return false;
  };
  std::vector<JavaRepository> result;
  std::set<std::string> added;
  for (const JavaRepository& r : more) {
    if (known(r.Id) || !added.insert(r.Id).second) continue;
    if (result.empty()) result = *base;
    result.push_back(r);
  }
  if (result.empty()) return base;
  return ShareRepositories(std::move(result));
}

// The filter for the children of a dependency: the one handed down to it, and its own
// exclusions. They are active from the children's level on: a dependency declared with an
// exclusion in some POM loses the excluded artifacts from its whole subtree, as in a Maven build.
// (Attached inactive, they would only reach the grandchildren, and the children that the POM
// excludes would be reported.) Without exclusions nothing is added.
DependencyFilterPtr ChildFilterOf(const DependencyFilterPtr& inherited,
                                  const JavaDependency& dependency) {
  if (dependency.Exclusions.empty()) return inherited;
  return NewUnionFilter(inherited,
                        std::make_shared<ExclusionDependencyFilter>(dependency.Exclusions, true));
}

std::string DependencyCoordinatesText(const JavaDependency& dependency) {
  static const JavaCoordinates kNone;
  return (dependency.Coordinates ? *dependency.Coordinates : kNone).String();
}

// The shading step's plugin: a POM that names it may be built anew for every jar it is reached
// as, and its cache entry replaced.
constexpr const char* kShadePluginName = "maven-shade-plugin";

// Remembers the model built for the POM at `path` when it is the one the POM cache keeps for
// that file, for good: built without the shading step, with nothing shaded.
void RememberKnownPom(KnownPoms& known, std::string key, const std::string& path,
                      const ConstMavenProjectPtr& model) {
  if (known.Poms == nullptr || !model->DependenciesWithShaded.empty() ||
      !model->DependencyManagementForShaded.empty()) {
    return;
  }
  auto entry = known.Poms->find(path);
  if (entry == known.Poms->end() || entry->second.Completed.Model != model ||
      entry->second.Completed.FromShading || entry->second.Plugins.count(kShadePluginName) != 0) {
    return;
  }
  known.Models.emplace(std::move(key), model);
}

CollectResults NewCollectResults() { return CollectResults{}; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Filters

Status TransitiveDependencyFilter::AcceptDependency(const JavaDependency& dependency) const {
  if (!Transitive) return Ok();
  if (IsTestOrProvided(dependency.Scope)) {
    return Errorf("dependency rejected, external dependency has %s scope", dependency.Scope);
  }
  if (dependency.Optional == "true") {
    return Error("dependency rejected, external dependency is marked as optional");
  }
  return Ok();
}

bool TransitiveDependencyFilter::Accepts(const JavaDependency& dependency) const {
  return !Transitive || (!IsTestOrProvided(dependency.Scope) && dependency.Optional != "true");
}

DependencyFilterPtr TransitiveDependencyFilter::ChildFilter() const {
  if (Transitive) return shared_from_this();
  return std::make_shared<TransitiveDependencyFilter>(true);
}

const JavaDependencyExclusion* ExclusionDependencyFilter::Excluding(
    const JavaDependency& dependency) const {
  if (!Transitive) return nullptr;
  static const JavaCoordinates kNone;
  const JavaCoordinates& c = dependency.Coordinates ? *dependency.Coordinates : kNone;
  for (const auto& exclusion : Exclusions) {
    if (!exclusion) continue;
    if ((exclusion->GroupId == "*" || exclusion->GroupId == c.GroupId) &&
        (exclusion->ArtifactId == "*" || exclusion->ArtifactId == c.ArtifactId)) {
      return exclusion.get();
    }
  }
  return nullptr;
}

Status ExclusionDependencyFilter::AcceptDependency(const JavaDependency& dependency) const {
  const JavaDependencyExclusion* exclusion = Excluding(dependency);
  if (exclusion == nullptr) return Ok();
  return Errorf("dependency %s rejected by exclusion criteria - gid: %s, aid: %s",
                dependency.String(), exclusion->GroupId, exclusion->ArtifactId);
}

bool ExclusionDependencyFilter::Accepts(const JavaDependency& dependency) const {
  return Excluding(dependency) == nullptr;
}

DependencyFilterPtr ExclusionDependencyFilter::ChildFilter() const {
  if (Transitive) return shared_from_this();
  return std::make_shared<ExclusionDependencyFilter>(Exclusions, true);
}

Status UnionDependencyFilter::AcceptDependency(const JavaDependency& dependency) const {
  if (FilterA) TW_RETURN_IF_ERROR(FilterA->AcceptDependency(dependency));
  if (FilterB) TW_RETURN_IF_ERROR(FilterB->AcceptDependency(dependency));
  return Ok();
}

bool UnionDependencyFilter::Accepts(const JavaDependency& dependency) const {
  return (!FilterA || FilterA->Accepts(dependency)) && (!FilterB || FilterB->Accepts(dependency));
}

DependencyFilterPtr UnionDependencyFilter::ChildFilter() const {
  DependencyFilterPtr a = FilterA ? FilterA->ChildFilter() : nullptr;
  DependencyFilterPtr b = FilterB ? FilterB->ChildFilter() : nullptr;
  // Once both parts are transitive the filter is its own child filter.
  if (a == FilterA && b == FilterB) return shared_from_this();
  return std::make_shared<UnionDependencyFilter>(std::move(a), std::move(b));
}

DependencyFilterPtr NewTransitiveDependencyFilter() {
  return std::make_shared<TransitiveDependencyFilter>(false);
}

DependencyFilterPtr NewExclusionsFilter(
    const std::vector<std::shared_ptr<JavaDependencyExclusion>>& exclusions) {
  return std::make_shared<ExclusionDependencyFilter>(exclusions, false);
}

DependencyFilterPtr NewUnionFilter(DependencyFilterPtr a, DependencyFilterPtr b) {
  return std::make_shared<UnionDependencyFilter>(std::move(a), std::move(b));
}

// ---------------------------------------------------------------------------------------------
// Queue

DependencyCollectionContext DependencyQueue::Dequeue() {
  DependencyCollectionContext front = std::move(items_.front());
  items_.pop_front();
  return front;
}

// ---------------------------------------------------------------------------------------------
// Checks

std::string ConflictIdKey(const JavaDependency& dependency) {
  static const JavaCoordinates kNone;
  const JavaCoordinates& c = dependency.Coordinates ? *dependency.Coordinates : kNone;
  const ArtifactType* known = FindArtifactType(c.Type);
  static const std::string kNoClassifier;
  // A jar and its classified jars (natives, sources, ...) are different artifacts.
  const std::string& classifier = !dependency.Classifier.empty() ? dependency.Classifier
                                  : known != nullptr             ? known->Classifier
                                                                 : kNoClassifier;
  const std::string& extension = known != nullptr ? known->Extension : c.Type;
  std::string key;
  key.reserve(c.GroupId.size() + c.ArtifactId.size() + classifier.size() + extension.size() + 3);
  key.append(c.GroupId).append(":").append(c.ArtifactId).append(":").append(classifier);
  key.append(":").append(extension);
  return key;
}

namespace {

// "missing", "contains property reference" or empty.
std::string ValidateStringContents(const std::string& text) {
  if (text.empty()) return "missing";
  if (text.find("${") != std::string::npos && RE2::PartialMatch(text, PropertiesRegexp())) {
    return "contains property reference";
  }
  return "";
}

// A version Gradle takes as written: letters, digits and ".", "-", "_", "+", not ending in "+".
bool IsFixedGradleVersion(const std::shared_ptr<JavaCoordinates>& coordinates) {
  if (!coordinates || coordinates->Version.empty() || coordinates->Version.back() == '+') {
    return false;
  }
  static const RE2* fixed = new RE2(R"([0-9A-Za-z.\-_+]+)");
  return RE2::FullMatch(coordinates->Version, *fixed);
}

// A version Maven takes as written (it is neither a range nor a property reference): letters,
// digits and ".", "-", "_", "+" (1.2.83_noneautotype, 9+181-r4173-1).
bool IsLiteralMavenVersion(const std::shared_ptr<JavaCoordinates>& coordinates) {
  if (!coordinates || coordinates->Version.empty()) return false;
  static const RE2* literal = new RE2(R"([0-9A-Za-z.\-_+]+)");
  return RE2::FullMatch(coordinates->Version, *literal);
}

}  // namespace

bool ShouldLookForLatestVersion(const JavaDependency* dependency) {
  if (dependency == nullptr || !dependency->Coordinates) return false;
  const JavaCoordinates& c = *dependency->Coordinates;
  if (!ValidateStringContents(c.GroupId).empty()) return false;
  if (!ValidateStringContents(c.ArtifactId).empty()) return false;
  if (dependency->Type != kDependencyTypeExternal) return false;
  if (c.Version.empty()) return true;
  // Asked for every dependency a walk takes: a version of letters, digits, "." and "-" only
  // (nearly every one) is answered without the expression.
  const bool plain = std::all_of(c.Version.begin(), c.Version.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
           ch == '.' || ch == '-';
  });
  return !plain && RE2::PartialMatch(c.Version, ImproperVersionStringRe());
}

std::vector<std::string> ValidateCoordinates(const JavaDependency& dependency) {
  static const JavaCoordinates kNone;
  const JavaCoordinates& c = dependency.Coordinates ? *dependency.Coordinates : kNone;
  std::vector<std::string> errors;
  if (std::string problem = ValidateStringContents(c.GroupId); !problem.empty()) {
    errors.push_back("groupId: " + problem);
  }
  if (std::string problem = ValidateStringContents(c.ArtifactId); !problem.empty()) {
    errors.push_back("artifactId: " + problem);
  }
  if (dependency.Type == kDependencyTypeExternal) {
    if (std::string problem = ValidateStringContents(c.Version); !problem.empty()) {
      errors.push_back("version: " + problem);
    }
  }
  return errors;
}

namespace {

// The error list as "%v" prints it: "[" + texts separated by blanks + "]".
std::string FormatErrorList(const std::vector<std::string>& errors) {
  return BracketedList(errors);
}

}  // namespace

std::string FormatMetadata(const MetadataXml& metadata) {
  const VersioningXml& v = metadata.Versioning;
  std::vector<std::string> snapshot_versions;
  for (const SnapshotVersionXML& s : v.SnapshotVersions) {
    snapshot_versions.push_back(
        Sprintf("{%s %s %s %s}", s.Classifier, s.Extension, s.Value, s.Updated));
  }
  std::string versioning =
      Sprintf("{%s %s {%s %d %t} %s %s %s}", v.Latest, v.Release, v.Snapshot.Timestamp,
              v.Snapshot.BuildNumber, v.Snapshot.LocalCopy, BracketedList(v.Versions),
              v.LastUpdated, BracketedList(snapshot_versions));
  return Sprintf("{%s %s %s %s}", metadata.GroupId, metadata.ArtifactId, metadata.Version,
                 versioning);
}

// ---------------------------------------------------------------------------------------------
// DependencyCollector

DependencyCollector::DependencyCollector(std::shared_ptr<RepositoryAccess> downloader,
                                         std::shared_ptr<maven::ProjectBuilder> project_builder,
                                         ProjectDependencyProvider provider)
    : Downloader(std::move(downloader)),
      Builder(std::move(project_builder)),
      ModuleProvider(std::move(provider)),
      ResolvedShadedDeps(std::make_shared<std::set<std::string>>()) {}

Result<std::string> DependencyCollector::GetLatestVersion(const JavaDependency& dependency) {
  Result<MavenDownload> metadata =
      Downloader->DownloadArtifactMetadata(dependency.Coordinates.get());
  if (!metadata.ok()) {
    return Error::Wrap(metadata.error(),
                       "DependencyCollector.GetLatestVersion: Failed to lookup the latest version");
  }
  Result<std::string> content = ReadWholeFile(metadata->Path);
  if (!content.ok()) {
    return Error::Wrap(
        content.error(),
        Sprintf("DependencyCollector.GetLatestVersion: Failed to read the metadata file \"%s\"",
                metadata->Path));
  }
  Result<MetadataXml> parsed = ParseMetadataXml(*content);
  if (!parsed.ok()) {
    return Error::Wrap(
        parsed.error(),
        Sprintf("DependencyCollector.GetLatestVersion: Failed to parse the metadata file \"%s\"",
                metadata->Path));
  }
  std::string version;
  // A range is settled as Maven settles it: the highest version the metadata lists inside it.
  if (!FixedVersionsAsWritten) {
    if (auto range = MavenVersionRange::Parse(dependency.Coordinates->Version)) {
      version = range->SelectHighest(parsed->Versioning.Versions).value_or("");
    }
  }
  if (version.empty()) version = GetLatestAvailableVersion(*parsed);
  if (version.empty()) {
    return Errorf("DependencyCollector.GetLatestVersion: No last version found in Metadata: %s",
                  FormatMetadata(*parsed));
  }
  return version;
}

void DependencyCollector::LookForLatestVersion(JavaDependency& dependency, bool log) {
  if (!ShouldLookForLatestVersion(&dependency)) return;
  if (FixedVersionsAsWritten ? IsFixedGradleVersion(dependency.Coordinates)
                             : IsLiteralMavenVersion(dependency.Coordinates)) {
    return;
  }
  if (log) {
    logging::Debugf("Attempting to retrieve the latest version for %s",
                    DependencyCoordinatesText(dependency));
  }
  Result<std::string> version = GetLatestVersion(dependency);
  if (!version.ok()) {
    if (log) {
      logging::Debugf("Latest version couldn't be identified for %s: err: %s",
                      DependencyCoordinatesText(dependency), version.error().Text());
    }
    return;
  }
  if (log) {
    logging::Debugf("Latest version for %s identified as %s", DependencyCoordinatesText(dependency),
                    *version);
  }
  dependency.Coordinates->Version = *version;
}

Result<CollectResults> DependencyCollector::CollectDependencies(
    const JavaDependencyList& dependencies, const JavaDependencyList& managed_dependencies,
    const std::vector<JavaRepository>& repositories) {
  if (dependencies.empty()) return NewCollectResults();
  Walk walk{.RootRepositories = ShareRepositories(repositories),
            .Management = NewApplicator(managed_dependencies)};
  SeedQueue(dependencies, walk);
  walk.Hinting = Downloader->CanPrefetch();
  PrefetchPoms(dependencies, 0, nullptr, walk);
  while (!walk.Queue.Empty()) {
    // A graph without end (a repository that makes up ever new dependencies) fails the module,
    // not the run: its nodes and its edges are bounded far above any real project's.
    if (walk.Winners.size() >= MaxNodes) {
      return Errorf("CollectDependencies: the dependency graph has more than %d nodes", MaxNodes);
    }
    if (walk.Queued > MaxEdges) {
      return Errorf("CollectDependencies: the dependency graph has more than %d edges", MaxEdges);
    }
    PrefetchOnceHinting(walk);
    const DependencyCollectionContext context = walk.Queue.Dequeue();
    if (!PassesFilter(context)) continue;

    // Neither management nor a module reference changes group, artifact or type: the declared
    // record has the conflict key already, and a dependency that loses needs nothing more.
    std::string key = ConflictIdKey(context.Declared());
    NoteBelowParent(context, key, walk);
    if (auto found = walk.Winners.find(key); found != walk.Winners.end()) {
      const JavaDependencyPtr winner = found->second;
      if (walk.DirectKeys.count(key) == 0) WidenScope(context, winner, walk);
      MergeIntoWinner(context, *winner, walk);
      continue;
    }
    const JavaDependencyPtr dependency = TakeRecord(context, walk);
    if (context.Depth == 0) walk.DirectKeys.insert(key);
    walk.Winners.emplace(key, dependency);

    const DependencyFilterPtr child_filter =
        ChildFilterOf(context.Filter->ChildFilter(), *dependency);
    if (dependency->Type == kDependencyTypeProject) {
      FollowModule(context, dependency, child_filter, walk);
    } else if (dependency->Type == kDependencyTypeExternal) {
      FollowExternal(context, key, dependency, child_filter, walk);
    }
  }
  RenameReferences(walk);
  if (ResolvingShadedDeps.empty()) GiveShadedTheirBundlersScope(walk.Results);
  return std::move(walk.Results);
}

void DependencyCollector::GiveShadedTheirBundlersScope(CollectResults& results) {
  // Most walks collect nothing shaded: their identifiers are not worked out.
  if (std::none_of(results.CollectedDependencies.begin(), results.CollectedDependencies.end(),
                   [](const DependencyDownload& entry) {
                     return entry.Dependency && !entry.Dependency->ShadedBy.empty();
                   })) {
    return;
  }
  std::unordered_map<std::string, const JavaDependency*> by_uuid;
  for (const DependencyDownload& entry : results.CollectedDependencies) {
    if (entry.Dependency) by_uuid.emplace(entry.Dependency->Uuid(), entry.Dependency.get());
  }
  // The jar that bundles a shaded component, through the jars shaded into others, is the one
  // on the class paths: its scope and optional flag are the component's. All of them are worked
  // out before any changes (a component's identifier follows its scope).
  struct Change {
    JavaDependency* Shaded;
    std::string Before;
    std::string Scope;
    std::string Optional;
  };
  std::vector<Change> changes;
  for (const DependencyDownload& entry : results.CollectedDependencies) {
    JavaDependency* shaded = entry.Dependency.get();
    if (shaded == nullptr || shaded->ShadedBy.empty()) continue;
    const JavaDependency* bundler = nullptr;
    std::set<std::string> seen;
    for (std::string id = shaded->ShadedBy; seen.insert(id).second;) {
      auto found = by_uuid.find(id);
      if (found == by_uuid.end()) break;
      bundler = found->second;
      if (bundler->ShadedBy.empty()) break;
      id = bundler->ShadedBy;
    }
    if (bundler != nullptr &&
        (bundler->Scope != shaded->Scope || bundler->Optional != shaded->Optional)) {
      changes.push_back({shaded, shaded->Uuid(), bundler->Scope, bundler->Optional});
    }
  }
  std::unordered_map<std::string, std::string> renamed;
  for (Change& change : changes) {
    change.Shaded->Scope = std::move(change.Scope);
    change.Shaded->Optional = std::move(change.Optional);
    renamed.emplace(std::move(change.Before), change.Shaded->Uuid());
  }
  if (renamed.empty()) return;
  for (auto* list : {&results.CollectedDependencies, &results.UncollectedDependencies}) {
    for (DependencyDownload& entry : *list) {
      if (!entry.Dependency) continue;
      JavaDependency& d = *entry.Dependency;
      for (std::string& includer : d.IncludedBy) {
        if (auto found = renamed.find(includer); found != renamed.end()) includer = found->second;
      }
      if (auto found = renamed.find(d.ShadedBy); found != renamed.end()) {
        d.ShadedBy = found->second;
      }
    }
  }
}

std::string DependencyCollector::PathScope(const DependencyCollectionContext& context,
                                           const JavaDependency& record, const Walk& walk) {
  if (context.Depth == 0 || !context.Parent) return record.Scope;
  return ScopeBelow(context.Parent->Scope, record, walk);
}

std::string DependencyCollector::ScopeBelow(const std::string& parent_scope,
                                            const JavaDependency& record, const Walk& walk) {
  const JavaDependency* managing = walk.Management.ManagingEntry(record);
  if (managing != nullptr && !managing->Scope.empty()) return managing->Scope;
  return DeriveScope(parent_scope, record.Scope);
}

void DependencyCollector::NoteBelowParent(const DependencyCollectionContext& context,
                                          const std::string& key, Walk& walk) {
  // A direct parent keeps its declared scope, and nothing is wider than compile.
  if (context.Depth < 2 || !context.Parent) return;
  const std::string& parent_scope = context.Parent->Scope;
  if (parent_scope.empty() || parent_scope == kScopeSystem ||
      ScopeWidth(parent_scope) >= ScopeWidth(kScopeCompile)) {
    return;
  }
  walk.BelowWideners[context.Parent.get()].push_back(
      {key, context.Own ? ConstJavaDependencyPtr(context.Own) : context.Shared});
}

// Whether a dependency of this scope may still be widened: a scope that is not "compile" (the
// widest), "system" or empty (a Gradle declaration, which has none to widen).
static bool MayWiden(const std::string& scope) {
  return !scope.empty() && scope != kScopeSystem && scope != kScopeCompile;
}

void DependencyCollector::WidenScope(const DependencyCollectionContext& context,
                                     const JavaDependencyPtr& winner, Walk& walk) {
  // Most conflicts are lost to a winner that nothing widens: its path scope is not asked for.
  if (!MayWiden(winner->Scope)) return;
  std::vector<std::pair<std::string, JavaDependencyPtr>> pending{
      {PathScope(context, context.Declared(), walk), winner}};
  for (size_t next = 0; next < pending.size(); ++next) {
    const auto [scope, widened] = pending[next];
    // A winner without scope (a Gradle declaration) has no scope to widen.
    if (widened->Scope.empty() || widened->Scope == kScopeSystem ||
        ScopeWidth(scope) <= ScopeWidth(widened->Scope)) {
      continue;
    }
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Widen scope of %s to %s", widened->String(), scope);
    }
    walk.Renamed.emplace_back(widened->Uuid(), widened);
    widened->Scope = scope;
    auto below = walk.BelowWideners.find(widened.get());
    if (below == walk.BelowWideners.end()) continue;
    for (const Walk::Below& child : below->second) {
      auto found = walk.Winners.find(child.Key);
      if (found == walk.Winners.end() || walk.DirectKeys.count(child.Key) != 0) continue;
      pending.emplace_back(ScopeBelow(scope, *child.Declared, walk), found->second);
    }
  }
}

void DependencyCollector::RenameReferences(Walk& walk) {
  std::unordered_map<std::string, std::string> renamed;
  for (const auto& [before, record] : walk.Renamed) {
    std::string now = record->Uuid();
    if (now != before) renamed[before] = std::move(now);
  }
  if (renamed.empty()) return;
  for (auto* list : {&walk.Results.CollectedDependencies, &walk.Results.UncollectedDependencies}) {
    for (DependencyDownload& entry : *list) {
      JavaDependency& d = *entry.Dependency;
      for (std::string& includer : d.IncludedBy) {
        if (auto found = renamed.find(includer); found != renamed.end()) includer = found->second;
      }
      if (auto found = renamed.find(d.ShadedBy); found != renamed.end()) {
        d.ShadedBy = found->second;
      }
    }
  }
}

void DependencyCollector::SeedQueue(const JavaDependencyList& dependencies, Walk& walk) {
  const bool top_level = ResolvingShadedDeps.empty();
  for (const JavaDependencyPtr& declared : dependencies) {
    if (!declared) continue;
    // The walk changes its records (includers, versions, scopes): the caller's records, which
    // may be shared with other modules (built-in or cached ones), stay as they are.
    const JavaDependencyPtr dependency = CloneDependency(declared);
    if (top_level) dependency->IncludedBy.push_back(kIncludedByDirect);
    LookForLatestVersion(*dependency, true);
    std::vector<std::string> errors = ValidateCoordinates(*dependency);
    if (!errors.empty()) {
      logging::Warnf("Skip direct dependency %s: invalid coordinates: %s", dependency->String(),
                     FormatErrorList(errors));
      walk.Results.UncollectedDependencies.push_back({dependency, walk.RootRepositories});
      continue;
    }
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Queue Direct dependency: %s", dependency->String());
    }
    DependencyCollectionContext context;
    context.Own = dependency;
    context.Filter = NewUnionFilter(NewTransitiveDependencyFilter(),
                                    NewExclusionsFilter(dependency->Exclusions));
    context.Repositories = walk.RootRepositories;
    walk.Queue.Enqueue(std::move(context));
  }
}

bool DependencyCollector::PassesFilter(const DependencyCollectionContext& context) {
  // Most rejections are logged nowhere: their text is made only for the debug line.
  if (context.Filter->Accepts(context.Declared())) return true;
  if (logging::IsDebugEnabled()) {
    Status accepted = context.Filter->AcceptDependency(context.Declared());
    logging::Debugf("Filter dependency \"%s\", because %s", context.Declared().String(),
                    accepted.ok() ? std::string() : accepted.error().Text());
  }
  return false;
}

void DependencyCollector::MergeIntoWinner(const DependencyCollectionContext& context,
                                          JavaDependency& winner, const Walk& walk) {
  const JavaDependency& declared = context.Declared();
  if (logging::IsInfoEnabled()) {
    JavaDependencyPtr managed = walk.Management.ManagedCopy(context.Depth == 0, declared);
    if (managed) {
      logging::Infof("Manage dependency: <%s> -> <%s>", declared.String(), managed->String());
    }
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Skip dependency %s: conflict resolved to \"%s\"",
                      managed ? managed->String() : declared.String(), winner.String());
    }
  }
  if (!context.Own) {
    const std::string& includer = *context.Includer;
    for (const std::string& held : winner.IncludedBy) {
      if (held == includer) return;
    }
    winner.IncludedBy.push_back(includer);
    return;
  }
  // Both lists may be the same one (the same record reached twice): work on a copy.
  const size_t before = winner.IncludedBy.size();
  const std::vector<std::string> incoming = declared.IncludedBy;
  for (const std::string& includer : incoming) {
    bool known = false;
    for (size_t i = 0; i < before && !known; ++i) known = winner.IncludedBy[i] == includer;
    if (!known) winner.IncludedBy.push_back(includer);
  }
}

JavaDependencyPtr DependencyCollector::TakeRecord(const DependencyCollectionContext& context,
                                                  const Walk& walk) {
  JavaDependencyPtr own = context.Own;
  if (!own) {
    // A reference to another module of the tree makes a record of this walk's own at once.
    const JavaDependency& shared = *context.Shared;
    const JavaCoordinates* declaring =
        context.DeclaringModel ? &context.DeclaringModel->Coordinates : nullptr;
    std::shared_ptr<JavaProject> module =
        IdentifyProjectDependency(shared, declaring, ModuleProvider);
    if (module || shared.Type != kDependencyTypeExternal) {
      own = CloneDependency(context.Shared);
      own->Type = module ? kDependencyTypeProject : kDependencyTypeExternal;
      if (module) own->ProjectDependencyFilePath = module->GetProjectFile();
      own->IncludedBy.push_back(*context.Includer);
    }
  }
  const JavaDependency& declared = own ? *own : *context.Shared;
  JavaDependencyPtr taken;
  if (JavaDependencyPtr managed = walk.Management.ManagedCopy(context.Depth == 0, declared)) {
    if (logging::IsInfoEnabled()) {
      logging::Infof("Manage dependency: <%s> -> <%s>", declared.String(), managed->String());
    }
    managed->IncludedBy = declared.IncludedBy;
    if (!own) managed->IncludedBy.push_back(*context.Includer);
    taken = std::move(managed);
  } else if (own) {
    taken = std::move(own);
  } else {
    taken = CloneDependency(context.Shared);
    taken->IncludedBy.push_back(*context.Includer);
  }
  std::string scope = PathScope(context, *taken, walk);
  if (scope != taken->Scope) taken->Scope = std::move(scope);
  return taken;
}

void DependencyCollector::FollowModule(const DependencyCollectionContext& context,
                                       const JavaDependencyPtr& dependency,
                                       const DependencyFilterPtr& child_filter, Walk& walk) {
  static const RepositoryList kNoRepositories = ShareRepositories({});
  walk.Results.CollectedDependencies.push_back({dependency, kNoRepositories});
  std::shared_ptr<JavaProject> project = ModuleProvider ? ModuleProvider(*dependency) : nullptr;
  if (!project) {
    logging::Warnf("Skip project dependency %s: expected project to exist  \"%s\"",
                   dependency->String(), dependency->ProjectDependencyFilePath);
    return;
  }
  if (logging::IsDebugEnabled()) {
    logging::Debugf("Resolve dependency %s: project dependency \"%s\"", dependency->String(),
                    dependency->ProjectDependencyFilePath);
  }
  EnqueueChildren(project->GetDependencies(), context, dependency,
                  std::make_shared<const std::string>(dependency->Uuid()), nullptr, child_filter,
                  ExtendRepositories(context.Repositories, project->GetRepositories()), walk);
  PrefetchPoms(project->GetDependencies(), context.Depth + 1, child_filter, walk);
}

void DependencyCollector::FollowExternal(const DependencyCollectionContext& context,
                                         const std::string& key,
                                         const JavaDependencyPtr& dependency,
                                         const DependencyFilterPtr& child_filter, Walk& walk) {
  const RepositoryList& scope_repositories = context.Repositories;
  CollectResults& results = walk.Results;
  if (!dependency->SystemDependencyPath.empty()) {
    results.CollectedDependencies.push_back({dependency, scope_repositories});
    dependency->ResolvedPath = dependency->SystemDependencyPath;
    if (logging::IsInfoEnabled()) {
      logging::Infof("Resolved dependency %s: system dependency \"%s\"", dependency->String(),
                     dependency->SystemDependencyPath);
    }
    return;
  }

  LookForLatestVersion(*dependency, false);
  std::vector<std::string> errors = ValidateCoordinates(*dependency);
  if (!errors.empty()) {
    logging::Warnf("Skip dependency %s: invalid coordinates: %s", dependency->String(),
                   FormatErrorList(errors));
    results.UncollectedDependencies.push_back({dependency, scope_repositories});
    return;
  }
  Result<std::string> location = TransformDependencyToPrimaryArtifactPath(*dependency);
  if (!location.ok()) {
    results.UncollectedDependencies.push_back({dependency, scope_repositories});
    logging::Warnf(
        "Skip dependency %s: Failed to transform coordinates into primary artifact path. "
        "Reason: %s",
        dependency->String(), location.error().Text());
    return;
  }

  std::optional<ConstMavenProjectPtr> model = FollowRelocations(dependency);
  DependencyFilterPtr filter = child_filter;
  if (const std::string relocated_key = ConflictIdKey(*dependency); relocated_key != key) {
    // The relocated artifact may have been met already: that one stands for this one too.
    auto [slot, added] = walk.Winners.emplace(relocated_key, dependency);
    if (!added) {
      const JavaDependencyPtr winner = slot->second;
      walk.Winners[key] = winner;
      for (const std::string& includer : dependency->IncludedBy) {
        if (std::find(winner->IncludedBy.begin(), winner->IncludedBy.end(), includer) ==
            winner->IncludedBy.end()) {
          winner->IncludedBy.push_back(includer);
        }
      }
      return;
    }
    if (std::vector<ExclusionPtr> added = ManageRelocated(context, dependency, model, walk);
        !added.empty()) {
      filter = NewUnionFilter(child_filter,
                              std::make_shared<ExclusionDependencyFilter>(std::move(added), true));
    }
    location = TransformDependencyToPrimaryArtifactPath(*dependency);
    if (!location.ok()) {
      results.UncollectedDependencies.push_back({dependency, scope_repositories});
      return;
    }
  }
  dependency->ExpectedLocationInRep = *location;
  if (logging::IsDebugEnabled()) {
    logging::Debugf("Resolve dependency %s: external dependency", dependency->String());
  }
  results.CollectedDependencies.push_back({dependency, scope_repositories});
  if (!model) {
    PrefetchFile(context, *dependency, walk);
    return;
  }

  if (PackagingGivesExtension) AdoptPackagingExtension(*dependency, (*model)->Coordinates.Type);
  PrefetchFile(context, *dependency, walk);
  if (!(*model)->DependenciesWithShaded.empty()) {
    CollectShadedDependencies(dependency, **model, walk.RootRepositories, results);
  }
  EnqueueChildren((*model)->Dependencies, context, dependency,
                  std::make_shared<const std::string>(dependency->Uuid()), *model, filter,
                  ExtendRepositories(scope_repositories, (*model)->Repositories), walk);
  PrefetchPoms((*model)->Dependencies, context.Depth + 1, filter, walk);
}

void DependencyCollector::PrefetchPoms(const JavaDependencyList& queued, int depth,
                                       const DependencyFilterPtr& filter, Walk& walk) const {
  // The direct dependencies are hinted even before the run's first download (their POMs are
  // what the walk asks for first; a warm run finds them in its cache and asks nothing).
  if (!Downloader->CanPrefetch() && !(depth == 0 && Downloader->FetchesAhead())) return;
  for (const JavaDependencyPtr& child : queued) {
    if (child) PrefetchPom(*child, depth, filter.get(), walk);
  }
}

void DependencyCollector::PrefetchFile(const DependencyCollectionContext& context,
                                       const JavaDependency& dependency, const Walk& walk) const {
  // The download step asks the repositories of the dependency's path: only those of the walk's
  // own list are the downloader's.
  if (!PrefetchFiles || context.Repositories != walk.RootRepositories) return;
  if (Downloader->CanPrefetch()) Downloader->PrefetchMavenDependency(dependency);
}

void DependencyCollector::PrefetchOnceHinting(Walk& walk) const {
  if (walk.Hinting || !Downloader->CanPrefetch()) return;
  walk.Hinting = true;
  for (const DependencyCollectionContext& queued : walk.Queue.Items()) {
    PrefetchPom(queued.Declared(), queued.Depth, queued.Filter.get(), walk);
  }
}

void DependencyCollector::PrefetchPom(const JavaDependency& child, int depth,
                                      const DependencyFilter* filter, Walk& walk) const {
  if (!child.Coordinates || !child.SystemDependencyPath.empty()) return;
  // Only what the walk will follow is asked for: the filter the child is queued with (the
  // exclusions met on its path, and below the first level no test, provided or optional
  // dependency) is the one the walk asks when it takes the child.
  if (filter != nullptr && !filter->Accepts(child)) return;
  if (depth > 0 && (IsTestOrProvided(child.Scope) || child.Optional == "true")) return;
  std::string key = ConflictIdKey(child);
  if (walk.Winners.count(key) != 0 || !walk.Hinted.insert(std::move(key)).second) return;
  if (ModuleProvider && ModuleProvider(child)) return;
  const JavaDependency* managing = walk.Management.ManagingEntry(child);
  const bool managed_version = managing != nullptr && managing->Coordinates &&
                               !managing->Coordinates->Version.empty() &&
                               (depth > 0 || child.Coordinates->Version.empty());
  JavaCoordinates pom;
  pom.GroupId = child.Coordinates->GroupId;
  pom.ArtifactId = child.Coordinates->ArtifactId;
  pom.Version = managed_version ? managing->Coordinates->Version : child.Coordinates->Version;
  pom.Type = "pom";
  // Versions settled through the repositories' metadata are left to the walk.
  if (pom.Version.empty() || pom.Version.find_first_of("$[](),") != std::string::npos) return;
  if (depth == 0 && !Downloader->CanPrefetch()) {
    Downloader->PrefetchDirectDescriptor(pom);
  } else {
    Downloader->PrefetchArtifactDescriptor(pom);
  }
}

std::vector<DependencyCollector::ExclusionPtr> DependencyCollector::ManageRelocated(
    const DependencyCollectionContext& context, const JavaDependencyPtr& dependency,
    std::optional<ConstMavenProjectPtr>& model, const Walk& walk) {
  JavaDependencyPtr managed = walk.Management.ManagedCopy(context.Depth == 0, *dependency);
  if (!managed) return {};
  if (logging::IsInfoEnabled()) {
    logging::Infof("Manage dependency: <%s> -> <%s>", dependency->String(), managed->String());
  }
  std::vector<ExclusionPtr> added(managed->Exclusions.begin() + dependency->Exclusions.size(),
                                  managed->Exclusions.end());
  dependency->Exclusions = managed->Exclusions;
  // A direct dependency keeps its version and scope; a transitive one takes the managed ones.
  if (context.Depth == 0) return added;
  dependency->Scope = managed->Scope;
  if (managed->Coordinates->Version != dependency->Coordinates->Version) {
    JavaCoordinates coordinates = *dependency->Coordinates;
    coordinates.Version = managed->Coordinates->Version;
    dependency->Coordinates = std::make_shared<JavaCoordinates>(std::move(coordinates));
    model = FollowRelocations(dependency);
  }
  return added;
}

std::optional<ConstMavenProjectPtr> DependencyCollector::FollowRelocations(
    const JavaDependencyPtr& dependency) {
  // The memo stands for the lookups only where they log nothing (a POM found in the local cache
  // logs at debug level only).
  KnownPoms* known = logging::IsDebugEnabled() ? nullptr : Known;
  std::string known_key;
  if (known != nullptr) {
    const JavaCoordinates& c = *dependency->Coordinates;
    known_key.reserve(c.GroupId.size() + c.ArtifactId.size() + c.Version.size() + 2);
    known_key.append(c.GroupId).append(":").append(c.ArtifactId).append(":").append(c.Version);
    if (auto found = known->Models.find(known_key); found != known->Models.end()) {
      return found->second;
    }
  }
  const std::string original = dependency->String();
  std::set<std::string> seen{dependency->Coordinates->String()};
  for (bool first = true;; first = false) {
    Result<MavenDownload> pom = Downloader->DownloadArtifactDescriptor(*dependency->Coordinates);
    if (!pom.ok()) {
      logging::Warnf("Skip transitive dependencies of %s: error resolving pom. Reason: %s",
                     dependency->String(), pom.error().Text());
      return std::nullopt;
    }
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Build project model for %s: \"%s\"", dependency->Coordinates->String(),
                      pom->Path);
    }
    Result<ConstMavenProjectPtr> built = Builder->BuildProjectForDep(pom->Path, dependency);
    if (!built.ok()) {
      logging::Warnf("Skip transitive dependencies of %s: error parsing \"%s\". Reason: %s",
                     dependency->String(), pom->Path, built.error().Text());
      return std::nullopt;
    }
    const PomXmlRelocation& relocation = (*built)->Relocation;
    if (!relocation.Present) {
      if (known != nullptr && first && pom->Source == kMavenDownloadCached) {
        RememberKnownPom(*known, std::move(known_key), pom->Path, *built);
      }
      return *built;
    }
    JavaCoordinates target = *dependency->Coordinates;
    if (!relocation.GroupId.empty()) target.GroupId = relocation.GroupId;
    if (!relocation.ArtifactId.empty()) target.ArtifactId = relocation.ArtifactId;
    if (!relocation.Version.empty()) target.Version = relocation.Version;
    // A relocation naming the POM's own coordinates (often only a message) moves nothing.
    if (target.String() == dependency->Coordinates->String()) return *built;
    if (!seen.insert(target.String()).second) {
      logging::Warnf("Relocations of %s form a cycle at %s, stopping at %s", original,
                     target.String(), dependency->Coordinates->String());
      return *built;
    }
    logging::Infof("Relocate dependency %s to %s", dependency->String(), target.String());
    dependency->Coordinates = std::make_shared<JavaCoordinates>(std::move(target));
  }
}

void DependencyCollector::EnqueueChildren(
    const JavaDependencyList& children, const DependencyCollectionContext& parent,
    const JavaDependencyPtr& parent_record, const std::shared_ptr<const std::string>& includer,
    const std::shared_ptr<const MavenProject>& declaring_model, const DependencyFilterPtr& filter,
    const RepositoryList& repositories, Walk& walk) {
  for (const JavaDependencyPtr& child : children) {
    if (!child) continue;
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Queue transitive dependency: %s", child->String());
    }
    DependencyCollectionContext next;
    if (declaring_model) {
      next.Shared = child;
      next.Includer = includer;
      next.DeclaringModel = declaring_model;
    } else {
      next.Own = CloneDependency(child);
      next.Own->IncludedBy.push_back(*includer);
    }
    next.Filter = filter;
    next.Repositories = repositories;
    next.Depth = parent.Depth + 1;
    next.Parent = parent_record;
    walk.Queue.Enqueue(std::move(next));
    ++walk.Queued;
  }
}

void DependencyCollector::CollectShadedDependencies(const JavaDependencyPtr& dependency,
                                                    const MavenProject& project,
                                                    const RepositoryList& repositories,
                                                    CollectResults& results) {
  logging::Debugf(
      "Processed dependency %s has shaded transitive dependencies, resolving as separate "
      "dependency tree",
      dependency->String());
  const std::string key = DependencyCoordinatesText(*dependency) + ":" + dependency->Classifier;
  if (ResolvingShadedDeps.count(key) > 0) {
    logging::Debugf(
        "Found a shaded dependency cycle for dependency %s, refusing to continue shaded "
        "dependency resolution for transitives of dependency",
        dependency->String());
    return;
  }
  const std::string uuid = dependency->Uuid();
  if (ResolvedShadedDeps->count(uuid) > 0) return;

  DependencyCollector nested(Downloader, Builder, ModuleProvider);
  nested.PrefetchFiles = PrefetchFiles;
  nested.MaxNodes = MaxNodes;
  nested.MaxEdges = MaxEdges;
  nested.Known = Known;
  nested.ResolvingShadedDeps = ResolvingShadedDeps;
  nested.ResolvingShadedDeps.insert(key);
  nested.ResolvedShadedDeps = ResolvedShadedDeps;
  logging::Debugf("Collecting shaded dependencies for dependency %s", dependency->String());
  Result<CollectResults> shaded = nested.CollectDependencies(
      project.DependenciesWithShaded, project.DependencyManagementForShaded, *repositories);
  if (shaded.ok()) {
    logging::Debugf("Collected %d shaded dependencies for dependency %s",
                    shaded->CollectedDependencies.size(), dependency->String());
    // The model may come from the cache, built for the same jar reached in another way (another
    // scope, another module): what it marks as shaded by that jar is shaded by this one.
    std::set<std::string> marked;
    for (const JavaDependencyPtr& d : project.DependenciesWithShaded) {
      if (d && !d->ShadedBy.empty()) marked.insert(d->ShadedBy);
    }
    for (const DependencyDownload& entry : shaded->CollectedDependencies) {
      JavaDependency& d = *entry.Dependency;
      if (!d.ShadedBy.empty() && !IsTestOrProvided(d.Scope)) {
        if (marked.count(d.ShadedBy) != 0) d.ShadedBy = uuid;
        results.CollectedDependencies.push_back(entry);
      }
    }
    for (const DependencyDownload& entry : shaded->UncollectedDependencies) {
      results.UncollectedDependencies.push_back(entry);
    }
  }
  ResolvedShadedDeps->insert(uuid);
}

// ---------------------------------------------------------------------------------------------
// Modules of the inspected tree

std::map<std::string, std::shared_ptr<JavaProject>> CreateProjectCoordinateMap(
    const std::vector<MavenProjectPtr>& projects) {
  std::map<std::string, std::shared_ptr<JavaProject>> map;
  for (const MavenProjectPtr& project : projects) {
    if (!project) continue;
    if (HasConflictId(&project->Coordinates)) {
      std::string key = project->Coordinates.GroupId + ":" + project->Coordinates.ArtifactId;
      logging::Debugf("Adding project \"%s\" to available project dependencies (%s)",
                      project->PomFile, key);
      map[key + ":" + project->Coordinates.Version] = project;
    } else {
      logging::Debugf("Skipping unidentified project file \"%s\". ", project->PomFile);
    }
  }
  return map;
}

ProjectDependencyProvider NewCoordinatesDependencyProvider(
    const std::map<std::string, std::shared_ptr<JavaProject>>& table_of) {
  // Asked for every dependency met: a hash table answers. It is shared by the copies of the
  // provider, so that handing the provider of a tree to each of its modules' resolutions costs
  // nothing however many modules the tree holds.
  auto projects =
      std::make_shared<const std::unordered_map<std::string, std::shared_ptr<JavaProject>>>(
          table_of.begin(), table_of.end());
  // The keys are made in one string whose room is kept from one question to the next (a
  // provider serves one resolution, on one thread).
  auto key = std::make_shared<std::string>();
  return [projects = std::move(projects),
          key](const JavaDependency& dependency) -> std::shared_ptr<JavaProject> {
    if (!dependency.Coordinates || projects->empty()) return nullptr;
    // As Maven's reactor answers: the module of the group, artifact and version asked for, and
    // no other. A dependency on another version of an artifact the tree builds (a build of its
    // own inside the tree, an example that depends on a published release) comes from the
    // repositories.
    const JavaCoordinates& c = *dependency.Coordinates;
    key->clear();
    key->append(c.GroupId).append(":").append(c.ArtifactId).append(":").append(c.Version);
    auto found = projects->find(*key);
    return found == projects->end() ? nullptr : found->second;
  };
}

ProjectDependencyProvider NewProjectFileDependencyProvider(
    std::map<std::string, std::shared_ptr<JavaProject>> projects) {
  return [projects = std::move(projects)](
             const JavaDependency& dependency) -> std::shared_ptr<JavaProject> {
    if (dependency.ProjectDependencyFilePath.empty()) return nullptr;
    auto found = projects.find(dependency.ProjectDependencyFilePath);
    return found == projects.end() ? nullptr : found->second;
  };
}

namespace {

// The module the provider knows for the dependency, or nullptr (also for a module's reference to
// its own coordinates). Changes nothing.
std::shared_ptr<JavaProject> IdentifyProjectDependency(const JavaDependency& dependency,
                                                       const JavaCoordinates* project_coordinates,
                                                       const ProjectDependencyProvider& provider) {
  if (!HasConflictId(dependency.Coordinates.get())) return nullptr;
  if (HasConflictId(project_coordinates) &&
      EqualConflictId(*project_coordinates, *dependency.Coordinates)) {
    return nullptr;
  }
  if (!provider) return nullptr;
  return provider(dependency);
}

}  // namespace

bool LooselyIdentifyProjectDependency(JavaDependency& dependency,
                                      const JavaCoordinates* project_coordinates,
                                      const ProjectDependencyProvider& provider) {
  dependency.Type = kDependencyTypeExternal;
  std::shared_ptr<JavaProject> project =
      IdentifyProjectDependency(dependency, project_coordinates, provider);
  if (!project) return false;
  dependency.Type = kDependencyTypeProject;
  dependency.ProjectDependencyFilePath = project->GetProjectFile();
  return true;
}

void LooselyIdentifyProjectDependencies(const std::vector<MavenProjectPtr>& projects,
                                        const ProjectDependencyProvider& provider) {
  logging::Debug("Loosely identifying project dependencies");
  for (const MavenProjectPtr& project : projects) {
    if (!project) continue;
    for (const JavaDependencyPtr& dependency : project->Dependencies) {
      if (dependency)
        LooselyIdentifyProjectDependency(*dependency, &project->Coordinates, provider);
    }
    for (const JavaDependencyPtr& dependency : project->DependencyManagement) {
      if (dependency)
        LooselyIdentifyProjectDependency(*dependency, &project->Coordinates, provider);
    }
  }
}

}  // namespace tw::maven
