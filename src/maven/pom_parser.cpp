#include "maven/pom_parser.h"

#include <optional>

#include "maven/pom_parser_internal.h"
#include "maven/profile_activation.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::maven {
namespace {

PomXmlDependency TrimDependency(const PomXmlDependency& d) {
  PomXmlDependency t;
  t.GroupId = TrimUnicodeSpace(d.GroupId);
  t.ArtifactId = TrimUnicodeSpace(d.ArtifactId);
  t.Version = TrimUnicodeSpace(d.Version);
  for (auto field : {&PomXmlDependencyDetails::Scope, &PomXmlDependencyDetails::Classifier,
                     &PomXmlDependencyDetails::Type, &PomXmlDependencyDetails::FilePath,
                     &PomXmlDependencyDetails::Optional}) {
    t.Set(field, TrimUnicodeSpace(d.Details().*field));
  }
  for (const auto& e : d.Exclusions) {
    t.Exclusions.push_back({TrimUnicodeSpace(e.GroupId), TrimUnicodeSpace(e.ArtifactId)});
  }
  return t;
}

void FallBackToParent(std::string* group_id, const std::string& parent_group_id,
                      std::string* version, const std::string& parent_version) {
  if (group_id->empty() && !parent_group_id.empty()) {
    logging::Debugf("Project groupId not found, overriding with parent pom groupId %s ",
                    parent_group_id);
    *group_id = parent_group_id;
  }
  if (version->empty() && !parent_version.empty()) {
    logging::Debugf("Project version not found, overriding with parent pom version %s ",
                    parent_version);
    *version = parent_version;
  }
}

}  // namespace

PartialMavenProject PartialMavenProject::Clone() const {
  PartialMavenProject copy = *this;
  copy.DependenciesWithShaded = CloneDependencies(DependenciesWithShaded);
  copy.DependencyManagementForShaded = CloneDependencies(DependencyManagementForShaded);
  return copy;
}

std::string ExpectedParentPath(const std::string& pom_path,
                               const std::vector<std::string>& relative_paths) {
  if (relative_paths.size() == 1 && TrimUnicodeSpace(relative_paths[0]).empty()) return "";
  std::string dir = PathDir(pom_path);
  if (!relative_paths.empty()) {
    // The separator of the platform is "/" already, so the text is used as written.
    return JoinPath(dir, TrimUnicodeSpace(relative_paths[0]));
  }
  return JoinPath(dir, "..", "pom.xml");
}

DecodedPom DecodePom(const std::string& path, const std::string& content) {
  DecodedPom decoded;
  // One parse of the document serves the property maps and the raw model.
  PomXmlPropertiesPom properties;
  PomXml raw = NewPomXml();
  PomXmlStatuses statuses = DecodePomXmlAndProperties(content, &properties, &raw);
  if (statuses.Properties.ok()) {
    decoded.PropertyMaps = PomPropertyMapsOf(path, std::move(properties));
  } else {
    decoded.PropertyMaps = PomPropertyMapsOf(path, statuses.Properties.error());
  }
  if (statuses.Pom.ok()) {
    decoded.Raw = std::move(raw);
  } else {
    decoded.Raw = statuses.Pom.error();
  }
  return decoded;
}

Result<PartialMavenProject> ParsePomFile(const std::string& path, const std::string& content,
                                         const ResolverProvider& provider,
                                         const ProfileActivationContext& profiles) {
  return ParsePomFile(path, content, DecodePom(path, content), provider, profiles);
}

