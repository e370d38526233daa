#include "msbuild/property_map.h"

namespace tw::msbuild {

std::string PropertyKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

PropertyMap::PropertyMap(std::initializer_list<std::pair<const std::string, std::string>> entries) {
  for (const auto& [name, value] : entries) Set(name, value);
}

std::string PropertyMap::Get(std::string_view name) const {
  auto it = entries_.find(PropertyKey(name));
  return it == entries_.end() ? std::string() : it->second;
}

bool PropertyMap::Has(std::string_view name) const {
  return entries_.count(PropertyKey(name)) != 0;
}

void PropertyMap::Set(std::string_view name, std::string value) {
  entries_[PropertyKey(name)] = std::move(value);
}

void PropertyMap::Erase(std::string_view name) { entries_.erase(PropertyKey(name)); }

}  // namespace tw::msbuild
