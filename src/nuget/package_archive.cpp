#include "nuget/package_archive.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "nuget/package_archive_internal.h"
#include "nuget/package_source.h"
#include "util/file_error.h"
#include "util/format.h"
#include "util/json_writer.h"
#include "util/limits.h"
#include "util/paths.h"
#include "util/regular_file.h"
#include "util/strings.h"
#include "util/xml_decoder.h"

namespace tw::nuget {
namespace {

Status MakeDirs(const std::string& dir);

constexpr char kPackageMetadataFile[] = ".nupkg.metadata";

// Closes a file descriptor when it goes away.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; a failure reads "close <path>: <reason>".
  Status Close(const std::string& path) {
    int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    if (rc != 0) return FileError("close", path, errno);
    return Ok();
  }

 private:
  int fd_;
};

Status WriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError("write", path, errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return Ok();
}

// Creates (or truncates) a regular file with mode 0600; links are not followed.
Result<int> CreateFile(const std::string& path, int extra_flags = 0) {
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | extra_flags, 0600);
  if (fd < 0) return FileError("open", path, errno);
  return fd;
}

Status CopyFile(const std::string& from, const std::string& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return FileError("open", from, errno);
  TW_TRY(int out_fd, CreateFile(to, O_RDWR));
  Fd out(out_fd);
  std::vector<char> buffer(1 << 16);
  while (true) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError("read", from, errno);
    }
    if (n == 0) break;
    TW_RETURN_IF_ERROR(WriteAll(out.get(), buffer.data(), static_cast<size_t>(n), to));
  }
  TW_RETURN_IF_ERROR(out.Close(to));
  return Ok();
}

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool IsAbsoluteEntryName(const std::string& name) {
  if (!name.empty() && name[0] == '/') return true;
  // A drive prefix ("C:" or "C:/...") names another volume.
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Writes the entry's bytes to a new file `target` (never over an existing file or link); an
// entry that inflates past `max_size` bytes, or past what is left of `budget`, fails, and the
// part written is removed.
Status WriteEntry(zip_t* archive, zip_uint64_t index, const std::string& target, size_t max_size,
                  size_t* budget) {
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (file == nullptr) return Errorf("open zip entry: %s", zip_strerror(archive));
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
  TW_TRY(int fd, CreateFile(target, O_WRONLY | O_EXCL));
  Fd out(fd);
  auto fail = [&](Error error) -> Status {
    (void)out.Close(target);
    ::unlink(target.c_str());
    return error;
  };
  std::vector<char> buffer(1 << 16);
  size_t total = 0;
  while (true) {
    zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
    if (n < 0) return fail(Errorf("read zip entry: %s", zip_file_strerror(file)));
    if (n == 0) break;
    total += static_cast<size_t>(n);
    if (total > max_size) {
      return fail(Errorf("read zip entry %s: inflates to more than %d bytes",
                         zip_get_name(archive, index, ZIP_FL_ENC_RAW), max_size));
    }
    if (budget != nullptr && total > *budget) {
      return fail(Errorf("read zip entry %s: the package inflates past its limit",
                         zip_get_name(archive, index, ZIP_FL_ENC_RAW)));
    }
    Status written = WriteAll(out.get(), buffer.data(), static_cast<size_t>(n), target);
    if (!written.ok()) return fail(written.error());
  }
  if (budget != nullptr) *budget -= total;
  TW_RETURN_IF_ERROR(out.Close(target));
  return Ok();
}

// The entry's name as a path below the package folder: "\" read as "/", empty and "."
// elements dropped. Fails for names that climb out of the folder or name another root.
Result<std::string> EntryPath(const std::string& stored) {
  std::string name = stored;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (("/" + name + "/").find("/../") != std::string::npos) {
    return Error("extractZipEntry: Illegal occurrence of \"..\" in zip entry name: " + stored);
  }
  if (IsAbsoluteEntryName(name)) {
    return Error("extractZipEntry: Illegal absolute path in zip entry name: " + stored);
  }
  std::string clean;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string_view element(name.data() + start, slash - start);
    if (!element.empty() && element != ".") {
      if (!clean.empty()) clean += '/';
      clean += element;
    }
    start = slash + 1;
  }
  // A folder entry keeps its closing "/".
  if (!name.empty() && name.back() == '/' && !clean.empty()) clean += '/';
  return clean;
}

