#include "nuget/package_source.h"

#include <cerrno>
#include <cstring>

#include "util/strings.h"

namespace tw::nuget {

namespace {}  // namespace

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

bool IsNotFound(const Error& error) {
  const auto* node = error.Innermost().As<FileErrorNode>();
  return node != nullptr && (node->code() == ENOENT || node->code() == ENOTDIR);
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace tw::nuget
