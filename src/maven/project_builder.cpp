#include "maven/project_builder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "maven/dep_mgmt.h"
#include "maven/project_builder_internal.h"
#include "maven/shading.h"
#include "util/format.h"
#include "util/limits.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/secrets.h"
#include "util/strings.h"
#include "util/xml_decoder.h"

namespace tw::maven {
namespace {

constexpr const char* kCentralId = "central";
constexpr const char* kShadePlugin = "maven-shade-plugin";

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// "map[a:1 b:2]": a property map with its names in ascending order; secret values as "***".
std::string MapText(const PropertyMap& properties) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [name, value] : properties) {
    if (!first) out += " ";
    first = false;
    out += name + ":" + ShownPropertyValue(name, value);
  }
  return out + "]";
}

bool HasRepositoryId(const std::vector<JavaRepository>& repositories, const std::string& id) {
  for (const JavaRepository& r : repositories) {
    if (r.Id == id) return true;
  }
  return false;
}

// The entry at `path` (following links), or the stat error in the usual form.
Result<struct stat> StatPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Errorf("stat %s: %s", path, ErrnoText(errno));
  return st;
}

JavaDependencyList ConvertAll(const std::vector<PomXmlDependency>& raw,
                              const PropertyMap& properties) {
  JavaDependencyList out;
  out.reserve(raw.size());
  for (const PomXmlDependency& d : raw) {
    out.push_back(ConvertPomXmlDependencyToJavaDependency(d, properties));
  }
  return out;
}

// Every field of a dependency record, each one preceded by its length: equal texts are equal
// records.
std::string RecordText(const JavaDependency& d) {
  std::string text;
  text.reserve(256);
  // The length as its bytes: a fixed width, so no separator is needed.
  auto add_size = [&text](size_t size) {
    text.append(reinterpret_cast<const char*>(&size), sizeof size);
  };
  auto add = [&text, &add_size](std::string_view field) {
    add_size(field.size());
    text += field;
  };
  add_size(d.IncludedBy.size());
  for (const std::string& includer : d.IncludedBy) add(includer);
  add(d.Coordinates ? "c" : "-");
  if (d.Coordinates) {
    add(d.Coordinates->GroupId);
    add(d.Coordinates->ArtifactId);
    add(d.Coordinates->Version);
    add(d.Coordinates->Type);
  }
  for (const std::string* field :
       {&d.Scope, &d.Type, &d.Classifier, &d.ProjectDependencyFilePath, &d.SystemDependencyPath,
        &d.ExpectedLocationInRep, &d.ResolvedPath, &d.Optional, &d.ShadedBy}) {
    add(*field);
  }
  add_size(d.Exclusions.size());
  for (const auto& e : d.Exclusions) {
    add(e ? "e" : "-");
    if (e) {
      add(e->GroupId);
      add(e->ArtifactId);
    }
  }
  return text;
}

// The ancestors a model has inherited from.
size_t AncestorCount(const PartialMavenProject& partial) {
  const auto& ancestors = partial.ParentPomInfo.Ancestors;
  return ancestors ? ancestors->Count : 0;
}

// One list of the ancestors' entries, converted with the model's properties: what merging each
// ancestor's list over the farther ones, farthest first, gives (a key met again is left out;
// the entries of a single list are taken as they are), in one pass over the chain.
JavaDependencyList InheritedDependencies(const PartialMavenProject& partial,
                                         std::vector<PomXmlDependency> InheritedLists::*list) {
  JavaDependencyList nearest;
  JavaDependencyList farther;
  for (const InheritedLists* level = partial.ParentPomInfo.Ancestors.get(); level != nullptr;
       level = level->Farther.get()) {
    const std::vector<PomXmlDependency>& raw = level->*list;
    if (raw.empty()) continue;
    JavaDependencyList& into = nearest.empty() ? nearest : farther;
    for (const PomXmlDependency& d : raw) {
      into.push_back(ConvertPomXmlDependencyToJavaDependency(d, partial.Properties));
    }
  }
  return Merge(nearest, farther);
}

}  // namespace

JavaRepository CentralRepository() {
  return JavaRepository{kCentralId, "Central Repository", "https://repo.maven.apache.org/maven2/"};
}