Result<PartialMavenProject> ParsePomFile(const std::string& path, const std::string& content,
                                         const DecodedPom& decoded,
                                         const ResolverProvider& provider,
                                         const ProfileActivationContext& profiles) {
  static const PomPropertyMaps kNoMaps;
  const PomPropertyMaps& maps = decoded.PropertyMaps.ok() ? *decoded.PropertyMaps : kNoMaps;
  if (!decoded.PropertyMaps.ok()) {
    logging::Debugf("Couldn't parse pom.xml properties: %s", decoded.PropertyMaps.error().Text());
  }

  if (!decoded.Raw.ok()) {
    return Error::Wrap(decoded.Raw.error(), "ParsePomFile: Pom file couldn't be parsed");
  }
  const PomXml& decoded_raw = *decoded.Raw;
  // The active profiles join the model before anything is interpolated, as in Maven.
  const std::vector<size_t> active =
      SelectActiveProfiles(decoded_raw.Profiles, profiles, PathDir(path));
  // The decoded model is read where it is unless profiles add to it.
  std::optional<PomXml> injected;
  if (!active.empty()) injected = InjectProfiles(decoded_raw, active);
  const PomXml& raw = injected ? *injected : decoded_raw;
  // The explicit properties are read where the resolver keeps them (it never changes them).
  Resolver resolver = provider.NewResolver(
      InjectProfileProperties(maps.Explicit, decoded_raw.Profiles, active), maps.Implicit);
  const PropertyMap& explicit_properties = resolver.Properties;
  // The substituted document is decoded only when a substitution changed it; it is dropped once
  // decoded.
  std::optional<PomXml> reparsed;
  // Without a "${" there is nothing to substitute.
  if (content.find("${") != std::string::npos) {
    std::string substituted = ReplacePomProperties(content, resolver);
    if (substituted != content) {
      PomXml decoded_again = NewPomXml();
      // The dependency lists are taken from the raw model: they are not decoded again.
      if (!DecodePomXmlOutline(substituted, &decoded_again).ok()) {
        logging::Debug(
            "Parsing file with resolved properties failed. Using original file without resolved "
            "properties.");
      } else if (active.empty()) {
        reparsed = std::move(decoded_again);
      } else {
        reparsed = InjectProfiles(decoded_again, active);
      }
    }
  }
  const PomXml& resolved = reparsed ? *reparsed : raw;

  // The project's property map: what the resolver holds now, then the explicit and the
  // parent's properties resolved (raw when they do not resolve). The resolutions add to the
  // resolver's map; what they add beyond those names is taken out again, so the resolver's map
  // can become the project's without a copy.
  std::vector<std::string> added;
  resolver.AddedNames = &added;
  std::vector<std::pair<const std::string*, std::string>> assigned;
  assigned.reserve(explicit_properties.size() + provider.Parent().size());
  for (const auto& [name, value] : explicit_properties) {
    assigned.emplace_back(&name, resolver.Resolve(name).value_or(value));
  }
  for (const auto& [name, value] : provider.Parent()) {
    assigned.emplace_back(&name, resolver.Resolve(name).value_or(value));
  }
  resolver.AddedNames = nullptr;
  if (!resolver.Failure.ok()) {
    return Error::Wrap(resolver.Failure.error(),
                       Sprintf("ParsePomFile: properties of %q could not be expanded", path));
  }
  PropertyMap properties = std::move(resolver.ResolvedProperties);
  for (const std::string& name : added) {
    if (explicit_properties.count(name) == 0 && provider.Parent().count(name) == 0) {
      properties.erase(name);
    }
  }
  for (auto& [name, value] : assigned) properties[*name] = std::move(value);

  PartialMavenProject project;
  project.ParentPomInfo.Coordinates.GroupId = TrimUnicodeSpace(resolved.ParentGroupId);
  project.ParentPomInfo.Coordinates.ArtifactId = TrimUnicodeSpace(resolved.ParentArtifactId);
  project.ParentPomInfo.Coordinates.Version = TrimUnicodeSpace(resolved.ParentVersion);
  project.ParentPomInfo.AsWritten.GroupId = TrimUnicodeSpace(raw.ParentGroupId);
  project.ParentPomInfo.AsWritten.ArtifactId = TrimUnicodeSpace(raw.ParentArtifactId);
  project.ParentPomInfo.AsWritten.Version = TrimUnicodeSpace(raw.ParentVersion);
  project.Properties = std::move(properties);
  project.Coordinates.GroupId = TrimUnicodeSpace(resolved.GroupId);
  project.Coordinates.ArtifactId = TrimUnicodeSpace(resolved.ArtifactId);
  project.Coordinates.Version = TrimUnicodeSpace(resolved.Version);
  project.Coordinates.Type = TrimUnicodeSpace(resolved.Packaging);
  for (const auto& r : resolved.Repositories) {
    project.Repositories.push_back(XmlToJavaRepository(r));
  }
  for (const auto& m : resolved.Modules) project.Modules.push_back(TrimUnicodeSpace(m));
  for (const auto& p : resolved.Plugins) project.Plugins.insert(TrimUnicodeSpace(p));
  project.Dependencies.reserve(raw.Dependencies.size());
  for (const auto& d : raw.Dependencies) project.Dependencies.push_back(TrimDependency(d));
  project.DependencyManagement.reserve(raw.DependencyManagement.size());
  for (const auto& d : raw.DependencyManagement) {
    project.DependencyManagement.push_back(TrimDependency(d));
  }
  if (resolved.Relocation.Present) {
    project.Relocation.Present = true;
    project.Relocation.GroupId = TrimUnicodeSpace(resolved.Relocation.GroupId);
    project.Relocation.ArtifactId = TrimUnicodeSpace(resolved.Relocation.ArtifactId);
    project.Relocation.Version = TrimUnicodeSpace(resolved.Relocation.Version);
    project.Relocation.Message = TrimUnicodeSpace(resolved.Relocation.Message);
  }

  for (const PomXmlLicense& license : resolved.Licenses) {
    project.Licenses.push_back({TrimUnicodeSpace(license.Name), TrimUnicodeSpace(license.Url)});
  }

  const JavaCoordinates& parent = project.ParentPomInfo.Coordinates;
  if (!parent.GroupId.empty() && !parent.ArtifactId.empty() && !parent.Version.empty()) {
    project.ParentPomInfo.ExpectedPath = ExpectedParentPath(path, resolved.ParentRelativePath);
  }
  FallBackToParent(&project.Coordinates.GroupId, parent.GroupId, &project.Coordinates.Version,
                   parent.Version);
  return project;
}

