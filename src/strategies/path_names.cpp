/*
 * Works on the text alone, without touching the file system.
 */
#include "strategies/path_names.h"

namespace tw::strategies {

std::string PathExt(std::string_view path) {
  // Scanning backwards stops at the slash: "x.tar.gz" gives ".gz", "a.b/c" gives nothing.
  for (size_t i = path.size(); i > 0; --i) {
    if (path[i - 1] == '/') break;
    if (path[i - 1] == '.') return std::string(path.substr(i - 1));
  }
  return "";
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace tw::strategies