std::string MavenProject::Uuid() const {
  // In pieces: the text of a model with many managed dependencies is long.
  UniqueIdText text;
  text.Append(Coordinates.String());
  text.Append("\nmod:");
  for (size_t i = 0; i < Modules.size(); ++i) {
    if (i > 0) text.Append(",");
    text.Append(Modules[i]);
  }
  text.Append("\n");
  for (const JavaRepository& r : Repositories) {
    for (std::string_view piece :
         {std::string_view("repo:"), std::string_view(r.Id), std::string_view(" "),
          std::string_view(r.Name), std::string_view("\n")}) {
      text.Append(piece);
    }
  }
  for (const JavaDependencyList* list : {&Dependencies, &DependencyManagement}) {
    for (const JavaDependencyPtr& d : *list) {
      text.Append(d ? d->String() : JavaDependency{}.String());
      text.Append("\n");
    }
  }
  return text.Id();
}

// ---------------------------------------------------------------------------------------------
// Free helpers

ParentCoordinatesCheck CheckParentPomCoordinates(const JavaCoordinates& coordinates) {
  ParentCoordinatesCheck check;
  if (coordinates.GroupId.empty() && coordinates.ArtifactId.empty() &&
      coordinates.Version.empty()) {
    check.Absent = true;
    return check;
  }
  if (coordinates.GroupId.empty()) check.Errors.push_back("missing groupId");
  if (coordinates.ArtifactId.empty()) check.Errors.push_back("missing artifactId");
  if (coordinates.Version.empty()) check.Errors.push_back("missing version");
  return check;
}

Result<std::string> ToValidLocalParentPomPath(const std::string& path,
                                              const JavaCoordinates& expected,
                                              const JavaCoordinates* as_written) {
  if (path.empty()) return Error("toValidLocalParentPomPath: parentPomPath is empty");
  std::string candidate = path;
  TW_TRY(struct stat st, StatPath(candidate));
  if (S_ISDIR(st.st_mode)) {
    candidate = JoinPath(candidate, "pom.xml");
    TW_TRY(struct stat inner, StatPath(candidate));
    st = inner;
  }
  if (!S_ISREG(st.st_mode)) {
    return Errorf("toValidLocalParentPomPath: Artifact path is not a regular file: \"%s\"",
                  candidate);
  }
  TW_TRY_WRAP(
      std::string content, ReadWholeFile(candidate),
      Sprintf("toValidLocalParentPomPath: Couldn't read content of pom file \"%s\"", candidate));
  TW_TRY_WRAP(PomXmlCoordinates found, ParsePomCoordinates(content),
              Sprintf("toValidLocalParentPomPath: Couldn't parse pom file \"%s\"", candidate));
  auto same = [&found](const JavaCoordinates& declared) {
    return found.GroupId == declared.GroupId && found.ArtifactId == declared.ArtifactId &&
           found.Version == declared.Version;
  };
  if (same(expected) || (as_written != nullptr && same(*as_written))) return candidate;
  std::string record = Sprintf("&{%s %s %s %s %s %s}", found.ParentGroupId, found.ParentArtifactId,
                               found.ParentVersion, found.GroupId, found.ArtifactId, found.Version);
  return Errorf(
      "toValidLocalParentPomPath: Local parent pom \"%s\" doesn't match expected "
      "expectedCoordinates %s'",
      record, expected.String());
}

Result<std::string> RetrieveParentPomForProject(RepositoryAccess& access,
                                                const ParentPomInfo& parent) {
  Result<std::string> local =
      ToValidLocalParentPomPath(parent.ExpectedPath, parent.Coordinates, &parent.AsWritten);
  if (local.ok()) return local;
  logging::Debug("No local pom file. err: " + local.error().Text());
  if (!parent.ExpectedPath.empty()) {
    logging::Debugf("No local parent pom found at \"%s\", attempting download...",
                    parent.ExpectedPath);
  }
  TW_TRY(MavenDownload got, access.DownloadArtifactDescriptor(parent.Coordinates));
  return got.Path;
}

