// What a downloaded binary must be before it is placed where later runs find it: an archive
// (jar, aar, war, nupkg, ...) answered with 200 must open as a zip archive whose central
// directory agrees with its entries; an HTML page or a body cut short does not.
#pragma once

#include <string>
#include <string_view>

#include "net/downloader.h"
#include "util/error.h"

namespace tw::net {

// The check of a binary download: at most kMaxBinaryDownloadSize bytes and, for an archive by
// its name, a readable zip archive.
DocumentCheck BinaryCheckFor(std::string_view name);

// The lower-case hex digest of a file: "sha1" or "md5".
Result<std::string> FileDigestHex(const std::string& path, const std::string& algorithm);

}  // namespace tw::net
