#include "gradle/declared_versions.h"

#include "gradle/file_text.h"
#include "gradle/version_selector.h"
#include "maven/pom_parser.h"
#include "util/format.h"
#include "util/logging.h"

namespace tw::gradle {
namespace {

Result<std::vector<std::string>> MetadataVersions(maven::RepositoryAccess& access,
                                                  const maven::JavaCoordinates& coordinates) {
  TW_TRY(maven::MavenDownload metadata, access.DownloadArtifactMetadata(&coordinates));
  TW_TRY(std::string content, ReadFileText(metadata.Path));
  TW_TRY(maven::MetadataXml parsed, maven::ParseMetadataXml(content));
  return parsed.Versioning.Versions;
}

}  // namespace

void SettleDeclaredVersions(const std::string& module_file, maven::JavaDependencyList* dependencies,
                            maven::RepositoryAccess& access, bool warn) {
  for (maven::JavaDependencyPtr& dependency : *dependencies) {
    if (!dependency || !dependency->Coordinates ||
        dependency->Type != maven::kDependencyTypeExternal) {
      continue;
    }
    const maven::JavaCoordinates& c = *dependency->Coordinates;
    const std::string name = c.GroupId + ":" + c.ArtifactId;
    if (c.Version.empty() || c.Version.find('$') != std::string::npos || c.Version == "_") {
      if (warn) {
        logging::Warnf(
            "Module \"%s\": couldn't evaluate the version \"%s\" of dependency %s; the latest "
            "version in the repositories is used",
            module_file, c.Version, name);
      }
      continue;
    }
    std::optional<VersionSelector> selector = VersionSelector::Parse(c.Version);
    if (!selector) continue;
    Result<std::vector<std::string>> versions = MetadataVersions(access, c);
    std::optional<std::string> chosen;
    if (versions.ok()) chosen = selector->SelectHighest(*versions);
    if (!chosen) {
      if (warn) {
        logging::Warnf(
            "Module \"%s\": no version in the repositories matches \"%s\" of dependency %s; the "
            "latest version in the repositories is used",
            module_file, c.Version, name);
      }
      continue;
    }
    logging::Debugf("Dynamic version \"%s\" of %s resolved to %s", c.Version, name, *chosen);
    maven::JavaDependencyPtr settled = maven::CloneDependency(dependency);
    settled->Coordinates->Version = *chosen;
    dependency = std::move(settled);
  }
}

}  // namespace tw::gradle