void PomProjectBuilder::RegisterLocalPoms(const std::vector<std::string>& pom_paths) {
  auto local = std::make_shared<std::map<std::string, std::string>>(*LocalPoms);
  std::vector<std::string> interpolated;
  for (const std::string& path : pom_paths) {
    Result<std::string> content = ReadWholeFile(path);
    if (!content.ok()) continue;
    Result<PomXmlCoordinates> c = ParsePomCoordinates(*content);
    if (!c.ok() || c->GroupId.empty() || c->ArtifactId.empty() || c->Version.empty()) continue;
    local->emplace(c->GroupId + ":" + c->ArtifactId + ":" + c->Version, path);
    if ((c->GroupId + c->ArtifactId + c->Version).find("${") != std::string::npos) {
      interpolated.push_back(path);
    }
  }
  LocalPoms = local;
  // Coordinates written with properties (a version ${revision} of the parent's properties) are
  // known by their interpolated form as well, as Maven's reactor knows them: the POM is built
  // (with its parents; imports are not needed for that) and is then found in the cache.
  for (const std::string& path : interpolated) {
    std::set<std::string> identified_parents;
    Result<const PartialMavenProject*> built = BuildCached(path, identified_parents, true);
    if (!built.ok()) continue;
    const JavaCoordinates& c = (*built)->Coordinates;
    if (c.GroupId.empty() || c.ArtifactId.empty() || c.Version.empty()) continue;
    local->emplace(c.GroupId + ":" + c.ArtifactId + ":" + c.Version, path);
  }
  LocalPoms = std::move(local);
}

