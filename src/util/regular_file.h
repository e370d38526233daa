// Reading outside files only when they are what a reader can read. A named pipe would block the
// run on its open, a device could be read without end: neither is opened. Readers keep their
// own errors for missing files and directories.
#pragma once

#include <string>

#include "util/error.h"

namespace tw {

// What a file-system entry is, for messages: "a named pipe", "a character device",
// "a block device", "a socket", "a directory" or "a symbolic link".
std::string FileKindText(unsigned mode);

// Fails for an entry at `path` (links followed) that is neither a regular file nor a directory,
// after a WARN line naming it: "open <path>: not a regular file (a named pipe)". A missing entry
// or a directory passes (the reader's own open reports them). Nothing is opened.
Status RefuseSpecialFile(const std::string& path);

// The same test on a descriptor a reader opened (with O_NONBLOCK, so that an entry swapped for
// a pipe after RefuseSpecialFile does not block the open).
Status RefuseSpecialFd(int fd, const std::string& path);

// The content of a small regular file with few system calls (an open that does not block, one
// fstat, reads to its end), for files read by the thousand: anything but a regular file is
// refused as RefuseSpecialFd refuses it, a file larger than `max_size` with an error.
Result<std::string> ReadSmallFile(const std::string& path, size_t max_size);

}  // namespace tw