Status ExtractEntry(zip_t* archive, zip_uint64_t index, const std::string& dest_dir,
                    const std::vector<std::string>& kept, size_t entry_limit, size_t* budget) {
  const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  if (raw == nullptr) {
    return Error::Wrap(Error(zip_strerror(archive)), "extractZipEntry");
  }
  const std::string stored = raw;
  TW_TRY(std::string name, EntryPath(stored));
  // The files that vouch for the package (its archive, the archive's digest) are the
  // program's own: no entry may stand in for them, in any letter case.
  for (const std::string& own : kept) {
    if (AsciiLower(name) == AsciiLower(own)) {
      return Error("extractZipEntry: zip entry " + stored + " would replace the package's " + own);
    }
  }
  std::string target_dir = dest_dir;
  std::string file_name = name;
  if (size_t slash = name.rfind('/'); slash != std::string::npos) {
    target_dir = dest_dir + "/" + name.substr(0, slash);
    file_name = name.substr(slash + 1);
    TW_RETURN_IF_ERROR_WRAP(MakeDirs(target_dir), "extractZipEntry");
  }
  if (file_name.empty()) return Ok();
  // The manifest is read into memory later and so is bounded by the document limit; the other
  // entries (assemblies, content) are only written to disk, within the entry limit.
  size_t max_size = entry_limit;
  if (file_name.size() >= 7 && AsciiLower(file_name.substr(file_name.size() - 7)) == ".nuspec") {
    file_name = AsciiLower(file_name);
    max_size = kMaxDocumentSize;
  }
  // An entry never writes over a file already there: not over an earlier entry of the same
  // name (a second manifest), nor over anything the folder held before.
  Status written = WriteEntry(archive, index, target_dir + "/" + file_name, max_size, budget);
  if (!written.ok() && FileErrorCode(written.error()) == EEXIST) {
    return Error("extractZipEntry: zip entry " + stored + " would replace " + name +
                 ", written already");
  }
  TW_RETURN_IF_ERROR_WRAP(written, "extractZipEntry");
  return Ok();
}

// Creates a folder and its missing parents with mode 0700.
Status MakeDirs(const std::string& dir) {
  if (dir.empty()) return Ok();
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return FileError("mkdir", dir, ENOTDIR);
  }
  std::string parent = PathDir(dir);
  if (parent != dir) TW_RETURN_IF_ERROR(MakeDirs(parent));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return FileError("mkdir", dir, errno);
  return Ok();
}

}  // namespace

Status ExtractZipEntry(zip_t* archive, zip_uint64_t index, const std::string& dest_dir) {
  return ExtractEntry(archive, index, dest_dir, {}, kMaxUnpackedEntrySize, nullptr);
}

Result<std::string> FileSha512Base64(const std::string& path) {
  Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return FileError("open", path, errno);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) != 1) {
    return Error("SHA-512 digest cannot be set up");
  }
  std::vector<char> buffer(1 << 16);
  while (true) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError("read", path, errno);
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest,
                                static_cast<int>(length));
  encoded.resize(static_cast<size_t>(written));
  return encoded;
}

Status UnpackArchiveBeside(const std::string& archive_path, const UnpackLimits& limits) {
  const std::string dir = PathDir(archive_path);
  const std::string archive_name = PathBase(archive_path);
  const std::string sha_path = archive_path + ".sha512";
  TW_RETURN_IF_ERROR(RefuseSpecialFile(archive_path));
  // The digest is of the archive as it came, taken before any entry is written.
  TW_TRY(std::string sha, FileSha512Base64(archive_path));
  int code = 0;
  zip_t* archive = zip_open(archive_path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) {
    return Errorf("zip: %s: %s", archive_path, ZipErrorText(code));
  }
  std::unique_ptr<zip_t, void (*)(zip_t*)> closer(archive, zip_discard);
  const std::vector<std::string> kept = {archive_name, archive_name + ".sha512"};
  size_t budget = limits.PackageSize;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    TW_RETURN_IF_ERROR(
        ExtractEntry(archive, static_cast<zip_uint64_t>(i), dir, kept, limits.EntrySize, &budget));
  }
  closer.reset();
  TW_TRY(int fd, CreateFile(sha_path, O_WRONLY | O_EXCL));
  Fd out(fd);
  TW_RETURN_IF_ERROR(WriteAll(out.get(), sha.data(), sha.size(), sha_path));
  TW_RETURN_IF_ERROR(out.Close(sha_path));
  return Ok();
}

