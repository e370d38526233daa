#include "maven/collector.h"

#include <fstream>
#include <sstream>

#include "maven/dep_mgmt.h"
#include "maven/pom_parser.h"
#include "re2/re2.h"
#include "util/format.h"
#include "util/logging.h"

namespace tw::maven::resolver {
namespace {

const char kIncludedByDirect[] = "DIRECT";

const RE2& propertiesRegexp() {
  static const RE2* re = new RE2(R"(\$\{(.*?)\})");
  return *re;
}

// Any character other than an ASCII letter, a digit, "-" or ".".
const RE2& improperVersionStringRe() {
  static const RE2* re = new RE2(R"([^0-9A-Za-z.\-])");
  return *re;
}

// Built when the program starts, so that a broken expression shows at once.
[[maybe_unused]] const bool kExpressionsReady =
    propertiesRegexp().ok() && improperVersionStringRe().ok();

bool isTestOrProvided(const std::string& scope) {
  return scope == kScopeTest || scope == kScopeProvided;
}

// Appends the repositories of `more` whose Id is not yet among `base`.
std::vector<JavaRepository> extendRepositories(const std::vector<JavaRepository>& base,
                                               const std::vector<JavaRepository>& more) {
  std::vector<JavaRepository> result = base;
  std::set<std::string> ids;
  for (const JavaRepository& r : base) ids.insert(r.Id);
  for (const JavaRepository& r : more) {
    if (ids.insert(r.Id).second) result.push_back(r);
  }
  return result;
}

// The filter that applies a dependency's exclusions to its children and everything below them.
// It is active from the children's level on: a dependency declared with an exclusion in some
// POM loses the excluded artifacts from its whole subtree, as in a Maven build. (Attached
// inactive, it would only reach the grandchildren, and the children that the POM excludes would
// be reported.)
DependencyFilterPtr exclusionsOf(const JavaDependency& dependency) {
  return std::make_shared<exclusionDependencyFilter>(dependency.Exclusions, true);
}

std::string coordinatesText(const JavaDependency& dependency) {
  static const JavaCoordinates kNone;
  return (dependency.Coordinates ? *dependency.Coordinates : kNone).String();
}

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

DependencyFilterPtr transitiveDependencyFilter::ChildFilter() const {
  if (transitive) return shared_from_this();
  return std::make_shared<transitiveDependencyFilter>(true);
}

std::pair<bool, std::string> exclusionDependencyFilter::AcceptDependency(
    const JavaDependency& dependency) const {
  if (!transitive) return {true, ""};
  static const JavaCoordinates kNone;
  const JavaCoordinates& c = dependency.Coordinates ? *dependency.Coordinates : kNone;
  for (const auto& exclusion : exclusions) {
    if (!exclusion) continue;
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
  return std::make_shared<exclusionDependencyFilter>(exclusions, true);
}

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

DependencyFilterPtr unionDependencyFilter::ChildFilter() const {
  return std::make_shared<unionDependencyFilter>(filterA ? filterA->ChildFilter() : nullptr,
                                                 filterB ? filterB->ChildFilter() : nullptr);
}

DependencyFilterPtr NewTransitiveDependencyFilter() {
  return std::make_shared<transitiveDependencyFilter>(false);
}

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
  ArtifactType type = LookupArtifactType(c.Type);
  return Sprintf("%s:%s:%s:%s", c.GroupId, c.ArtifactId, type.Classifier, type.Extension);
}

std::string validateStringContents(const std::string& text) {
  if (text.empty()) return "missing";
  if (RE2::PartialMatch(text, propertiesRegexp())) return "contains property reference";
  return "";
}

bool shouldLookForLatestVersion(const JavaDependency* dependency) {
  if (dependency == nullptr || !dependency->Coordinates) return false;
  const JavaCoordinates& c = *dependency->Coordinates;
  if (!validateStringContents(c.GroupId).empty()) return false;
  if (!validateStringContents(c.ArtifactId).empty()) return false;
  if (dependency->Type != kDependencyTypeExternal) return false;
  if (c.Version.empty()) return true;
  return RE2::PartialMatch(c.Version, improperVersionStringRe());
}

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

NewArtifactResolverFn NewArtifactResolver =
    [](std::shared_ptr<MavenDownloader> downloader, std::shared_ptr<maven::ProjectBuilder> builder,
       ProjectDependencyProvider provider) -> std::shared_ptr<Resolver> {
  return std::make_shared<ArtifactResolver>(std::move(downloader), std::move(builder),
                                            std::move(provider));
};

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
  if (version.empty()) {
    return Errorf("ArtifactResolver.GetLatestVersion: No last version found in Metadata: %s",
                  FormatMetadata(*parsed));
  }
  return version;
}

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
  dependency.Coordinates->Version = *version;
}

