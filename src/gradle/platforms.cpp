#include "gradle/platforms.h"

#include <algorithm>
#include <set>

#include "util/logging.h"

namespace tw::gradle {
namespace {

std::string ManagementKey(const maven::JavaDependency& d) {
  return d.Coordinates->GroupId + ":" + d.Coordinates->ArtifactId + ":" + d.Classifier;
}

}  // namespace

JavaDependencyList ImportBoms(const std::string& module_file, const JavaDependencyList& boms,
                              maven::RepositoryAccess& access, maven::ProjectBuilder& builder) {
  JavaDependencyList managed;
  std::set<std::string> seen;
  for (const maven::JavaDependencyPtr& bom : boms) {
    const maven::JavaCoordinates& c = *bom->Coordinates;
    const std::string name = c.GroupId + ":" + c.ArtifactId + ":" + c.Version;
    Result<maven::MavenDownload> pom = access.DownloadArtifactDescriptor(c);
    if (!pom.ok()) {
      logging::Warnf("Module \"%s\": couldn't import the BOM %s: %s", module_file, name,
                     pom.error().Text());
      continue;
    }
    Result<maven::MavenProjectPtr> built = builder.BuildProject(pom->Path);
    if (!built.ok()) {
      logging::Warnf("Module \"%s\": couldn't import the BOM %s: %s", module_file, name,
                     built.error().Text());
      continue;
    }
    logging::Debugf("Module \"%s\" imports the BOM %s (%d managed dependencies)", module_file, name,
                    (*built)->DependencyManagement.size());
    for (const maven::JavaDependencyPtr& entry : (*built)->DependencyManagement) {
      if (!entry || !entry->Coordinates) continue;
      if (!seen.insert(ManagementKey(*entry)).second) continue;
      // A BOM manages versions for Gradle; scopes are Maven's own.
      maven::JavaDependencyPtr copy = maven::CloneDependency(entry);
      copy->Scope.clear();
      managed.push_back(std::move(copy));
    }
  }
  return managed;
}

}  // namespace tw::gradle
