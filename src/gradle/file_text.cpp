#include "gradle/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/file_error.h"
#include "util/format.h"
#include "util/limits.h"
#include "util/regular_file.h"

namespace tw::gradle {

Result<std::string> ReadFileText(const std::string& path) {
  TW_RETURN_IF_ERROR(RefuseSpecialFile(path));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    // The errno travels with the error, so that IsNotFound tells a missing file.
    return Error(
        std::make_shared<FileErrorNode>(Sprintf("open %s: %s", path, std::strerror(err)), err));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return Errorf("stat %s: %s", path, std::strerror(err));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Errorf("read %s: %s", path, std::strerror(EISDIR));
  }
  if (Status special = RefuseSpecialFd(fd, path); !special.ok()) {
    ::close(fd);
    return special.error();
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Errorf("read %s: %s", path, std::strerror(err));
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > kMaxDocumentSize) {
      ::close(fd);
      return Errorf("read %s: file is larger than %d bytes", path, kMaxDocumentSize);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace tw::gradle