Result<CollectResults> ArtifactResolver::CollectDependencies(
    const JavaDependencyList& dependencies, const JavaDependencyList& managed_dependencies,
    const std::vector<JavaRepository>& repositories) {
  CollectResults results = NewCollectResults();
  if (dependencies.empty()) return results;

  std::map<std::string, JavaDependencyPtr> winners;
  Queue queue = NewQueue();
  const bool top_level = resolvingShadedDeps.empty();

  for (const JavaDependencyPtr& dependency : dependencies) {
    if (!dependency) continue;
    if (top_level) dependency->IncludedBy.push_back(kIncludedByDirect);
    lookForLatestVersion(*dependency, true);
    std::vector<std::string> errors = validateCoordinates(*dependency);
    if (!errors.empty()) {
      logging::Warnf("Skip direct dependency %s: invalid coordinates: %s", dependency->String(),
                     FormatErrorList(errors));
      results.UncollectedDependencies.push_back({dependency, repositories});
      continue;
    }
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Queue Direct dependency: %s", dependency->String());
    }
    queue.Enqueue({dependency,
                   NewUnionFilter(NewTransitiveDependencyFilter(),
                                  NewExclusionsFilter(dependency->Exclusions)),
                   repositories, 0});
  }

  depMgmtApplicator management = NewApplicator(managed_dependencies);

  while (!queue.Empty()) {
    dependencyCollectionContext context = queue.Dequeue();
    const JavaDependencyPtr& declared = context.dependency;

    auto [accepted, reason] = context.dependencyFilter->AcceptDependency(*declared);
    if (!accepted) {
      if (logging::IsDebugEnabled()) {
        logging::Debugf("Filter dependency \"%s\", because %s", declared->String(), reason);
      }
      continue;
    }

    JavaDependencyPtr dependency = management.ApplyDepMgmt(context.depth == 0, declared);
    if (dependency != declared) {
      if (logging::IsInfoEnabled()) {
        logging::Infof("Manage dependency: <%s> -> <%s>", declared->String(),
                       dependency->String());
      }
      dependency->IncludedBy = declared->IncludedBy;
    }

    std::string key = conflictIdKey(*dependency);
    if (auto found = winners.find(key); found != winners.end()) {
      JavaDependency& winner = *found->second;
      // Both lists may be the same one (the same record reached twice): work on copies.
      const std::set<std::string> held(winner.IncludedBy.begin(), winner.IncludedBy.end());
      const std::vector<std::string> incoming = dependency->IncludedBy;
      for (const std::string& includer : incoming) {
        if (held.count(includer) == 0) winner.IncludedBy.push_back(includer);
      }
      if (logging::IsDebugEnabled()) {
        logging::Debugf("Skip dependency %s: conflict resolved to \"%s\"", dependency->String(),
                        winner.String());
      }
      continue;
    }
    winners[key] = dependency;

    const std::vector<JavaRepository>& scope_repositories = context.repositories;
    DependencyFilterPtr child_filter = context.dependencyFilter->ChildFilter();

    if (dependency->Type == kDependencyTypeProject) {
      results.CollectedDependencies.push_back({dependency, {}});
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
      std::vector<JavaRepository> child_repositories =
          extendRepositories(scope_repositories, project->GetRepositories());
      const std::string uuid = dependency->Uuid();
      for (const JavaDependencyPtr& child : project->GetDependencies()) {
        if (!child) continue;
        if (logging::IsDebugEnabled()) {
        logging::Debugf("Queue transitive dependency: %s", child->String());
      }
        child->IncludedBy.push_back(uuid);
        queue.Enqueue({child, NewUnionFilter(child_filter, exclusionsOf(*dependency)),
                       child_repositories, context.depth + 1});
      }
      continue;
    }

    if (dependency->Type != kDependencyTypeExternal) continue;

    if (!dependency->SystemDependencyPath.empty()) {
      results.CollectedDependencies.push_back({dependency, scope_repositories});
      dependency->ResolvedPath = dependency->SystemDependencyPath;
      if (logging::IsInfoEnabled()) {
        logging::Infof("Resolved dependency %s: system dependency \"%s\"", dependency->String(),
                       dependency->SystemDependencyPath);
      }
      continue;
    }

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
    Result<MavenProjectPtr> built = ProjectBuilder->BuildProjectForDep(pom.Path, dependency);
    if (!built.ok()) {
      logging::Warnf("Skip transitive dependencies of %s: error parsing \"%s\". Reason: %s",
                     dependency->String(), pom.Path, built.error().Text());
      continue;
    }
    const MavenProject& model = **built;

    if (!model.DependenciesWithShaded.empty()) {
      collectShadedDependencies(dependency, model, repositories, results);
    }

    std::vector<JavaRepository> child_repositories =
        extendRepositories(scope_repositories, model.Repositories);
    const std::string uuid = dependency->Uuid();
    for (const JavaDependencyPtr& child : model.Dependencies) {
      if (!child) continue;
      if (logging::IsDebugEnabled()) {
        logging::Debugf("Queue transitive dependency: %s", child->String());
      }
      looselyIdentifyProjectDependency(*child, &model.Coordinates, ProjectDependencyProvider);
      child->IncludedBy.push_back(uuid);
      queue.Enqueue({child, NewUnionFilter(child_filter, exclusionsOf(*dependency)),
                     child_repositories, context.depth + 1});
    }
  }
  return results;
}

