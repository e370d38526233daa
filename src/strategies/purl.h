// Package URLs: pkg:<type>/<namespace>/<name>@<version>?<qualifiers>, each part percent-encoded,
// the qualifiers sorted by key and left out when empty.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tw::strategies {

struct PackageUrl {
  std::string Type;       // "maven", "nuget", "generic"
  std::string Namespace;  // "/"-separated segments, each encoded on its own; may be empty
  std::string Name;
  std::string Version;  // may be empty
  std::map<std::string, std::string> Qualifiers;

  std::string String() const;
};

// Percent-encodes every byte but ASCII letters, digits and ".", "-", "_", "~".
std::string PurlEncode(std::string_view text);

// pkg:maven/<group>/<artifact>@<version>, with the classifier and the file type (extension) as
// qualifiers when given and not the plain jar.
PackageUrl MavenPackageUrl(std::string_view group, std::string_view artifact,
                           std::string_view version, std::string_view classifier,
                           std::string_view extension);

// pkg:nuget/<id>@<version>.
PackageUrl NugetPackageUrl(std::string_view id, std::string_view version);

// pkg:generic/<module name>: the name's directory part is the namespace.
PackageUrl GenericModuleUrl(std::string_view module_name, std::string_view version);

}  // namespace tw::strategies
