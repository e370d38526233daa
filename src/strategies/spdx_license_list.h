// The SPDX licence list compiled into the program: generated when the build is configured from
// the list's licenses.json (see CMakeLists.txt and scripts/gen_spdx_licenses.py).
#pragma once

#include <cstddef>

namespace tw::strategies {

struct SpdxLicenseEntry {
  const char* Id;
  const char* Name;
  const char* Urls;  // the reference URLs, separated by line feeds
};

extern const char kSpdxLicenseListVersionText[];
extern const SpdxLicenseEntry kSpdxLicenseEntries[];
extern const size_t kSpdxLicenseEntryCount;

}  // namespace tw::strategies
