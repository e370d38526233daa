// Digests of a file's content, read once in blocks.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace tw {

struct FileDigests {
  std::string Sha256;  // lower-case hex
  std::string Sha1;    // lower-case hex
};

// SHA-256 and SHA-1 of the file's content, both from one read of it.
Result<FileDigests> DigestFile(const std::string& path);

// Lower-case hex of a standard base64 text (a NuGet package's .sha512 file); empty when the text
// is not base64.
std::string Base64ToHex(std::string_view base64);

}  // namespace tw
