#include "gradle/version_catalog.h"

#include <toml++/toml.h>

#include "gradle/file_text.h"
#include "util/format.h"
#include "util/logging.h"

namespace tw::gradle {
namespace {

// A version entry: a plain text, or a table with "prefer", "require" or "strictly" (in that
// order of preference) or "ref" (a name of the [versions] table).
std::string VersionOf(const toml::node& node,
                      const std::map<std::string, std::string, std::less<>>& versions) {
  if (std::optional<std::string> text = node.value<std::string>()) return *text;
  const toml::table* table = node.as_table();
  if (table == nullptr) return "";
  if (std::optional<std::string> ref = (*table)["ref"].value<std::string>()) {
    auto it = versions.find(*ref);
    if (it != versions.end()) return it->second;
    logging::Debugf("Version catalog: no version named \"%s\"", *ref);
    return "";
  }
  for (const char* key : {"prefer", "require", "strictly"}) {
    if (std::optional<std::string> text = (*table)[key].value<std::string>()) return *text;
  }
  return "";
}

// Gradle trims every part of a "group:name[:version]" text, so " androidx.palette:palette-ktx"
// names the group androidx.palette.
std::string Trimmed(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

std::optional<CatalogLibrary> LibraryOf(
    const toml::node& node, const std::map<std::string, std::string, std::less<>>& versions) {
  CatalogLibrary library;
  std::string module;
  if (std::optional<std::string> text = node.value<std::string>()) {
    // "group:name:version" or "group:name".
    size_t first = text->find(':');
    if (first == std::string::npos) return std::nullopt;
    size_t second = text->find(':', first + 1);
    library.Group = Trimmed(text->substr(0, first));
    if (second == std::string::npos) {
      library.Name = Trimmed(text->substr(first + 1));
    } else {
      library.Name = Trimmed(text->substr(first + 1, second - first - 1));
      library.Version = Trimmed(text->substr(second + 1));
    }
  } else if (const toml::table* table = node.as_table()) {
    if (std::optional<std::string> m = (*table)["module"].value<std::string>()) {
      size_t colon = m->find(':');
      if (colon == std::string::npos) return std::nullopt;
      library.Group = Trimmed(m->substr(0, colon));
      library.Name = Trimmed(m->substr(colon + 1));
    } else {
      library.Group = (*table)["group"].value_or(std::string());
      library.Name = (*table)["name"].value_or(std::string());
    }
    if (const toml::node* version = table->get("version")) {
      library.Version = VersionOf(*version, versions);
    }
  } else {
    return std::nullopt;
  }
  if (library.Group.empty() || library.Name.empty()) return std::nullopt;
  return library;
}

}  // namespace

std::string VersionCatalog::AccessorPath(std::string_view alias) {
  std::string out(alias);
  for (char& c : out) {
    if (c == '-' || c == '_') c = '.';
  }
  return out;
}

Result<VersionCatalog> VersionCatalog::Read(const std::string& path) {
  Result<std::string> text = ReadFileText(path);
  if (!text.ok()) {
    return Error::Wrap(text.error(), Sprintf("Couldn't read version catalog \"%s\"", path));
  }
  return ParseText(*text, path);
}

Result<VersionCatalog> VersionCatalog::ParseText(std::string_view text, const std::string& source) {
  toml::table document;
  try {
    document = toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    return Errorf("Couldn't parse version catalog \"%s\": line %d: %s", source,
                  static_cast<int>(e.source().begin.line), std::string(e.description()));
  }
  VersionCatalog catalog;
  if (const toml::table* versions = document["versions"].as_table()) {
    for (const auto& [key, node] : *versions) {
      std::string version = VersionOf(node, {});
      if (!version.empty()) catalog.versions_[std::string(key.str())] = version;
    }
  }
  // Libraries and bundles name versions by their aliases as written.
  std::map<std::string, CatalogLibrary, std::less<>> by_alias;
  if (const toml::table* libraries = document["libraries"].as_table()) {
    for (const auto& [key, node] : *libraries) {
      std::optional<CatalogLibrary> library = LibraryOf(node, catalog.versions_);
      if (!library) {
        logging::Debugf("Version catalog \"%s\": skipping library \"%s\" of an unknown form",
                        source, std::string(key.str()));
        continue;
      }
      by_alias[std::string(key.str())] = *library;
      catalog.libraries_[AccessorPath(key.str())] = *library;
    }
  }
  if (const toml::table* bundles = document["bundles"].as_table()) {
    for (const auto& [key, node] : *bundles) {
      const toml::array* members = node.as_array();
      if (members == nullptr) continue;
      std::vector<CatalogLibrary> bundle;
      for (const toml::node& member : *members) {
        std::optional<std::string> alias = member.value<std::string>();
        if (!alias) continue;
        auto found = catalog.libraries_.find(AccessorPath(*alias));
        if (found == catalog.libraries_.end()) {
          logging::Debugf("Version catalog \"%s\": bundle \"%s\" names no library \"%s\"", source,
                          std::string(key.str()), *alias);
          continue;
        }
        bundle.push_back(found->second);
      }
      catalog.bundles_[AccessorPath(key.str())] = std::move(bundle);
    }
  }
  if (const toml::table* plugins = document["plugins"].as_table()) {
    for (const auto& [key, node] : *plugins) {
      std::pair<std::string, std::string> plugin;
      if (std::optional<std::string> text = node.value<std::string>()) {
        size_t colon = text->find(':');
        plugin.first = text->substr(0, colon);
        if (colon != std::string::npos) plugin.second = text->substr(colon + 1);
      } else if (const toml::table* table = node.as_table()) {
        plugin.first = (*table)["id"].value_or(std::string());
        if (const toml::node* version = table->get("version")) {
          plugin.second = VersionOf(*version, catalog.versions_);
        }
      }
      if (!plugin.first.empty()) catalog.plugins_[AccessorPath(key.str())] = plugin;
    }
  }
  // Versions are looked up by accessor path too.
  std::map<std::string, std::string, std::less<>> versions;
  for (const auto& [alias, version] : catalog.versions_) versions[AccessorPath(alias)] = version;
  catalog.versions_ = std::move(versions);
  return catalog;
}

const CatalogLibrary* VersionCatalog::FindLibrary(std::string_view path) const {
  auto it = libraries_.find(path);
  return it == libraries_.end() ? nullptr : &it->second;
}

const std::vector<CatalogLibrary>* VersionCatalog::FindBundle(std::string_view path) const {
  constexpr std::string_view kPrefix = "bundles.";
  if (path.substr(0, kPrefix.size()) != kPrefix) return nullptr;
  auto it = bundles_.find(path.substr(kPrefix.size()));
  return it == bundles_.end() ? nullptr : &it->second;
}

const std::string* VersionCatalog::FindVersion(std::string_view path) const {
  constexpr std::string_view kPrefix = "versions.";
  if (path.substr(0, kPrefix.size()) != kPrefix) return nullptr;
  auto it = versions_.find(path.substr(kPrefix.size()));
  return it == versions_.end() ? nullptr : &it->second;
}

const std::pair<std::string, std::string>* VersionCatalog::FindPlugin(std::string_view path) const {
  constexpr std::string_view kPrefix = "plugins.";
  if (path.substr(0, kPrefix.size()) != kPrefix) return nullptr;
  auto it = plugins_.find(path.substr(kPrefix.size()));
  return it == plugins_.end() ? nullptr : &it->second;
}

void VersionCatalog::AddVersion(std::string_view alias, std::string version) {
  versions_[AccessorPath(alias)] = std::move(version);
}

void VersionCatalog::AddLibrary(std::string_view alias, CatalogLibrary library) {
  libraries_[AccessorPath(alias)] = std::move(library);
}

void VersionCatalog::AddBundle(std::string_view alias, const std::vector<std::string>& members) {
  std::vector<CatalogLibrary> bundle;
  for (const std::string& member : members) {
    if (const CatalogLibrary* library = FindLibrary(AccessorPath(member))) {
      bundle.push_back(*library);
    } else {
      logging::Debugf("Version catalog: bundle \"%s\" names no library \"%s\"", std::string(alias),
                      member);
    }
  }
  bundles_[AccessorPath(alias)] = std::move(bundle);
}

void VersionCatalog::AddPlugin(std::string_view alias, std::string id, std::string version) {
  plugins_[AccessorPath(alias)] = {std::move(id), std::move(version)};
}

bool VersionCatalog::HasEntriesBelow(std::string_view path) const {
  const std::string prefix = std::string(path) + ".";
  auto below = [&](const auto& table, std::string_view strip) {
    std::string_view p = prefix;
    if (!strip.empty()) {
      if (!p.starts_with(strip)) return false;
      p.remove_prefix(strip.size());
    }
    auto it = table.lower_bound(p);
    return it != table.end() && std::string_view(it->first).starts_with(p);
  };
  return below(libraries_, "") || below(bundles_, "bundles.") || below(versions_, "versions.") ||
         below(plugins_, "plugins.");
}

}  // namespace tw::gradle
