// Parts of package archives that only their tests and fuzzers call.
#pragma once

#include "nuget/package_archive.h"

namespace tw::nuget {

// Writes entry `index` of the open archive under `dest_dir`. Entry names holding a ".."
// element, and absolute names ("/x", "C:x"), are refused; "\" separators are read as "/", empty
// and "." elements dropped; a file name ending in ".nuspec" (any case) is lower-cased and
// bounded by kMaxDocumentSize; a folder entry creates nothing. An entry never replaces a file
// (or link) already there, and one that inflates past its limit leaves no part behind.
Status ExtractZipEntry(zip_t* archive, zip_uint64_t index, const std::string& dest_dir);

// The standard Base64 (with padding) of the SHA-512 digest of the file.
Result<std::string> FileSha512Base64(const std::string& path);

}  // namespace tw::nuget
