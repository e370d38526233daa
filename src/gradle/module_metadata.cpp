#include "gradle/module_metadata.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "util/format.h"

namespace tw::gradle {
namespace {

using Json = nlohmann::json;

std::string Text(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

std::map<std::string, std::string> Attributes(const Json& object) {
  std::map<std::string, std::string> out;
  auto it = object.find("attributes");
  if (it == object.end() || !it->is_object()) return out;
  for (const auto& [name, value] : it->items()) {
    if (value.is_string()) {
      out[name] = value.get<std::string>();
    } else if (value.is_number_integer()) {
      out[name] = std::to_string(value.get<long long>());
    } else if (value.is_boolean()) {
      out[name] = value.get<bool>() ? "true" : "false";
    }
  }
  return out;
}

RichVersion VersionOf(const Json& object) {
  RichVersion version;
  auto it = object.find("version");
  if (it == object.end() || !it->is_object()) return version;
  version.Require = Text(*it, "requires");
  version.Strictly = Text(*it, "strictly");
  version.Prefer = Text(*it, "prefers");
  if (auto rejects = it->find("rejects"); rejects != it->end() && rejects->is_array()) {
    for (const Json& r : *rejects) {
      if (r.is_string()) version.Reject.push_back(r.get<std::string>());
    }
  }
  return version;
}

std::vector<ModuleMetadataDependency> DependenciesOf(const Json& variant, const char* key) {
  std::vector<ModuleMetadataDependency> out;
  auto list = variant.find(key);
  if (list == variant.end() || !list->is_array()) return out;
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    ModuleMetadataDependency dependency;
    dependency.Group = Text(entry, "group");
    dependency.Module = Text(entry, "module");
    if (dependency.Group.empty() || dependency.Module.empty()) continue;
    dependency.Version = VersionOf(entry);
    dependency.Attributes = Attributes(entry);
    if (auto excludes = entry.find("excludes"); excludes != entry.end() && excludes->is_array()) {
      for (const Json& e : *excludes) {
        ModuleExclusion exclusion{Text(e, "group"), Text(e, "module")};
        if (exclusion.Group == "*") exclusion.Group.clear();
        if (exclusion.Module == "*") exclusion.Module.clear();
        dependency.Excludes.push_back(std::move(exclusion));
      }
    }
    if (auto third = entry.find("thirdPartyCompatibility");
        third != entry.end() && third->is_object()) {
      if (auto selector = third->find("artifactSelector");
          selector != third->end() && selector->is_object()) {
        dependency.Classifier = Text(*selector, "classifier");
        dependency.Extension = Text(*selector, "extension");
      }
    }
    if (auto endorse = entry.find("endorseStrictVersions");
        endorse != entry.end() && endorse->is_boolean()) {
      dependency.EndorseStrictVersions = endorse->get<bool>();
    }
    out.push_back(std::move(dependency));
  }
  return out;
}

bool IsUsage(const std::string& usage, std::string_view wanted) {
  return usage == wanted || usage == std::string(wanted) + "-jars";
}

}  // namespace

bool ModuleMetadataDependency::IsPlatform() const {
  auto it = Attributes.find(kCategoryAttribute);
  return it != Attributes.end() && (it->second == "platform" || it->second == "enforced-platform");
}

bool ModuleMetadataDependency::IsEnforcedPlatform() const {
  auto it = Attributes.find(kCategoryAttribute);
  return it != Attributes.end() && it->second == "enforced-platform";
}

std::string ModuleMetadataVariant::Attribute(const char* name) const {
  auto it = Attributes.find(name);
  return it == Attributes.end() ? "" : it->second;
}

Result<ModuleMetadata> ParseModuleMetadata(std::string_view text) {
  Json document = Json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return Errorf("ParseModuleMetadata: not a JSON object");
  }
  ModuleMetadata out;
  out.FormatVersion = Text(document, "formatVersion");
  if (auto component = document.find("component");
      component != document.end() && component->is_object()) {
    out.Group = Text(*component, "group");
    out.Module = Text(*component, "module");
    out.Version = Text(*component, "version");
  }
  auto variants = document.find("variants");
  if (variants == document.end() || !variants->is_array()) {
    return Errorf("ParseModuleMetadata: no variants");
  }
  for (const Json& v : *variants) {
    if (!v.is_object()) return Errorf("ParseModuleMetadata: a variant is no object");
    ModuleMetadataVariant variant;
    variant.Name = Text(v, "name");
    if (variant.Name.empty()) return Errorf("ParseModuleMetadata: a variant has no name");
    variant.Attributes = Attributes(v);
    if (auto at = v.find("available-at"); at != v.end() && at->is_object()) {
      variant.AvailableAtUrl = Text(*at, "url");
      variant.AvailableAtGroup = Text(*at, "group");
      variant.AvailableAtModule = Text(*at, "module");
      variant.AvailableAtVersion = Text(*at, "version");
    }
    variant.Dependencies = DependenciesOf(v, "dependencies");
    variant.Constraints = DependenciesOf(v, "dependencyConstraints");
    if (auto files = v.find("files"); files != v.end() && files->is_array()) {
      for (const Json& f : *files) {
        ModuleMetadataFile file{Text(f, "name"), Text(f, "url")};
        if (file.Url.empty()) file.Url = file.Name;
        if (!file.Url.empty()) variant.Files.push_back(std::move(file));
      }
    }
    out.Variants.push_back(std::move(variant));
  }
  return out;
}

