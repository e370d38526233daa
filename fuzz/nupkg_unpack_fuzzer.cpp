// Reads arbitrary bytes as a downloaded .nupkg: the archive is unpacked into a fresh package
// folder beside it, as a feed's package is, and the folder is then checked: nothing may have
// been written outside it, and the archive copy and its .sha512 must be what was downloaded.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_input.h"
#include "nuget/package_archive.h"
#include "nuget/package_archive_internal.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const std::string root = tw::fuzz::InputDir() + "/nupkg";
  std::error_code ec;
  // Each input starts from an empty folder; nothing but the folder and the input may be in the
  // input directory (an entry written outside the package folder would show here).
  fs::remove_all(root, ec);
  if (fs::exists(root)) std::abort();
  const std::string folder = root + "/pkg/1.0.0";
  fs::create_directories(folder, ec);
  const std::string archive = folder + "/pkg.1.0.0.nupkg";
  const std::string original = tw::fuzz::WriteInputFile("download.nupkg", data, size);
  if (!fs::copy_file(original, archive, ec) || ec) {
    std::fprintf(stderr, "copy to %s: %s\n", archive.c_str(), ec.message().c_str());
    std::abort();
  }
  for (const auto& entry : fs::directory_iterator(tw::fuzz::InputDir(), ec)) {
    const std::string name = entry.path().filename();
    if (name != "nupkg" && name != "download.nupkg") std::abort();
  }

  // Small bounds: an input directory in memory (/dev/shm) must not fill up with what one input
  // inflates to (the bounds themselves are what is tested).
  tw::Status unpacked =
      tw::nuget::UnpackArchiveBeside(archive, tw::nuget::UnpackLimits{1 << 20, 4 << 20});
  if (!unpacked.ok()) (void)unpacked.error().Text();

  // Whatever the archive held, the copy is the downloaded file and nothing left the folder.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (ReadAll(archive) != bytes) std::abort();
  if (unpacked.ok()) {
    auto sha = tw::nuget::FileSha512Base64(original);
    if (!sha.ok() || ReadAll(archive + ".sha512") != *sha) std::abort();
  }
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    if (entry.path().filename() != "pkg") std::abort();
  }
  for (const auto& entry : fs::directory_iterator(root + "/pkg", ec)) {
    if (entry.path().filename() != "1.0.0") std::abort();
  }
  fs::remove_all(root, ec);
  return 0;
}
