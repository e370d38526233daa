// Gradle Module Metadata (the ".module" file published beside a POM): the variants of a
// component with their attributes, dependencies, dependency constraints, files and the place a
// variant is really published at ("available-at"), and the choice of the variant a JVM
// consumer's classpath takes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gradle/declarations.h"
#include "util/error.h"

namespace tw::gradle {

// The marker a POM published together with a .module file carries.
inline constexpr std::string_view kGradleMetadataMarker =
    "do_not_remove: published-with-gradle-metadata";

// Attribute names and values a JVM consumer asks for.
inline constexpr const char* kUsageAttribute = "org.gradle.usage";
inline constexpr const char* kCategoryAttribute = "org.gradle.category";
inline constexpr const char* kKotlinPlatformAttribute = "org.jetbrains.kotlin.platform.type";
inline constexpr const char* kJvmEnvironmentAttribute = "org.gradle.jvm.environment";
inline constexpr const char* kLibraryElementsAttribute = "org.gradle.libraryelements";
inline constexpr const char* kJvmVersionAttribute = "org.gradle.jvm.version";

struct ModuleMetadataDependency {
  std::string Group;
  std::string Module;
  RichVersion Version;
  std::vector<ModuleExclusion> Excludes;
  std::map<std::string, std::string> Attributes;
  // thirdPartyCompatibility.artifactSelector: the artifact of a module published without
  // metadata of its own.
  std::string Classifier;
  std::string Extension;
  bool EndorseStrictVersions = false;

  // Whether the dependency asks for its target's platform (category platform or
  // enforced-platform).
  bool IsPlatform() const;
  bool IsEnforcedPlatform() const;
};

struct ModuleMetadataFile {
  std::string Name;
  std::string Url;
};

struct ModuleMetadataVariant {
  std::string Name;
  std::map<std::string, std::string> Attributes;
  // available-at: the variant is published by another module; `AvailableAtUrl` is relative to
  // this file's directory.
  std::string AvailableAtUrl;
  std::string AvailableAtGroup;
  std::string AvailableAtModule;
  std::string AvailableAtVersion;
  std::vector<ModuleMetadataDependency> Dependencies;
  std::vector<ModuleMetadataDependency> Constraints;
  std::vector<ModuleMetadataFile> Files;

  bool IsAvailableElsewhere() const { return !AvailableAtModule.empty(); }
  std::string Attribute(const char* name) const;
};

struct ModuleMetadata {
  std::string FormatVersion;
  std::string Group;
  std::string Module;
  std::string Version;
  std::vector<ModuleMetadataVariant> Variants;
};

// Reads a .module file's text; fails when it is no JSON object of the format (no variants
// list, a variant without a name).
Result<ModuleMetadata> ParseModuleMetadata(std::string_view text);

// What a consumer asks of a component.
struct VariantRequest {
  // "java-runtime" or "java-api".
  std::string Usage = "java-runtime";
  // A platform (category platform or enforced-platform) instead of a library.
  bool Platform = false;
  // An Android consumer prefers the Android variants (environment android, Kotlin platform
  // androidJvm).
  bool Android = false;
  // The consumer's Java version: variants that need a later one do not fit.
  int JvmVersion = 21;
};

// The variant Gradle's attribute matching picks for the request, or nullptr when none fits.
const ModuleMetadataVariant* SelectVariant(const ModuleMetadata& metadata,
                                           const VariantRequest& request);

}  // namespace tw::gradle
