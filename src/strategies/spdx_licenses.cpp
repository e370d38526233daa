#include "strategies/spdx_licenses.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "strategies/spdx_license_list.h"
#include "util/strings.h"

namespace tw::strategies {

namespace {

std::string Key(std::string_view text) { return AsciiLower(std::string(TrimAsciiSpace(text))); }

struct LicenseTable {
  std::string Version;
  std::vector<SpdxLicense> Licenses;
  // Lower-cased id, name and reference URLs -> index into licenses. Ids win over names and
  // names over URLs when two entries share a text.
  std::unordered_map<std::string, size_t> ByText;
};

const LicenseTable& Table() {
  static const LicenseTable kTable = [] {
    LicenseTable t;
    t.Version = kSpdxLicenseListVersionText;
    t.Licenses.reserve(kSpdxLicenseEntryCount);
    for (size_t i = 0; i < kSpdxLicenseEntryCount; ++i) {
      t.Licenses.push_back({kSpdxLicenseEntries[i].Id, kSpdxLicenseEntries[i].Name});
    }
    t.ByText.reserve(kSpdxLicenseEntryCount * 4);
    for (size_t i = 0; i < t.Licenses.size(); ++i) t.ByText.emplace(Key(t.Licenses[i].Id), i);
    for (size_t i = 0; i < t.Licenses.size(); ++i) {
      if (!t.Licenses[i].Name.empty()) t.ByText.emplace(Key(t.Licenses[i].Name), i);
    }
    for (size_t i = 0; i < kSpdxLicenseEntryCount; ++i) {
      std::string_view urls = kSpdxLicenseEntries[i].Urls;
      while (!urls.empty()) {
        size_t end = urls.find('\n');
        if (end == std::string_view::npos) end = urls.size();
        if (end > 0) t.ByText.emplace(Key(urls.substr(0, end)), i);
        urls.remove_prefix(std::min(urls.size(), end + 1));
      }
    }
    return t;
  }();
  return kTable;
}

}  // namespace

const std::string& SpdxLicenseListVersion() { return Table().Version; }

const SpdxLicense* FindSpdxLicense(std::string_view text) {
  const LicenseTable& table = Table();
  std::string key = Key(text);
  if (key.empty()) return nullptr;
  auto found = table.ByText.find(key);
  return found == table.ByText.end() ? nullptr : &table.Licenses[found->second];
}

DeclaredLicense LicenseFromNameAndUrl(std::string_view name, std::string_view url) {
  DeclaredLicense out;
  out.Url = std::string(TrimAsciiSpace(url));
  const SpdxLicense* known = FindSpdxLicense(name);
  if (known == nullptr) known = FindSpdxLicense(url);
  if (known != nullptr) {
    out.Form = DeclaredLicense::Kind::kSpdxId;
    out.Text = known->Id;
    return out;
  }
  out.Text = std::string(TrimAsciiSpace(name));
  if (out.Text.empty()) out.Text = out.Url;
  return out;
}

}  // namespace tw::strategies
