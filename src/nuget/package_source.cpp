/*
 * Lower-cases only the letters A to Z, so multi-byte UTF-8 characters pass through unchanged.
 */
#include "nuget/package_source.h"

namespace tw::nuget {

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace tw::nuget