Result<PomXmlCoordinates> ParsePomCoordinates(const std::string& content) {
  PomXmlCoordinates c;
  TW_RETURN_IF_ERROR(DecodePomXmlCoordinates(content, &c));
  for (std::string* field : {&c.ParentGroupId, &c.ParentArtifactId, &c.ParentVersion, &c.GroupId,
                             &c.ArtifactId, &c.Version}) {
    *field = TrimUnicodeSpace(*field);
  }
  FallBackToParent(&c.GroupId, c.ParentGroupId, &c.Version, c.ParentVersion);
  return c;
}

Result<MetadataXml> ParseMetadataXml(const std::string& content) {
  MetadataXml metadata;
  Status decoded = DecodeMetadataXml(content, &metadata);
  if (!decoded.ok()) {
    return Error::Wrap(decoded.error(), "ParseMetadataXml: failed to parse content");
  }
  if (metadata.GroupId.empty() || metadata.ArtifactId.empty()) {
    logging::Debugf("Parsed metadata but found incomplete base coordinates: gid: %s, aid: %s ",
                    metadata.GroupId, metadata.ArtifactId);
  }
  return metadata;
}

std::string GetLatestAvailableVersion(const MetadataXml& metadata) {
  const VersioningXml& v = metadata.Versioning;
  if (!v.Release.empty()) return v.Release;
  if (!v.Latest.empty()) return v.Latest;
  if (!v.Versions.empty()) return v.Versions.back();
  return "";
}

}  // namespace tw::maven
