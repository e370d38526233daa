/*
 * Creates leaf errors that carry an errno value and reads that value back from the end of a cause
 * chain, so wrapping never hides it.
 */
#include "util/file_error.h"

#include <cerrno>

#include "util/strings.h"

namespace tw {

Error FileError(std::string_view op, std::string_view path, int code) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += ErrnoText(code);
  return Error(std::make_shared<FileErrorNode>(std::move(text), code));
}

Error ErrNotExist() {
  return Error(std::make_shared<FileErrorNode>("file does not exist", ENOENT));
}

int FileErrorCode(const Error& error) {
  const auto* node = error.Innermost().As<FileErrorNode>();
  return node != nullptr ? node->code() : 0;
}

bool IsNotFound(const Error& error) {
  const int code = FileErrorCode(error);
  // ENOTDIR is what a path yields when one of its parents is a regular file.
  return code == ENOENT || code == ENOTDIR;
}

}  // namespace tw
