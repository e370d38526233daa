#include "util/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/file_error.h"
#include "util/format.h"
#include "util/logging.h"

namespace tw {
namespace {

Status Check(const struct stat& st, const std::string& path) {
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return Ok();
  const std::string kind = FileKindText(st.st_mode);
  logging::Warnf("Skipping \"%s\": not a regular file (%s), it is not opened", path, kind);
  return Error(std::make_shared<FileErrorNode>(
      Sprintf("open %s: not a regular file (%s)", path, kind), EINVAL));
}

}  // namespace

std::string FileKindText(unsigned mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "an unknown kind of entry";
}

Status RefuseSpecialFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Ok();
  return Check(st, path);
}

Status RefuseSpecialFd(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Ok();
  return Check(st, path);
}

Result<std::string> ReadSmallFile(const std::string& path, size_t max_size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    // A socket cannot be opened at all: named as what it is.
    if (err == ENXIO) TW_RETURN_IF_ERROR(RefuseSpecialFile(path));
    return FileError("open", path, err);
  }
  struct Closer {
    int Fd;
    ~Closer() { ::close(Fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FileError("fstat", path, errno);
  if (!S_ISREG(st.st_mode)) {
    TW_RETURN_IF_ERROR(Check(st, path));
    return FileError("read", path, EISDIR);
  }
  if (static_cast<uint64_t>(st.st_size) > max_size) {
    return Errorf("read %s: file is larger than %d bytes", path, max_size);
  }
  // The size the file had when opened (the records read this way are replaced whole, by a
  // rename, never written in place).
  std::string content(static_cast<size_t>(st.st_size), '\0');
  size_t have = 0;
  while (have < content.size()) {
    ssize_t n = ::read(fd, content.data() + have, content.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError("read", path, errno);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  content.resize(have);
  return content;
}

}  // namespace tw