std::string ReplaceKnownProperties(const std::string& text, const PropertyMap& properties) {
  if (properties.empty() || text.find("${") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      size_t close = text.find('}', i + 2);
      if (close != std::string::npos) {
        auto it = properties.find(text.substr(i + 2, close - i - 2));
        if (it != properties.end()) {
          out += it->second;
          i = close + 1;
          continue;
        }
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

JavaDependencyPtr ConvertPomXmlDependencyToJavaDependency(const PomXmlDependency& raw,
                                                          const PropertyMap& properties) {
  auto replace = [&](const std::string& s) { return ReplaceKnownProperties(s, properties); };
  // A field trimmed after its known properties are replaced; without a reference it is trimmed
  // as it stands, without a copy first.
  auto field = [&](const std::string& s) {
    if (s.find("${") == std::string::npos) return TrimUnicodeSpace(s);
    return TrimUnicodeSpace(replace(s));
  };
  auto dependency = std::make_shared<JavaDependency>();
  dependency->Coordinates = std::make_shared<JavaCoordinates>();
  dependency->Coordinates->GroupId = field(raw.GroupId);
  dependency->Coordinates->ArtifactId = field(raw.ArtifactId);
  dependency->Coordinates->Version = field(raw.Version);
  dependency->Coordinates->Type = field(raw.Type());
  dependency->Type = kDependencyTypeExternal;
  dependency->Classifier = field(raw.Classifier());
  dependency->SystemDependencyPath = field(raw.FilePath());

  // An absent scope stays empty until dependency management has had its say (a managed entry
  // without scope sets none); the completed model then defaults it to compile. A system
  // dependency keeps its scope, as Maven lists it.
  std::string scope = field(raw.Scope());
  if (scope.empty() || scope == kScopeTest || scope == kScopeRuntime || scope == kScopeProvided ||
      scope == kScopeSystem || scope == kScopeImport) {
    dependency->Scope = scope;
  } else {
    dependency->Scope = kScopeCompile;
  }
  std::string optional = LowerAscii(field(raw.Optional()));
  dependency->Optional = (optional == "true" || optional == "false") ? optional : "";

  for (const PomXmlDependencyExclusion& e : raw.Exclusions) {
    auto exclusion = std::make_shared<JavaDependencyExclusion>();
    exclusion->GroupId = replace(e.GroupId);
    exclusion->ArtifactId = replace(e.ArtifactId);
    dependency->Exclusions.push_back(std::move(exclusion));
  }
  return dependency;
}

// ---------------------------------------------------------------------------------------------
// The builder

PomProjectBuilder::PomProjectBuilder(const Environment& env, const SettingsInfo& settings,
                                     std::shared_ptr<net::Downloader> downloader, PomCache* cache,
                                     std::vector<std::string> blessed_urls, bool include_shaded)
    : Downloader(std::move(downloader)),
      Settings(settings),
      BlessedRepoUrls(std::move(blessed_urls)),
      PomCachePtr(cache),
      IncludeShadedDeps(include_shaded),
      PropertiesResolverProvider(NewResolverProvider(env, settings.JvmProperties)),
      env_(env),
      own_profiles_(NewProfileActivationContext(settings.JvmProperties, settings.ActiveProfiles,
                                                settings.InactiveProfiles)),
      dependency_profiles_(WithoutProfileIds(own_profiles_)) {
  if (PomCachePtr == nullptr) {
    owned_cache_ = std::make_unique<PomCache>();
    PomCachePtr = owned_cache_.get();
  }
}

std::shared_ptr<PomProjectBuilder> NewProjectBuilder(const Environment& env,
                                                     const SettingsInfo* settings,
                                                     std::shared_ptr<net::Downloader> downloader,
                                                     PomCache* cache,
                                                     std::vector<std::string> blessed_urls,
                                                     ShadedDependencies shaded) {
  SettingsInfo effective = settings != nullptr ? *settings : NewSettingsInfo();
  return std::make_shared<PomProjectBuilder>(env, effective, std::move(downloader), cache,
                                             std::move(blessed_urls),
                                             shaded == ShadedDependencies::kIncluded);
}

std::shared_ptr<RepositoryAccess> PomProjectBuilder::AccessFor(
    const std::vector<JavaRepository>& repositories) const {
  return NewRepositoryAccess(Downloader, repositories, Settings.Mirrors, Settings.Proxies,
                             Settings.LocalMavenCache, BlessedRepoUrls, Stats, Updates);
}

std::vector<JavaRepository> PomProjectBuilder::ApplyExternalRepositories(
    const PartialMavenProject& partial) const {
  std::vector<JavaRepository> repositories = partial.Repositories;
  if (!HasRepositoryId(repositories, kCentralId)) {
    logging::Debugf("Adding central repository to pom file %s", partial.Coordinates.String());
    repositories.insert(repositories.begin(), CentralRepository());
  }
  for (const JavaRepository& global : GlobalRepositories) {
    if (!HasRepositoryId(repositories, global.Id)) repositories.push_back(global);
  }
  return repositories;
}

const PartialMavenProject* PomProjectBuilder::FinalizeEffectiveModel(
    const std::string& pom_path, PartialMavenProject partial, const PartialMavenProject* parent) {
  if (parent != nullptr) {
    for (const JavaRepository& inherited : parent->Repositories) {
      if (!HasRepositoryId(partial.Repositories, inherited.Id)) {
        partial.Repositories.push_back(inherited);
      }
    }
    auto lists = std::make_shared<InheritedLists>();
    lists->Dependencies = parent->Dependencies;
    lists->DependencyManagement = parent->DependencyManagement;
    lists->Farther = parent->ParentPomInfo.Ancestors;
    lists->Count = AncestorCount(*parent) + 1;
    partial.ParentPomInfo.Ancestors = std::move(lists);
    partial.Plugins.insert(parent->Plugins.begin(), parent->Plugins.end());
    if (partial.Licenses.empty()) partial.Licenses = parent->Licenses;
  }
  partial.Repositories = ApplyExternalRepositories(partial);
  PartialMavenProject& entry = (*PomCachePtr)[pom_path];
  entry = std::move(partial);
  return &entry;
}

Result<PartialMavenProject> PomProjectBuilder::InternalBuildProject(
    const std::string& pom_path, std::set<std::string>& identified_parents) {
  TW_TRY(const PartialMavenProject* entry, BuildCached(pom_path, identified_parents, false));
  return entry->Clone();
}

// One POM of a parent chain between its first reading and its completion.
struct PomProjectBuilder::ChainLink {
  std::string Path;
  std::string Content;
  DecodedPom Decoded;
  PartialMavenProject First;
  // Whether the next link (after the last one: the cached entry the walk stopped at) is the
  // parent to merge in.
  bool HasParent = false;
};

Result<PomProjectBuilder::ChainLink> PomProjectBuilder::ReadChainLink(
    const std::string& pom_path, const ProfileActivationContext& profiles) {
  ChainLink link;
  link.Path = pom_path;
  TW_TRY_WRAP(link.Content, ReadWholeFile(pom_path),
              Sprintf("Couldn't read content of project file \"%s\"", pom_path));
  // The first reading knows nothing of a parent.
  PropertiesResolverProvider.BorrowParentProperties(nullptr);
  // Both readings start from the same decoded content.
  link.Decoded = DecodePom(pom_path, link.Content);
  TW_TRY(link.First,
         ParsePomFile(pom_path, link.Content, link.Decoded, PropertiesResolverProvider, profiles));
  link.First.Repositories = ApplyExternalRepositories(link.First);
  return link;
}

Result<const PartialMavenProject*> PomProjectBuilder::BuildCached(
    const std::string& pom_path, std::set<std::string>& identified_parents, bool project_own) {
  const ProfileActivationContext& profiles = project_own ? own_profiles_ : dependency_profiles_;
  auto chain_too_long = [&pom_path] {
    return Errorf("the parent chain of \"%s\" is longer than %d POMs", pom_path, kMaxParentDepth);
  };

  // The chain is walked upwards first (each POM read once, without its parent's properties)
  // until a POM without a usable parent or one in the cache, then completed downwards, each
  // POM with its completed parent. Neither step recurses, so no chain can exhaust the stack,
  // and each POM is read and completed once.
  std::vector<ChainLink> chain;
  const PartialMavenProject* farthest = nullptr;
  std::string path = pom_path;
  while (true) {
    logging::Debugf("Building project file \"%s\"", path);
    auto cached = PomCachePtr->find(path);
    if (cached != PomCachePtr->end()) {
      logging::Debugf("Retrieved project file \"%s\" from cache", path);
      if (chain.empty()) return &cached->second;
      if (chain.size() + 1 + AncestorCount(cached->second) > kMaxParentDepth) {
        return chain_too_long();
      }
      farthest = &cached->second;
      break;
    }
    Result<ChainLink> link = ReadChainLink(path, profiles);
    if (!link.ok()) {
      if (chain.empty()) return link.error();
      logging::Warnf("Failed to parse parent pom: \"%s\". Err: %s", path, link.error().Text());
      chain.back().HasParent = false;
      break;
    }
    chain.push_back(std::move(*link));
    ChainLink& current = chain.back();

    const JavaCoordinates& parent_coordinates = current.First.ParentPomInfo.Coordinates;
    const ParentCoordinatesCheck check = CheckParentPomCoordinates(parent_coordinates);
    if (!check.Errors.empty()) {
      logging::Warnf(
          "Failed to retrieve parent pom with incomplete coordinates %s: invalid "
          "coordinates: %s",
          parent_coordinates.String(), BracketedList(check.Errors));
    }
    if (!check.Valid()) {
      logging::Debugf("Treating file \"%s\" as direct super pom descendant.", current.Path);
      break;
    }
    const std::string parent_key = parent_coordinates.String();
    if (identified_parents.count(parent_key) != 0) {
      logging::Debugf("Cycle detected, treating file \"%s\" as direct super pom descendant.",
                      current.Path);
      break;
    }
    // The parent would be one POM too many: it is not even fetched.
    if (chain.size() >= kMaxParentDepth) return chain_too_long();
    identified_parents.insert(parent_key);

    std::shared_ptr<RepositoryAccess> access = AccessFor(current.First.Repositories);
    Result<std::string> parent_path =
        RetrieveParentPomForProject(*access, current.First.ParentPomInfo);
    if (!parent_path.ok()) {
      logging::Warnf("Error retrieving parent pom for file: \"%s\". Err: %s", current.Path,
                     parent_path.error().Text());
      break;
    }
    logging::Debugf("Building effective pom for parent pom \"%s\" ...", *parent_path);
    current.HasParent = true;
    path = std::move(parent_path).value();
  }

  // The parent of the link being completed: the cached entry the walk stopped at, then each
  // completed link in turn.
  const PartialMavenProject* parent = farthest;
  std::string parent_path = path;
  for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
    if (!link->HasParent) {
      parent = FinalizeEffectiveModel(link->Path, std::move(link->First), nullptr);
      parent_path = link->Path;
      continue;
    }
    logging::Debugf("Built effective pom for parent pom \"%s\".", parent_path);
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Using parent properties %s", MapText(parent->Properties));
    }
    // Second reading, with the parent's properties.
    PropertiesResolverProvider.BorrowParentProperties(&parent->Properties);
    Result<PartialMavenProject> second = ParsePomFile(link->Path, link->Content, link->Decoded,
                                                      PropertiesResolverProvider, profiles);
    PropertiesResolverProvider.BorrowParentProperties(nullptr);
    if (!second.ok()) {
      logging::Warnf("Failed to parse interpolated pom: \"%s\". Err: %s", link->Path,
                     second.error().Text());
      parent = FinalizeEffectiveModel(link->Path, std::move(link->First), parent);
    } else {
      parent = FinalizeEffectiveModel(link->Path, std::move(*second), parent);
    }
    parent_path = link->Path;
  }
  return parent;
}

JavaDependencyList PomProjectBuilder::EffectiveManagement(const PartialMavenProject& partial,
                                                          std::set<std::string>& importing) {
  const PropertyMap& properties = partial.Properties;
  JavaDependencyList inherited_managed =
      InheritedDependencies(partial, &InheritedLists::DependencyManagement);
  JavaDependencyList declared = ConvertAll(partial.DependencyManagement, properties);
  if (!inherited_managed.empty()) declared = Merge(declared, inherited_managed);
  inherited_managed = {};

  // Imports are taken out (the list is compacted where it is, not copied); what they bring joins
  // after the declared entries, the first import winning over later ones.
  JavaDependencyList managed = std::move(declared);
  JavaDependencyList imports;
  size_t kept = 0;
  for (size_t i = 0; i < managed.size(); ++i) {
    const JavaDependencyPtr& d = managed[i];
    if (d && d->Scope == kScopeImport && d->Coordinates && d->Coordinates->Type == "pom") {
      imports.push_back(std::move(managed[i]));
    } else {
      if (kept != i) managed[kept] = std::move(managed[i]);
      ++kept;
    }
  }
  managed.resize(kept);
  HintImports(imports, partial.Repositories);
  for (const JavaDependencyPtr& bom : imports) {
    JavaDependencyList imported =
        ImportedManagement(*bom->Coordinates, partial.Repositories, importing);
    if (!imported.empty()) managed = Merge(managed, CloneDependencies(imported));
  }
  return managed;
}

void PomProjectBuilder::HintImports(const JavaDependencyList& imports,
                                    const std::vector<JavaRepository>& repositories) {
  if (imports.empty() || !Downloader || !Downloader->CanPrefetch()) return;
  std::shared_ptr<RepositoryAccess> access;
  for (const JavaDependencyPtr& bom : imports) {
    const JavaCoordinates& c = *bom->Coordinates;
    if (c.GroupId.empty() || c.ArtifactId.empty() || c.Version.empty()) continue;
    if (LocalPoms->count(c.GroupId + ":" + c.ArtifactId + ":" + c.Version) != 0) continue;
    if (!access) access = AccessFor(repositories);
    access->PrefetchArtifactDescriptor(c);
  }
}

JavaDependencyList PomProjectBuilder::ImportedManagement(
    const JavaCoordinates& bom, const std::vector<JavaRepository>& repositories,
    std::set<std::string>& importing) {
  const ParentCoordinatesCheck check = CheckParentPomCoordinates(bom);
  if (!check.Valid()) {
    logging::Warnf("Skip import of dependency management %s: invalid coordinates: %s", bom.String(),
                   BracketedList(check.Errors));
    return {};
  }
  const std::string key = bom.GroupId + ":" + bom.ArtifactId + ":" + bom.Version;
  if (importing.count(key) != 0) {
    logging::Debugf("Import cycle detected at %s, skipping it", key);
    ++cut_imports_;
    return {};
  }
  // A BOM imported again (by another importer of the same model, or by the next module) is
  // neither fetched nor worked out again: imports that fan out would otherwise cost every path
  // through them.
  if (auto done = imported_.find(key); done != imported_.end()) return done->second;
  if (importing.size() >= kMaxImportDepth) {
    logging::Warnf(
        "Skip import of dependency management %s: the chain of imports is longer than "
        "%d BOMs",
        key, kMaxImportDepth);
    ++cut_imports_;
    return {};
  }
  std::string path;
  if (auto local = LocalPoms->find(key); local != LocalPoms->end()) {
    path = local->second;
  } else {
    JavaCoordinates pom = bom;
    pom.Type = "pom";
    std::shared_ptr<RepositoryAccess> access = AccessFor(repositories);
    Result<MavenDownload> got = access->DownloadArtifactDescriptor(pom);
    if (!got.ok()) {
      logging::Warnf("Failed to import dependency management %s: %s", key, got.error().Text());
      return {};
    }
    path = got->Path;
  }
  std::set<std::string> identified_parents;
  Result<const PartialMavenProject*> built = BuildCached(path, identified_parents, false);
  if (!built.ok()) {
    logging::Warnf("Failed to import dependency management %s: %s", key, built.error().Text());
    return {};
  }
  importing.insert(key);
  const size_t cut_before = cut_imports_;
  JavaDependencyList managed = EffectiveManagement(**built, importing);
  importing.erase(key);
  // What a cut cycle or chain left out depends on the chain it was met in: only a complete
  // answer is kept.
  if (cut_imports_ == cut_before) imported_.emplace(key, managed);
  return managed;
}

MavenProjectPtr PomProjectBuilder::ToCompleteMavenProject(const std::string& pom_path,
                                                          const PartialMavenProject& partial) {
  std::set<std::string> importing;
  return ToCompleteMavenProject(pom_path, partial, importing);
}

MavenProjectPtr PomProjectBuilder::ToCompleteMavenProject(const std::string& pom_path,
                                                          const PartialMavenProject& partial,
                                                          std::set<std::string>& importing) {
  const PropertyMap& properties = partial.Properties;

  JavaDependencyList inherited = InheritedDependencies(partial, &InheritedLists::Dependencies);
  JavaDependencyList own = ConvertAll(partial.Dependencies, properties);

  auto project = std::make_shared<MavenProject>();
  project->PomFile = pom_path;
  project->Coordinates = partial.Coordinates;
  project->Repositories = partial.Repositories;
  project->DependenciesWithShaded = partial.DependenciesWithShaded;
  project->DependencyManagementForShaded = partial.DependencyManagementForShaded;
  project->Modules = partial.Modules;
  project->Relocation = partial.Relocation;
  project->DependencyManagement = EffectiveManagement(partial, importing);

  JavaDependencyList dependencies = Merge(own, inherited);
  project->Dependencies.reserve(dependencies.size());
  if (dependencies.empty()) return project;
  // Made only when there is something to manage: its table is a tenth of the managed records.
  DependencyManagementApplicator applicator = NewApplicator(project->DependencyManagement);
  for (const JavaDependencyPtr& dependency : dependencies) {
    JavaDependencyPtr managed = applicator.ApplyToDeclared(dependency);
    // Every record here is this model's own (converted above, or a managed copy).
    if (managed && managed->Scope.empty()) managed->Scope = kScopeCompile;
    project->Dependencies.push_back(std::move(managed));
  }
  return project;
}

Result<const PartialMavenProject*> PomProjectBuilder::BuildPartialOrWrap(
    const std::string& pom_path, bool project_own) {
  std::set<std::string> identified_parents;
  Result<const PartialMavenProject*> partial =
      BuildCached(pom_path, identified_parents, project_own);
  if (!partial.ok()) {
    return WrapErrorf(partial.error(),
                      "BuildProject: failed to build project for pom file '%s': %w", pom_path,
                      partial.error());
  }
  return partial;
}

Result<MavenProjectPtr> PomProjectBuilder::BuildProject(const std::string& pom_path) {
  TW_TRY(const PartialMavenProject* partial, BuildPartialOrWrap(pom_path, true));
  return ToCompleteMavenProject(pom_path, *partial);
}

ConstMavenProjectPtr PomProjectBuilder::SharedModel(const std::string& pom_path,
                                                    const PartialMavenProject& entry) {
  if (!entry.Completed.Model) {
    MavenProjectPtr completed = ToCompleteMavenProject(pom_path, entry);
    // POMs with the same parent mostly have equal managed records: one record serves them all.
    for (JavaDependencyPtr& managed : completed->DependencyManagement) {
      if (!managed) continue;
      auto [slot, inserted] = managed_records_.try_emplace(RecordText(*managed), managed);
      if (!inserted) managed = slot->second;
    }
    entry.Completed.Model = std::move(completed);
  }
  const ConstMavenProjectPtr& model = entry.Completed.Model;
  if (model->DependenciesWithShaded.empty() && model->DependencyManagementForShaded.empty()) {
    return model;
  }
  // A shaded tree's records are changed by its collection: those are the caller's own.
  auto copy = std::make_shared<MavenProject>(*model);
  copy->DependenciesWithShaded = CloneDependencies(model->DependenciesWithShaded);
  copy->DependencyManagementForShaded = CloneDependencies(model->DependencyManagementForShaded);
  return copy;
}

Result<ConstMavenProjectPtr> PomProjectBuilder::BuildProjectForDep(
    const std::string& pom_path, const JavaDependencyPtr& dependency) {
  // A dependency's POM is met once per module that reaches it: the cache entry keeps its
  // completed model, and every caller gets that model, read only.
  auto shades = [&](const PartialMavenProject& partial) {
    return IncludeShadedDeps && partial.Plugins.count(kShadePlugin) != 0 && dependency != nullptr;
  };
  auto cached = PomCachePtr->find(pom_path);
  if (cached != PomCachePtr->end() && !shades(cached->second)) {
    logging::Debugf("Building project file \"%s\"", pom_path);
    logging::Debugf("Retrieved project file \"%s\" from cache", pom_path);
    return SharedModel(pom_path, cached->second);
  }
  TW_TRY(const PartialMavenProject* partial, BuildPartialOrWrap(pom_path, false));
  if (!shades(*partial)) return SharedModel(pom_path, *partial);

  // The shading step replaces the cache entry with one that carries the shaded lists; from that
  // entry on, its result for the same dependency is the same every time, so it is kept there
  // and a jar shaded into many modules' graphs is opened and rebuilt twice, not once per module.
  const std::string key = dependency->String() + "\n" + dependency->ExpectedLocationInRep + "\n" +
                          dependency->ResolvedPath + "\n" + dependency->SystemDependencyPath;
  const CompletedModelMemo& memo = partial->Completed;
  if (auto kept = memo.ShadedModels.find(key); kept != memo.ShadedModels.end()) {
    logging::Debugf("Retrieved the shaded model of %s from cache", dependency->String());
    dependency->ResolvedPath = kept->second.ResolvedPath;
    dependency->ExpectedLocationInRep = kept->second.ExpectedLocationInRep;
    // The shaded tree's records are changed by its collection: those are the caller's own.
    auto copy = std::make_shared<MavenProject>(*kept->second.Model);
    copy->DependenciesWithShaded = CloneDependencies(kept->second.Model->DependenciesWithShaded);
    copy->DependencyManagementForShaded =
        CloneDependencies(kept->second.Model->DependencyManagementForShaded);
    return ConstMavenProjectPtr(std::move(copy));
  }
  const bool from_shading = memo.FromShading;
  // The models kept for the other dependencies of this jar (another scope, say) stay valid: the
  // replaced entry came from the shading step as the new one does. Without them a jar reached
  // under two scopes alternately would be opened and rebuilt for every module.
  std::map<std::string, CompletedModelMemo::Shaded> kept_before;
  if (from_shading) kept_before = memo.ShadedModels;
  // The shading step replaces the cache entry: it works on a copy.
  MavenProjectPtr shaded = BuildShadedProject(*this, pom_path, dependency, partial->Clone());
  auto entry = PomCachePtr->find(pom_path);
  if (entry != PomCachePtr->end() && !dependency->ResolvedPath.empty()) {
    CompletedModelMemo& now = entry->second.Completed;
    if (from_shading) {
      for (auto& [text, model] : kept_before) now.ShadedModels.emplace(text, std::move(model));
      auto kept = std::make_shared<MavenProject>(*shaded);
      kept->DependenciesWithShaded = CloneDependencies(shaded->DependenciesWithShaded);
      kept->DependencyManagementForShaded =
          CloneDependencies(shaded->DependencyManagementForShaded);
      now.ShadedModels[key] = {std::move(kept), dependency->ResolvedPath,
                               dependency->ExpectedLocationInRep};
    }
    now.FromShading = true;
  }
  return ConstMavenProjectPtr(std::move(shaded));
}

}  // namespace tw::maven
