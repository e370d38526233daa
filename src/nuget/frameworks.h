// Target frameworks: TFM parsing, long names from .nuspec files, compatibility between
// frameworks and the preference between candidates, framework reference packages, and the
// choice of a .nuspec dependency group.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuget/versions.h"
#include "util/error.h"

namespace tw::nuget {

struct Framework {
  // ".NETFramework", ".NETCore", ".NETCoreApp" or ".NETStandard"
  std::string FrameworkIdentifier;
  std::string PlatformIdentifier;  // "", "Windows", "Android", "iOS" or as written
  PkgVersionPtr PlatformVersion;   // null when none is written
  std::string Tfm;                 // as given, short net5+ forms completed
  PkgVersionPtr FrameworkVersion;
};

// Frameworks are not changed once built; null stands for an absent framework.
using FrameworkPtr = std::shared_ptr<const Framework>;

struct DecomposedTFM {
  std::string Tfm;  // completed
  std::string Identifier;
  std::string Version;
  std::string Platform;
  std::string PlatformVersion;
};

// A framework from a TFM; version parse errors are returned unchanged.
Result<FrameworkPtr> NewFramework(std::string_view tfm);

// The short TFM of a .nuspec group's framework name (.NETFramework4.7.2 gives net472), and
// whether the name was recognised.
std::pair<std::string, bool> CanonicalTFM(std::string_view name);

// The short TFM of a framework version folder name (v4.7.2 gives net472, v6.0 gives net6.0).
std::pair<std::string, bool> DotnetFrameworkName(std::string_view name);

// tfm, or "nil" for an absent framework.
std::string String(const FrameworkPtr& f);
// tfm up to its first "-", or "nil" for an absent framework.
std::string BaseString(const FrameworkPtr& f);
// "packages.config" for .NETFramework, else "PackageReference".
std::string DefaultRestoreStyle(const FrameworkPtr& f);

// Base TFM to the base TFMs whose assets it can use, most preferred first.
const std::map<std::string, std::vector<std::string>>& CompatibleTFMs();

// Whether f can use assets built for other.
bool HasCompatibleFramework(const FrameworkPtr& f, const FrameworkPtr& other);

// The candidate that f prefers of a and b (either may be null), or null.
FrameworkPtr PreferredCompatibleFramework(const FrameworkPtr& f, const FrameworkPtr& a,
                                          const FrameworkPtr& b);

// Whether a package name is one of the framework reference packages.
bool IsFrameworkDepName(std::string_view name);

// The key of the .nuspec dependency group to use for the target framework, given the group
// keys (short TFMs; the empty text for a group without a framework).
std::string SelectGroupTfm(const std::vector<std::string>& group_keys, const FrameworkPtr& target);

template <class Groups>
std::string SelectGroupTfm(const Groups& groups, const FrameworkPtr& target) {
  std::vector<std::string> keys;
  keys.reserve(groups.size());
  for (const auto& entry : groups) keys.push_back(entry.first);
  return SelectGroupTfm(keys, target);
}

}  // namespace tw::nuget
