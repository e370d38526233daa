#include "strategies/spdx_licenses.h"

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "util/strings.h"

namespace tw::strategies {

extern const std::string_view kSpdxLicenseListJson;

namespace {

std::string Key(std::string_view text) { return AsciiLower(std::string(TrimAsciiSpace(text))); }

struct LicenseTable {
  std::string version;
  std::vector<SpdxLicense> licenses;
  // Lower-cased id, name and reference URLs -> index into licenses. Ids win over names and
  // names over URLs when two entries share a text.
  std::unordered_map<std::string, size_t> by_text;
};

const LicenseTable& Table() {
  static const LicenseTable table = [] {
    LicenseTable t;
    nlohmann::json list = nlohmann::json::parse(kSpdxLicenseListJson, nullptr, false);
    if (!list.is_object()) return t;
    t.version = list.value("licenseListVersion", "");
    const nlohmann::json& entries = list["licenses"];
    if (!entries.is_array()) return t;
    for (const nlohmann::json& entry : entries) {
      if (!entry.is_object() || !entry["licenseId"].is_string()) continue;
      t.licenses.push_back({entry["licenseId"].get<std::string>(), entry.value("name", "")});
    }
    for (size_t i = 0; i < t.licenses.size(); ++i) t.by_text.emplace(Key(t.licenses[i].Id), i);
    for (size_t i = 0; i < t.licenses.size(); ++i) {
      if (!t.licenses[i].Name.empty()) t.by_text.emplace(Key(t.licenses[i].Name), i);
    }
    size_t i = 0;
    for (const nlohmann::json& entry : entries) {
      if (!entry.is_object() || !entry["licenseId"].is_string()) continue;
      if (entry["reference"].is_string()) {
        t.by_text.emplace(Key(entry["reference"].get<std::string>()), i);
      }
      if (entry["seeAlso"].is_array()) {
        for (const nlohmann::json& url : entry["seeAlso"]) {
          if (url.is_string()) t.by_text.emplace(Key(url.get<std::string>()), i);
        }
      }
      ++i;
    }
    return t;
  }();
  return table;
}

}  // namespace

const std::string& SpdxLicenseListVersion() { return Table().version; }

const SpdxLicense* FindSpdxLicense(std::string_view text) {
  const LicenseTable& table = Table();
  std::string key = Key(text);
  if (key.empty()) return nullptr;
  auto found = table.by_text.find(key);
  return found == table.by_text.end() ? nullptr : &table.licenses[found->second];
}

DeclaredLicense LicenseFromNameAndUrl(std::string_view name, std::string_view url) {
  DeclaredLicense out;
  out.Url = std::string(TrimAsciiSpace(url));
  const SpdxLicense* known = FindSpdxLicense(name);
  if (known == nullptr) known = FindSpdxLicense(url);
  if (known != nullptr) {
    out.kind = DeclaredLicense::Kind::kSpdxId;
    out.Text = known->Id;
    return out;
  }
  out.Text = std::string(TrimAsciiSpace(name));
  if (out.Text.empty()) out.Text = out.Url;
  return out;
}

}  // namespace tw::strategies
