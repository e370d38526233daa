// Parts of the scanner that only its tests call.
#pragma once

#include "scan/scanner.h"

namespace tw::scan {

// Whether an entry is left out of the walk: directories whose lower-cased name starts with ".",
// "vendor" or "node_modules", and every entry whose path relative to target_dir matches one of
// the exclusions anywhere.
bool ShouldExclude(const Exclusions& exclusions, bool is_dir, const std::string& target_dir,
                   const std::string& path);

}  // namespace tw::scan
