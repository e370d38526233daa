// Errors of file-system calls that keep the errno value, so that callers can tell a missing file
// from other failures through any number of wrapping levels.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace tw {

// The error node of a failed file-system call.
class FileErrorNode : public ErrorNode {
 public:
  FileErrorNode(std::string text, int code) : ErrorNode(std::move(text), nullptr), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// "<op> <path>: <reason>" with the errno value kept (for example "open /x/y: no such file or
// directory").
Error FileError(std::string_view op, std::string_view path, int code);

// The plain not-found error, "file does not exist" (ENOENT), for when there is no file operation
// to report.
Error ErrNotExist();

// The errno value of the innermost cause when it is a file-system error, else 0.
int FileErrorCode(const Error& error);

// Whether the innermost cause of the error is a not-found file-system error (ENOENT or
// ENOTDIR).
bool IsNotFound(const Error& error);

}  // namespace tw