Status WritePackageMetadata(const std::string& archive_path, const std::string& source) {
  TW_TRY(std::string hash, ReadWholeFile(archive_path + ".sha512", 4096));
  std::string text = "{\n  \"version\": 2,\n  \"contentHash\": ";
  AppendJsonString(text, hash, HtmlChars::kAsIs);
  text += ",\n  \"source\": ";
  AppendJsonString(text, source, HtmlChars::kAsIs);
  text += "\n}";
  const std::string path = JoinPath(PathDir(archive_path), kPackageMetadataFile);
  TW_TRY(int fd, CreateFile(path, O_WRONLY));
  Fd out(fd);
  TW_RETURN_IF_ERROR(WriteAll(out.get(), text.data(), text.size(), path));
  return out.Close(path);
}

Result<std::string> ReadPackageSource(const std::string& package_dir) {
  TW_TRY(std::string text, ReadSmallFile(JoinPath(package_dir, kPackageMetadataFile), 1 << 16));
  const nlohmann::json metadata = nlohmann::json::parse(text, nullptr, false);
  if (!metadata.is_object()) return Errorf("%s: not a JSON object", kPackageMetadataFile);
  auto source = metadata.find("source");
  if (source == metadata.end() || !source->is_string()) return std::string();
  return source->get<std::string>();
}

Status ExtractNugetPackage(const std::string& nupkg_path, const std::string& download_location) {
  TW_RETURN_IF_ERROR_WRAP(MakeDirs(PathDir(download_location)), "extractNugetPackage");
  TW_RETURN_IF_ERROR_WRAP(CopyFile(nupkg_path, download_location), "extractNugetPackage");
  TW_RETURN_IF_ERROR_WRAP(UnpackArchiveBeside(download_location), "extractNugetpackage");
  return Ok();
}

namespace {

// Staging folders of installs into `parent` that a killed run left behind: those named for the
// staging marker and older than this, next to `fresh`, a staging folder just made.
constexpr int64_t kStaleStagingSeconds = 3600;

void RemoveStaleStagingFolders(const std::string& parent, const std::string& fresh) {
  struct stat now {};
  if (::stat(fresh.c_str(), &now) != 0) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(parent, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string path = it->path().string();
    if (path == fresh || it->path().filename().string().rfind(".tw-partial-", 0) != 0) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (now.st_mtime - st.st_mtime > kStaleStagingSeconds) {
      std::error_code removed;
      std::filesystem::remove_all(path, removed);
    }
  }
}

}  // namespace

Status InstallPackageFolder(const std::string& result_dir,
                            const std::function<Status(const std::string& staging_dir)>& fill) {
  const std::string parent = PathDir(result_dir);
  TW_RETURN_IF_ERROR(MakeDirs(parent));
  std::string pattern = parent + "/.tw-partial-" + PathBase(result_dir) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return FileError("mkdtemp", pattern, errno);
  const std::string staging = pattern;
  RemoveStaleStagingFolders(parent, staging);
  auto drop_staging = [&staging] {
    std::error_code ec;
    std::filesystem::remove_all(staging, ec);
  };
  Status filled = fill(staging);
  if (!filled.ok()) {
    drop_staging();
    return filled;
  }
  if (::rename(staging.c_str(), result_dir.c_str()) != 0) {
    int err = errno;
    struct stat st;
    bool completed_elsewhere = (err == ENOTEMPTY || err == EEXIST) &&
                               ::stat(result_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    drop_staging();
    if (!completed_elsewhere) return FileError("rename", staging, err);
  }
  return Ok();
}

}  // namespace tw::nuget
