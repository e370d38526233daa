#include "util/regular_file.h"

#include <sys/stat.h>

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

}  // namespace tw
