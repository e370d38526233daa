// The property map of one MSBuild project: property names are stored lower-cased, and a name
// that was never set reads as the empty text.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "util/environment.h"

namespace tw::msbuild {

// The key under which a property name is stored: the name with ASCII letters lower-cased.
std::string PropertyKey(std::string_view name);

class PropertyMap {
 public:
  PropertyMap() = default;
  PropertyMap(std::initializer_list<std::pair<const std::string, std::string>> entries);

  // The value of the property, or the empty text when it is not set. Never adds a key.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  void Set(std::string_view name, std::string value);
  void Erase(std::string_view name);

  // The entries, keyed by lower-cased name, in ascending key order.
  const std::map<std::string, std::string>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

  // The run's environment, which property functions such as [System.DateTime]::Now read; set
  // with the project's reserved properties. Copies of the map share it.
  const Environment* environment() const { return environment_; }
  void UseEnvironment(const Environment& env) { environment_ = &env; }

 private:
  std::map<std::string, std::string> entries_;
  const Environment* environment_ = nullptr;
};

}  // namespace tw::msbuild
