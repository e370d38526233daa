#include "net/admission.h"

#include <openssl/evp.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "util/format.h"
#include "util/strings.h"

namespace tw::net {

namespace {

// Whether a file of this name is a zip archive by its extension (jar, aar, war, ear, rar, zip,
// nupkg), compared without regard to case.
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

// Nothing when the file opens as a consistent zip archive, else why not.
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

}  // namespace

Result<std::string> FileDigestHex(const std::string& path, const std::string& algorithm) {
  const EVP_MD* md = algorithm == "md5" ? EVP_md5() : EVP_sha1();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return Errorf("open %s: %s", path, std::strerror(errno));
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), md, nullptr);
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) EVP_DigestUpdate(ctx.get(), buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return Errorf("read %s: failed", path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

DocumentCheck BinaryCheckFor(std::string_view name) {
  DocumentCheck check;
  check.MaxSize = kMaxBinaryDownloadSize;
  if (IsZipArchiveName(name)) check.Accept = CheckZipArchive;
  return check;
}

}  // namespace tw::net
