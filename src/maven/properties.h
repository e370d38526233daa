// Property interpolation of Maven files: ${name} references resolved from a file's own
// properties, the values Maven computes for a project, Java-computed values, the user's "-D"
// options, the parent's properties and environment variables.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "maven/pom_xml.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::maven {

using PropertyMap = std::map<std::string, std::string>;

// Looks up a name that nothing else defines; nullopt when not found.
using EnvPropertiesLookup = std::function<std::optional<std::string>(const std::string&)>;

// Resolves the names of one file reading and remembers what it has resolved.
struct Resolver {
  // Final values: filled when made, extended by every successful resolution.
  PropertyMap ResolvedProperties;
  // The file's own properties, raw.
  PropertyMap Properties;
  // Computed project values that still refer to properties (a version written ${revision}):
  // they take precedence like the other computed values, and are resolved as the model's
  // fields are, through the properties they name. Empty once the resolver is made.
  PropertyMap Computed;
  // Stays empty: parent properties reach the resolver through ResolvedProperties.
  PropertyMap ParentProperties;
  EnvPropertiesLookup EnvPropertiesProvider;
  // The bytes of the values in ResolvedProperties. Bounded by kMaxDocumentSize: many names
  // that each take a long value would otherwise add up without limit.
  size_t ResolvedBytes = 0;
  // When set, receives every name a resolution adds to ResolvedProperties.
  std::vector<std::string>* AddedNames = nullptr;
  // Set by the first value that grows past kMaxPropertyValueSize (that name then does not
  // resolve), by values past kMaxDocumentSize in all, or a substituted document past
  // kMaxDocumentSize. The file is then unusable: its
  // reader fails with this error.
  Status Failure;

  // A top-level resolution; nullopt when the name does not resolve.
  std::optional<std::string> Resolve(const std::string& name);

  // A resolution inside another: `in_progress` holds the names being resolved around it.
  std::optional<std::string> ResolveNested(const std::string& name,
                                           std::set<std::string>& in_progress);
  std::string ResolveReferencedProps(const std::string& value, std::set<std::string>& in_progress);
};

// What many readings have in common: made once per project builder or settings file.
struct ResolverProvider {
  PropertyMap UserJvmProps;
  PropertyMap ParentProperties;
  PropertyMap JvmProps;
  EnvPropertiesLookup EnvPropertiesProvider;
  // When set, the parent's properties are read there instead of ParentProperties (which then
  // stays empty): the map must outlive the readings made until it is unset.
  const PropertyMap* BorrowedParentProperties = nullptr;

  void SetParentProperties(const PropertyMap& properties) {
    BorrowedParentProperties = nullptr;
    ParentProperties = properties;
  }
  // Reads `properties` (or none, for nullptr) as the parent's without copying them.
  void BorrowParentProperties(const PropertyMap* properties) {
    ParentProperties.clear();
    BorrowedParentProperties = properties;
  }
  const PropertyMap& Parent() const {
    return BorrowedParentProperties != nullptr ? *BorrowedParentProperties : ParentProperties;
  }

  // A resolver over a file's explicit properties, with the override map (implicit project
  // properties or the settings' computed ones) taking precedence over everything.
  // The explicit properties become the resolver's Properties.
  Resolver NewResolver(PropertyMap explicit_properties,
                       const PropertyMap& override_properties) const;
};

// The Java-computed values and the "env." names come from the environment.
ResolverProvider NewResolverProvider(const Environment& env, const PropertyMap& user_properties);

// Substitutes every resolvable ${name} of the raw text; inserted values are escaped as XML
// character data. Unresolvable references, ${} and a "${" without a later "}" stay as written.
// A result that would pass kMaxDocumentSize sets the resolver's Failure and gives the content
// unchanged.
std::string ReplacePomProperties(const std::string& content, Resolver& resolver);

struct PomPropertyMaps {
  PropertyMap Explicit;  // children of the properties element, trimmed
  PropertyMap Implicit;  // the names Maven computes for the project
};

// The same from the record DecodePomXmlPropertiesPom filled from the document, or its failure.
Result<PomPropertyMaps> PomPropertyMapsOf(const std::string& path,
                                          Result<PomXmlPropertiesPom> decoded);

Result<PropertyMap> ParseSettingsXmlProperties(const std::string& content);

// "env.NAME" looked up in the environment (which must outlive the lookup); any other name is not
// found.
EnvPropertiesLookup EnvProperties(const Environment& env);

PropertyMap GetJavaCalcProperties(const Environment& env);

PropertyMap GetSettingsCalcProperties(const Environment& env, const std::string& settings_path);

}  // namespace tw::maven
