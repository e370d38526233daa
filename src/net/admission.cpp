#include "net/admission.h"

#include <zip.h>

#include <array>
#include <memory>

#include "util/format.h"
#include "util/strings.h"

namespace tw::net {

bool IsZipArchiveName(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kExtensions = {".jar", ".aar", ".war",  ".ear",
                                                                  ".rar", ".zip", ".nupkg"};
  for (std::string_view extension : kExtensions) {
    if (name.size() < extension.size()) continue;
    std::string_view tail = name.substr(name.size() - extension.size());
    bool same = true;
    for (size_t i = 0; i < tail.size() && same; ++i) {
      same = AsciiLower(tail[i]) == extension[i];
    }
    if (same) return true;
  }
  return false;
}

Status CheckZipArchive(const std::string& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Errorf("not a readable zip archive: %s", text);
  }
  zip_discard(archive);
  return Ok();
}

DocumentCheck BinaryCheckFor(std::string_view name) {
  DocumentCheck check;
  check.MaxSize = kMaxBinaryDownloadSize;
  if (IsZipArchiveName(name)) check.Accept = CheckZipArchive;
  return check;
}

}  // namespace tw::net
