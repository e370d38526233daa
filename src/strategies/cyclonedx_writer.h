// The CycloneDX 1.6 JSON document of a run.
#pragma once

#include <string>

#include "strategies/sbom_records.h"

namespace tw::strategies {

// One line of JSON followed by a line feed.
std::string CycloneDxText(const SbomDocument& doc, const SbomRunInfo& run);

}  // namespace tw::strategies