const ModuleMetadataVariant* SelectVariant(const ModuleMetadata& metadata,
                                           const VariantRequest& request) {
  const std::string environment = request.Android ? "android" : "standard-jvm";
  const std::string kotlin = request.Android ? "androidJvm" : "jvm";
  // Two rounds: the second takes the other JVM environment when none of the first fits (a
  // library published for Android only).
  for (int round = 0; round < 2; ++round) {
    const ModuleMetadataVariant* best = nullptr;
    int best_score = -1;
    for (const ModuleMetadataVariant& variant : metadata.Variants) {
      const std::string category = variant.Attribute(kCategoryAttribute);
      if (request.Platform) {
        if (category != "platform" && category != "enforced-platform") continue;
      } else if (!category.empty() && category != "library") {
        continue;
      }
      const std::string usage = variant.Attribute(kUsageAttribute);
      int score = 0;
      if (usage.empty()) {
        score += 0;
      } else if (IsUsage(usage, request.Usage)) {
        score += 16;
      } else if (request.Usage == "java-api" && IsUsage(usage, "java-runtime")) {
        score += 8;
      } else if (request.Platform &&
                 (IsUsage(usage, "java-api") || IsUsage(usage, "java-runtime"))) {
        score += 8;
      } else {
        continue;
      }
      const std::string platform = variant.Attribute(kKotlinPlatformAttribute);
      if (!platform.empty()) {
        if (platform == kotlin) {
          score += 2;
        } else if (!(request.Android && platform == "jvm")) {
          continue;
        }
      }
      const std::string env = variant.Attribute(kJvmEnvironmentAttribute);
      if (!env.empty()) {
        if (env == environment) {
          score += 4;
        } else if (round == 0) {
          continue;
        }
      }
      const std::string jvm = variant.Attribute(kJvmVersionAttribute);
      if (!jvm.empty() && std::atoi(jvm.c_str()) > request.JvmVersion) continue;
      const std::string elements = variant.Attribute(kLibraryElementsAttribute);
      if (elements.empty() || elements == "jar" || (request.Android && elements == "aar")) {
        score += 1;
      } else if (elements != "classes" && elements != "resources" && elements != "aar") {
        continue;
      }
      if (score > best_score) {
        best = &variant;
        best_score = score;
      }
    }
    if (best != nullptr) return best;
  }
  return nullptr;
}

}  // namespace tw::gradle
