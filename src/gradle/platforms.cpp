#include "gradle/platforms.h"

#include <algorithm>
#include <set>

#include "util/logging.h"

namespace tw::gradle {
namespace {

bool Has(const std::vector<std::string>& ids, const char* id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool Has(const std::vector<GradlePlugin>& plugins, const char* id) {
  return std::any_of(plugins.begin(), plugins.end(),
                     [&](const GradlePlugin& p) { return p.Id == id; });
}

// The Spring Boot plugin's version: where the module or a parent names it with the plugin, or
// the spring-boot-gradle-plugin of a buildscript class path.
std::string SpringBootVersion(const PartialGradleProject& module, const ScriptContext& context) {
  for (const std::vector<GradlePlugin>* plugins : {&module.Plugins, &context.ParentPlugins}) {
    for (auto it = plugins->rbegin(); it != plugins->rend(); ++it) {
      if (it->Id == kSpringBootPluginId && !it->Version.empty()) return it->Version;
    }
  }
  for (const JavaDependencyList* classpath : {&module.BuildClasspath, &context.ParentClasspath}) {
    for (auto it = classpath->rbegin(); it != classpath->rend(); ++it) {
      const maven::JavaCoordinates& c = *(*it)->Coordinates;
      if (c.GroupId == "org.springframework.boot" && c.ArtifactId == "spring-boot-gradle-plugin") {
        return c.Version;
      }
    }
  }
  return "";
}

constexpr const char* kMicronautPluginIds[] = {"io.micronaut.application", "io.micronaut.library",
                                               "io.micronaut.minimal.application",
                                               "io.micronaut.minimal.library"};

// The BOM the Micronaut plugins import: io.micronaut.platform:micronaut-platform from Micronaut 4
// on, io.micronaut:micronaut-bom before.
maven::JavaDependencyPtr MicronautBom(const std::string& version) {
  const bool platform = !version.empty() && version[0] >= '4' && version[0] <= '9' &&
                        (version.size() == 1 || version[1] == '.');
  auto bom = std::make_shared<maven::JavaDependency>();
  bom->Coordinates = std::make_shared<maven::JavaCoordinates>(
      maven::JavaCoordinates{platform ? "io.micronaut.platform" : "io.micronaut",
                             platform ? "micronaut-platform" : "micronaut-bom", version, "pom"});
  bom->Type = maven::kDependencyTypeExternal;
  return bom;
}

std::string ManagementKey(const maven::JavaDependency& d) {
  return d.Coordinates->GroupId + ":" + d.Coordinates->ArtifactId + ":" + d.Classifier;
}

}  // namespace

JavaDependencyList ManagingBoms(const PartialGradleProject& module, const ScriptContext& context) {
  JavaDependencyList boms = module.Platforms;
  boms.insert(boms.end(), module.BomImports.begin(), module.BomImports.end());
  boms.insert(boms.end(), context.ParentBomImports.begin(), context.ParentBomImports.end());
  const bool boot = Has(module.Plugins, kSpringBootPluginId) ||
                    Has(module.AppliedPlugins, kSpringBootPluginId) ||
                    Has(context.ParentAppliedPlugins, kSpringBootPluginId);
  const bool management = Has(module.Plugins, kDependencyManagementPluginId) ||
                          Has(module.AppliedPlugins, kDependencyManagementPluginId) ||
                          Has(context.ParentAppliedPlugins, kDependencyManagementPluginId);
  if (boot && management) {
    const std::string version = SpringBootVersion(module, context);
    if (version.empty()) {
      logging::Warnf(
          "Module \"%s\": the Spring Boot plugin's version is not known; its "
          "dependency management is left out",
          module.GradleFile);
    } else {
      auto bom = std::make_shared<maven::JavaDependency>();
      bom->Coordinates = std::make_shared<maven::JavaCoordinates>(maven::JavaCoordinates{
          "org.springframework.boot", "spring-boot-dependencies", version, "pom"});
      bom->Type = maven::kDependencyTypeExternal;
      boms.push_back(std::move(bom));
    }
  }
  bool micronaut = false;
  for (const char* id : kMicronautPluginIds) {
    micronaut = micronaut || Has(module.Plugins, id) || Has(module.AppliedPlugins, id) ||
                Has(context.ParentAppliedPlugins, id);
  }
  if (micronaut) {
    std::string version = module.MicronautVersion;
    if (version.empty()) {
      auto it = context.Properties.find("micronautVersion");
      if (it != context.Properties.end()) version = it->second;
    }
    if (version.empty() || version.find('$') != std::string::npos) {
      logging::Warnf(
          "Module \"%s\": the Micronaut version is not known; the Micronaut plugin's dependency "
          "management is left out",
          module.GradleFile);
    } else {
      boms.push_back(MicronautBom(version));
    }
  }
  return boms;
}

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

void ApplyManagedVersions(JavaDependencyList* dependencies, const JavaDependencyList& managed) {
  if (managed.empty()) return;
  for (maven::JavaDependencyPtr& dependency : *dependencies) {
    if (!dependency || !dependency->Coordinates ||
        dependency->Type != maven::kDependencyTypeExternal ||
        !dependency->Coordinates->Version.empty()) {
      continue;
    }
    const std::string key = ManagementKey(*dependency);
    for (const maven::JavaDependencyPtr& entry : managed) {
      if (ManagementKey(*entry) != key || entry->Coordinates->Version.empty()) continue;
      maven::JavaDependencyPtr copy = maven::CloneDependency(dependency);
      copy->Coordinates->Version = entry->Coordinates->Version;
      dependency = std::move(copy);
      break;
    }
  }
}

}  // namespace tw::gradle
