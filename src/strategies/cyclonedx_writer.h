// The CycloneDX 1.6 JSON document of a run.
#pragma once

#include <string>

#include "strategies/sbom_records.h"

namespace tw::strategies {

// The document as one line of JSON followed by a line feed, appended to `out` and handed to
// `drain` between entries.
void AppendCycloneDx(std::string& out, const SbomDocument& doc, const SbomRunInfo& run,
                     const SbomTextDrain& drain);

}  // namespace tw::strategies
