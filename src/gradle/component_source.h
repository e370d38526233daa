// The metadata of external components as Gradle reads it: the Gradle Module Metadata of a
// component whose POM says it was published with it (the variant a JVM classpath takes, followed
// to the module it is available at), else the POM (its compile and runtime dependencies; test,
// provided, system and optional ones are never followed), the versions the repositories list,
// and, for a component used as a platform, the constraints it carries (a BOM's dependency
// management, a platform variant's constraints). Everything fetched once per module resolution.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gradle/declarations.h"
#include "gradle/module_metadata.h"
#include "maven/project_builder.h"
#include "maven/repository_access.h"

namespace tw::gradle {

// One dependency of a component's chosen variant.
struct ComponentDependency {
  std::string Group;
  std::string Name;
  RichVersion Version;
  std::string Classifier;
  std::string Extension;
  // Whether it is on the consumer's compile classpath as well (POM scope compile, a dependency
  // of the API variant); otherwise on the runtime classpath only.
  bool Compile = true;
  // Only on the consumer's compile classpath: a dependency of the API variant that the runtime
  // variant does not have.
  bool ApiOnly = false;
  DeclarationVariant Variant = DeclarationVariant::kLibrary;
  std::vector<ModuleExclusion> Excludes;
};

struct ComponentConstraint {
  std::string Group;
  std::string Name;
  RichVersion Version;
};

struct ComponentMetadata {
  // Whether the POM (or .module file) could be had and read.
  bool Found = false;
  // Read from the .module file.
  bool FromModuleFile = false;
  // The POM's packaging ("jar", "pom", "aar", "bundle", ...), empty when unknown.
  std::string Packaging;
  // The library variant: dependencies and dependency constraints.
  std::vector<ComponentDependency> Dependencies;
  std::vector<ComponentConstraint> Constraints;
  // Used as a platform: the constraints it carries.
  std::vector<ComponentConstraint> PlatformConstraints;
  // The repository layout path of the variant's file when the .module file names it; empty for
  // the standard path. `NoArtifact`: the variant ships no file of its own (it is available at
  // another module, or is a platform).
  std::string ArtifactPath;
  bool NoArtifact = false;
};

using ComponentMetadataPtr = std::shared_ptr<const ComponentMetadata>;

class ComponentSource {
 public:
  virtual ~ComponentSource() = default;
  // The metadata of group:name:version; one record without `Found` when it cannot be had.
  virtual ComponentMetadataPtr Metadata(const std::string& group, const std::string& name,
                                        const std::string& version, bool platform) = 0;
  // The versions the repositories' metadata list for group:name (empty when none).
  virtual const std::vector<std::string>& Versions(const std::string& group,
                                                   const std::string& name) = 0;
  // The version the metadata names as the latest (release, else latest, else the last listed).
  virtual std::string LatestVersion(const std::string& group, const std::string& name) = 0;
  // A hint that the metadata of group:name:version will be asked for soon.
  virtual void Hint(const std::string& /*group*/, const std::string& /*name*/,
                    const std::string& /*version*/) {}
};

// The source over the Maven repository access and POM builder of a module's resolution.
class RepositoryComponentSource : public ComponentSource {
 public:
  RepositoryComponentSource(std::shared_ptr<maven::RepositoryAccess> access,
                            std::shared_ptr<maven::ProjectBuilder> builder, VariantRequest request)
      : access_(std::move(access)), builder_(std::move(builder)), request_(std::move(request)) {}

  ComponentMetadataPtr Metadata(const std::string& group, const std::string& name,
                                const std::string& version, bool platform) override;
  const std::vector<std::string>& Versions(const std::string& group,
                                           const std::string& name) override;
  std::string LatestVersion(const std::string& group, const std::string& name) override;
  void Hint(const std::string& group, const std::string& name, const std::string& version) override;

 private:
  // The metadata from the .module file beside the POM, or nothing (DEBUG line) when it cannot
  // be had or read.
  std::shared_ptr<ComponentMetadata> FromModuleFile(const std::string& group,
                                                    const std::string& name,
                                                    const std::string& version,
                                                    const std::string& pom_path, bool platform);
  std::shared_ptr<ComponentMetadata> FromPom(const std::string& group, const std::string& name,
                                             const std::string& version,
                                             const std::string& pom_path);

  std::shared_ptr<maven::RepositoryAccess> access_;
  std::shared_ptr<maven::ProjectBuilder> builder_;
  VariantRequest request_;
  std::map<std::string, ComponentMetadataPtr> metadata_;
  struct Listing {
    std::vector<std::string> Versions;
    std::string Latest;
  };
  const Listing& ListingOf(const std::string& group, const std::string& name);
  std::map<std::string, Listing> listings_;
};

}  // namespace tw::gradle
