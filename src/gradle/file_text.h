// Reading a whole file into memory for the Gradle readers.
#pragma once

#include <string>

#include "util/error.h"

namespace tw::gradle {

// Reads the whole file at `path`. When `missing` is given, it is set to whether the failure (if
// any) was that the file does not exist.
Result<std::string> ReadFileText(const std::string& path, bool* missing = nullptr);

}  // namespace tw::gradle
