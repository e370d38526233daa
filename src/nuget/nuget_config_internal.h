// Parts of NuGet configuration reading that only its tests call.
#pragma once

#include "nuget/nuget_config.h"

namespace tw::nuget {

// Opens a file for reading, tolerating a difference of letter case in the last path element:
// when the exact name is missing and exactly one name in the folder matches it without regard
// to case, that file is opened; otherwise the first not-found error is returned.
Result<OpenedFile> OpenCaseInsensitive(const std::string& path);

}  // namespace tw::nuget
