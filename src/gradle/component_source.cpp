#include "gradle/component_source.h"

#include <set>

#include "gradle/file_text.h"
#include "maven/pom_parser.h"
#include "util/logging.h"
#include "util/paths.h"

namespace tw::gradle {
namespace {

std::string Gav(const std::string& group, const std::string& name, const std::string& version) {
  return group + ":" + name + ":" + version;
}

maven::JavaCoordinates PomCoordinates(const std::string& group, const std::string& name,
                                      const std::string& version) {
  return maven::JavaCoordinates{group, name, version, "pom"};
}

// The repository layout directory of group:name:version ("g/r/o/u/p/name/version/").
std::string LayoutDirectory(const std::string& group, const std::string& name,
                            const std::string& version) {
  Result<std::string> pom =
      maven::TransformCoordinatesToPomPath(PomCoordinates(group, name, version));
  if (!pom.ok()) return "";
  const size_t slash = pom->rfind('/');
  return slash == std::string::npos ? "" : pom->substr(0, slash + 1);
}

ModuleExclusion ExclusionOf(const std::string& group, const std::string& module) {
  return ModuleExclusion{group == "*" ? "" : group, module == "*" ? "" : module};
}

std::vector<ComponentConstraint> ConstraintsOf(
    const std::vector<ModuleMetadataDependency>& entries) {
  std::vector<ComponentConstraint> out;
  for (const ModuleMetadataDependency& c : entries) {
    out.push_back(ComponentConstraint{c.Group, c.Module, c.Version});
  }
  return out;
}

// "a/b/../c" -> "a/c" for a layout path.
std::string CleanLayoutPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

}  // namespace

std::shared_ptr<ComponentMetadata> RepositoryComponentSource::FromModuleFile(
    const std::string& group, const std::string& name, const std::string& version,
    const std::string& pom_path, bool platform) {
  const std::string dir = LayoutDirectory(group, name, version);
  maven::JavaDependency scratch;
  scratch.Coordinates = std::make_shared<maven::JavaCoordinates>(
      maven::JavaCoordinates{group, name, version, "module"});
  scratch.Type = maven::kDependencyTypeExternal;
  scratch.ExpectedLocationInRep =
      dir + maven::EscapeLayoutSegment(name + "-" + version + ".module");
  const std::string gav = Gav(group, name, version);
  Result<maven::MavenDownload> file = access_->DownloadMavenDependency(scratch);
  if (!file.ok()) {
    logging::Debugf(
        "The POM of %s names Gradle Module Metadata, but the .module file couldn't be "
        "had; the POM \"%s\" is read instead: %s",
        gav, pom_path, file.error().Text());
    return nullptr;
  }
  Result<std::string> text = ReadFileText(file->Path);
  Result<ModuleMetadata> metadata =
      text.ok() ? ParseModuleMetadata(*text) : Result<ModuleMetadata>(text.error());
  if (!metadata.ok()) {
    logging::Debugf("The .module file of %s couldn't be read; the POM \"%s\" is read instead: %s",
                    gav, pom_path, metadata.error().Text());
    return nullptr;
  }
  VariantRequest runtime = request_;
  runtime.Usage = "java-runtime";
  runtime.Platform = platform;
  const ModuleMetadataVariant* chosen = SelectVariant(*metadata, runtime);
  if (chosen == nullptr && platform) {
    runtime.Platform = false;
    chosen = SelectVariant(*metadata, runtime);
  }
  if (chosen == nullptr) {
    logging::Debugf(
        "The .module file of %s has no variant for a JVM classpath; the POM \"%s\" is "
        "read instead",
        gav, pom_path);
    return nullptr;
  }
  logging::Debugf("Gradle Module Metadata of %s: variant \"%s\"", gav, chosen->Name);
  auto out = std::make_shared<ComponentMetadata>();
  out->Found = true;
  out->FromModuleFile = true;
  if (chosen->IsAvailableElsewhere()) {
    // The variant ships from another module: a dependency on exactly that one.
    ComponentDependency target;
    target.Group = chosen->AvailableAtGroup.empty() ? group : chosen->AvailableAtGroup;
    target.Name = chosen->AvailableAtModule;
    target.Version.Require =
        chosen->AvailableAtVersion.empty() ? version : chosen->AvailableAtVersion;
    out->Dependencies.push_back(std::move(target));
    out->NoArtifact = true;
    return out;
  }
  VariantRequest api = runtime;
  api.Usage = "java-api";
  const ModuleMetadataVariant* api_variant = platform ? nullptr : SelectVariant(*metadata, api);
  std::set<std::string> on_compile;
  std::set<std::string> on_runtime;
  if (api_variant != nullptr) {
    for (const ModuleMetadataDependency& d : api_variant->Dependencies) {
      on_compile.insert(d.Group + ":" + d.Module);
    }
  }
  for (const ModuleMetadataDependency& d : chosen->Dependencies) {
    on_runtime.insert(d.Group + ":" + d.Module);
  }
  for (const ModuleMetadataDependency& d : chosen->Dependencies) {
    ComponentDependency dependency;
    dependency.Group = d.Group;
    dependency.Name = d.Module;
    dependency.Version = d.Version;
    dependency.Classifier = d.Classifier;
    dependency.Extension = d.Extension;
    dependency.Excludes = d.Excludes;
    dependency.Compile = api_variant == nullptr || on_compile.count(d.Group + ":" + d.Module) != 0;
    if (d.IsEnforcedPlatform()) {
      dependency.Variant = DeclarationVariant::kEnforcedPlatform;
    } else if (d.IsPlatform()) {
      dependency.Variant = DeclarationVariant::kPlatform;
    }
    out->Dependencies.push_back(std::move(dependency));
  }
  if (api_variant != nullptr && api_variant != chosen) {
    for (const ModuleMetadataDependency& d : api_variant->Dependencies) {
      if (on_runtime.count(d.Group + ":" + d.Module) != 0) continue;
      ComponentDependency dependency;
      dependency.Group = d.Group;
      dependency.Name = d.Module;
      dependency.Version = d.Version;
      dependency.Classifier = d.Classifier;
      dependency.Extension = d.Extension;
      dependency.Excludes = d.Excludes;
      dependency.ApiOnly = true;
      if (d.IsEnforcedPlatform()) {
        dependency.Variant = DeclarationVariant::kEnforcedPlatform;
      } else if (d.IsPlatform()) {
        dependency.Variant = DeclarationVariant::kPlatform;
      }
      out->Dependencies.push_back(std::move(dependency));
    }
  }
  if (platform && runtime.Platform) {
    out->PlatformConstraints = ConstraintsOf(chosen->Constraints);
  } else {
    out->Constraints = ConstraintsOf(chosen->Constraints);
    out->PlatformConstraints = out->Constraints;
  }
  if (chosen->Files.empty()) {
    out->NoArtifact = true;
  } else {
    out->ArtifactPath = CleanLayoutPath(dir + chosen->Files.front().Url);
  }
  return out;
}

std::shared_ptr<ComponentMetadata> RepositoryComponentSource::FromPom(const std::string& group,
                                                                      const std::string& name,
                                                                      const std::string& version,
                                                                      const std::string& pom_path) {
  auto dependency = std::make_shared<maven::JavaDependency>();
  dependency->Coordinates =
      std::make_shared<maven::JavaCoordinates>(maven::JavaCoordinates{group, name, version, "jar"});
  dependency->Type = maven::kDependencyTypeExternal;
  auto out = std::make_shared<ComponentMetadata>();
  Result<maven::ConstMavenProjectPtr> model = builder_->BuildProjectForDep(pom_path, dependency);
  if (!model.ok()) {
    logging::Warnf("Skip transitive dependencies of %s: error parsing \"%s\". Reason: %s",
                   Gav(group, name, version), pom_path, model.error().Text());
    return out;
  }
  out->Found = true;
  out->Packaging = (*model)->Coordinates.Type;
  for (const maven::JavaDependencyPtr& d : (*model)->Dependencies) {
    if (!d || !d->Coordinates) continue;
    const std::string& scope = d->Scope;
    if (scope == maven::kScopeTest || scope == maven::kScopeProvided ||
        scope == maven::kScopeSystem || d->Optional == "true") {
      continue;
    }
    ComponentDependency child;
    child.Group = d->Coordinates->GroupId;
    child.Name = d->Coordinates->ArtifactId;
    child.Version.Require = d->Coordinates->Version;
    const maven::ArtifactType type = maven::LookupArtifactType(d->Coordinates->Type);
    child.Classifier = d->Classifier.empty() ? type.Classifier : d->Classifier;
    if (type.Extension != "jar") child.Extension = type.Extension;
    child.Compile = scope.empty() || scope == maven::kScopeCompile;
    for (const auto& e : d->Exclusions) {
      if (e) child.Excludes.push_back(ExclusionOf(e->GroupId, e->ArtifactId));
    }
    out->Dependencies.push_back(std::move(child));
  }
  for (const maven::JavaDependencyPtr& m : (*model)->DependencyManagement) {
    if (!m || !m->Coordinates || m->Scope == maven::kScopeImport) continue;
    RichVersion v;
    v.Require = m->Coordinates->Version;
    out->PlatformConstraints.push_back(
        ComponentConstraint{m->Coordinates->GroupId, m->Coordinates->ArtifactId, std::move(v)});
  }
  return out;
}

ComponentMetadataPtr RepositoryComponentSource::Metadata(const std::string& group,
                                                         const std::string& name,
                                                         const std::string& version,
                                                         bool platform) {
  const std::string key = Gav(group, name, version) + (platform ? ":platform" : "");
  if (auto it = metadata_.find(key); it != metadata_.end()) return it->second;
  std::shared_ptr<ComponentMetadata> out;
  Result<maven::MavenDownload> pom =
      access_->DownloadArtifactDescriptor(PomCoordinates(group, name, version));
  if (!pom.ok()) {
    logging::Warnf("Skip transitive dependencies of %s: error resolving pom. Reason: %s",
                   Gav(group, name, version), pom.error().Text());
    out = std::make_shared<ComponentMetadata>();
  } else {
    Result<std::string> text = ReadFileText(pom->Path);
    if (text.ok() && text->find(kGradleMetadataMarker) != std::string::npos) {
      out = FromModuleFile(group, name, version, pom->Path, platform);
    }
    if (!out) out = FromPom(group, name, version, pom->Path);
  }
  metadata_[key] = out;
  return out;
}

const RepositoryComponentSource::Listing& RepositoryComponentSource::ListingOf(
    const std::string& group, const std::string& name) {
  const std::string key = group + ":" + name;
  if (auto it = listings_.find(key); it != listings_.end()) return it->second;
  Listing listing;
  const maven::JavaCoordinates coordinates{group, name, "", ""};
  Result<maven::MavenDownload> file = access_->DownloadArtifactMetadata(&coordinates);
  if (file.ok()) {
    Result<std::string> text = ReadFileText(file->Path);
    if (text.ok()) {
      Result<maven::MetadataXml> parsed = maven::ParseMetadataXml(*text);
      if (parsed.ok()) {
        listing.Versions = parsed->Versioning.Versions;
        listing.Latest = maven::GetLatestAvailableVersion(*parsed);
      }
    }
  }
  return listings_[key] = std::move(listing);
}

const std::vector<std::string>& RepositoryComponentSource::Versions(const std::string& group,
                                                                    const std::string& name) {
  return ListingOf(group, name).Versions;
}

std::string RepositoryComponentSource::LatestVersion(const std::string& group,
                                                     const std::string& name) {
  return ListingOf(group, name).Latest;
}

void RepositoryComponentSource::Hint(const std::string& group, const std::string& name,
                                     const std::string& version) {
  if (!access_->CanPrefetch() || version.empty()) return;
  const std::string key = Gav(group, name, version);
  if (metadata_.count(key) != 0 || metadata_.count(key + ":platform") != 0) return;
  access_->PrefetchArtifactDescriptor(PomCoordinates(group, name, version));
}

}  // namespace tw::gradle
