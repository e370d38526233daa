#include "util/file_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "util/file_error.h"
#include "util/regular_file.h"

namespace tw {
namespace {

std::string Hex(const unsigned char* bytes, unsigned n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (unsigned i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

struct ContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

}  // namespace

Result<FileDigests> DigestFile(const std::string& path) {
  // Opened without blocking, and read only as a regular file: a named pipe in its place must not
  // hold up the run (the flag does not change how a regular file reads).
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return FileError("open", path, errno);
  struct Closer {
    int Fd;
    ~Closer() { ::close(Fd); }
  } closer{fd};
  TW_RETURN_IF_ERROR(RefuseSpecialFd(fd, path));
  // The algorithms are looked up once, not at every file (the lookup costs more than digesting a
  // small jar).
  static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  static EVP_MD* const kSha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  Context sha256(EVP_MD_CTX_new());
  Context sha1(EVP_MD_CTX_new());
  if (!sha256 || !sha1 || kSha256 == nullptr || kSha1 == nullptr ||
      EVP_DigestInit_ex2(sha256.get(), kSha256, nullptr) != 1 ||
      EVP_DigestInit_ex2(sha1.get(), kSha1, nullptr) != 1) {
    return Error("DigestFile: the digests could not be set up");
  }
  // Not zeroed: read() fills what is used (most artifacts are far smaller than the block).
  constexpr size_t kBlock = size_t{1} << 16;
  std::unique_ptr<unsigned char[]> block = std::make_unique_for_overwrite<unsigned char[]>(kBlock);
  for (;;) {
    ssize_t n = ::read(fd, block.get(), kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError("read", path, errno);
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(sha256.get(), block.get(), static_cast<size_t>(n)) != 1 ||
        EVP_DigestUpdate(sha1.get(), block.get(), static_cast<size_t>(n)) != 1) {
      return Error("DigestFile: digest update failed");
    }
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  FileDigests digests;
  if (EVP_DigestFinal_ex(sha256.get(), out, &len) != 1) return Error("DigestFile: digest failed");
  digests.Sha256 = Hex(out, len);
  if (EVP_DigestFinal_ex(sha1.get(), out, &len) != 1) return Error("DigestFile: digest failed");
  digests.Sha1 = Hex(out, len);
  return digests;
}

std::string Base64ToHex(std::string_view base64) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!base64.empty() && (base64.back() == '\n' || base64.back() == '\r' ||
                             base64.back() == ' ' || base64.back() == '=')) {
    base64.remove_suffix(1);
  }
  std::vector<unsigned char> bytes;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : base64) {
    int v = value(c);
    if (v < 0) return "";
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
    }
  }
  if (bytes.empty()) return "";
  return Hex(bytes.data(), static_cast<unsigned>(bytes.size()));
}

}  // namespace tw
