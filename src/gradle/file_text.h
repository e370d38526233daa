// Reading a whole file into memory for the Gradle readers.
#pragma once

#include <string>

#include "util/error.h"

namespace tw::gradle {

// Reads the whole file at `path`. A file that cannot be opened gives a file error that keeps the
// errno (IsNotFound tells a missing file).
Result<std::string> ReadFileText(const std::string& path);

}  // namespace tw::gradle
