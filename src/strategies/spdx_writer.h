// The SPDX 2.3 JSON document of a run.
#pragma once

#include <string>

#include "strategies/sbom_records.h"

namespace tw::strategies {

// The document as one line of JSON followed by a line feed, appended to `out` and handed to
// `drain` between entries.
void AppendSpdx(std::string& out, const SbomDocument& doc, const SbomRunInfo& run,
                const SbomTextDrain& drain);

// "SPDXRef-" or "LicenseRef-" and the text with every character but letters, digits, "." and
// "-" made "-".
std::string SpdxIdOf(std::string_view prefix, std::string_view text);

}  // namespace tw::strategies