void ArtifactResolver::collectShadedDependencies(const JavaDependencyPtr& dependency,
                                                 const MavenProject& project,
                                                 const std::vector<JavaRepository>& repositories,
                                                 CollectResults& results) {
  logging::Debugf(
      "Processed dependency %s has shaded transitive dependencies, resolving as separate "
      "dependency tree",
      dependency->String());
  const std::string key = coordinatesText(*dependency) + ":" + dependency->Classifier;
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
  nested.resolvingShadedDeps = resolvingShadedDeps;
  nested.resolvingShadedDeps.insert(key);
  nested.resolvedShadedDeps = resolvedShadedDeps;
  logging::Debugf("Collecting shaded dependencies for dependency %s", dependency->String());
  Result<CollectResults> shaded = nested.CollectDependencies(
      project.DependenciesWithShaded, project.DependencyManagementForShaded, repositories);
  if (shaded.ok()) {
    logging::Debugf("Collected %d shaded dependencies for dependency %s",
                    shaded->CollectedDependencies.size(), dependency->String());
    for (const DependencyDownload& entry : shaded->CollectedDependencies) {
      const JavaDependency& d = *entry.Dependency;
      if (!d.ShadedBy.empty() && !isTestOrProvided(d.Scope)) {
        results.CollectedDependencies.push_back(entry);
      }
    }
    for (const DependencyDownload& entry : shaded->UncollectedDependencies) {
      results.UncollectedDependencies.push_back(entry);
    }
  }
  resolvedShadedDeps->insert(uuid);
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
      map[key] = project;
    } else {
      logging::Debugf("Skipping unidentified project file \"%s\". ", project->PomFile);
    }
  }
  return map;
}

ProjectDependencyProvider NewCoordinatesDependencyProvider(
    std::map<std::string, std::shared_ptr<JavaProject>> projects) {
  return [projects = std::move(projects)](
             const JavaDependency& dependency) -> std::shared_ptr<JavaProject> {
    if (!dependency.Coordinates) return nullptr;
    auto found = projects.find(dependency.Coordinates->ConflictId());
    return found == projects.end() ? nullptr : found->second;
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

bool looselyIdentifyProjectDependency(JavaDependency& dependency,
                                      const JavaCoordinates* project_coordinates,
                                      const ProjectDependencyProvider& provider) {
  dependency.Type = kDependencyTypeExternal;
  if (!HasConflictId(dependency.Coordinates.get())) return false;
  if (HasConflictId(project_coordinates) &&
      EqualConflictId(*project_coordinates, *dependency.Coordinates)) {
    return false;
  }
  if (!provider) return false;
  std::shared_ptr<JavaProject> project = provider(dependency);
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
      if (dependency) looselyIdentifyProjectDependency(*dependency, &project->Coordinates, provider);
    }
    for (const JavaDependencyPtr& dependency : project->DependencyManagement) {
      if (dependency) looselyIdentifyProjectDependency(*dependency, &project->Coordinates, provider);
    }
  }
}

}  // namespace tw::maven::resolver
