// Unpacking .nupkg archives into package folders, and installing a package folder so that it
// is never seen half-written.
//
// Layout of an unpacked package (cacheDir / lower-cased id / normalised version /):
//   <id>.<version>.nupkg          the archive's copy
//   <id>.<version>.nupkg.sha512   standard Base64 of its SHA-512 (88 characters, no line end)
//   every entry of the archive    the manifest's name lower-cased, "\" read as "/"
// Files are written with mode 0600, folders with 0700.
#pragma once

#include <zip.h>

#include <functional>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/limits.h"

namespace tw::nuget {

// Bounds on what one archive may write to disk, checked while each entry inflates.
struct UnpackLimits {
  size_t EntrySize = kMaxUnpackedEntrySize;
  size_t PackageSize = kMaxUnpackedPackageSize;
};

// Copies the archive at `nupkg_path` to `download_location` (creating its folder), unpacks every
// entry beside the copy and writes the copy's ".sha512" file. Files already written stay on
// failure: callers use it inside InstallPackageFolder.
Status ExtractNugetPackage(const std::string& nupkg_path, const std::string& download_location);

// Unpacks the archive at `archive_path` into its own folder and writes its ".sha512" file
// (steps shared by extractNugetPackage and the remote download). The digest is taken from the
// archive before any entry is written, and no entry may write the archive, its ".sha512" (in
// any letter case) or a file written already (a second manifest). Errors are not wrapped.
Status UnpackArchiveBeside(const std::string& archive_path, const UnpackLimits& limits = {});

// Writes the folder's ".nupkg.metadata" for the archive at `archive_path` (unpacked beside it
// with its ".sha512" file), as NuGet writes it for a package it installed: {"version": 2,
// "contentHash": the ".sha512" text, "source": `source`, the feed it came from}.
Status WritePackageMetadata(const std::string& archive_path, const std::string& source);

// The "source" the package folder's ".nupkg.metadata" names (empty when it names none).
Result<std::string> ReadPackageSource(const std::string& package_dir);

// Makes `result_dir` appear complete or not at all: `fill` writes the package into a fresh
// temporary folder beside it (same parent, a name starting with "." that no listing takes for
// a version), which is renamed to `result_dir` only when `fill` succeeded. On failure the
// temporary folder is removed and `result_dir` stays absent. When another process completed
// `result_dir` meanwhile, its folder is kept and this one dropped.
Status InstallPackageFolder(const std::string& result_dir,
                            const std::function<Status(const std::string& staging_dir)>& fill);

}  // namespace tw::nuget
