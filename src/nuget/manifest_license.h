// What a package's manifest says of its licence and of its use: <license type="...">,
// <licenseUrl> and <developmentDependency>.
#pragma once

#include <string>

#include "util/error.h"

namespace tw::nuget {

struct NuspecLicense {
  std::string Type;        // metadata>license@type: "expression" or "file" (as written, trimmed)
  std::string License;     // metadata>license, trimmed
  std::string LicenseUrl;  // metadata>licenseUrl, trimmed
  bool DevelopmentDependency = false;  // metadata>developmentDependency is "true"
};

// Reads the manifest; a file that does not exist gives an empty record.
Result<NuspecLicense> ReadNuspecLicense(const std::string& nuspec_file);

}  // namespace tw::nuget
