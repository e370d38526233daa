/*
 * Joins and tests "/"-separated paths purely as text; the three-part join folds the two-part one,
 * so empty elements drop out at each step.
 */
#include "maven/file_paths.h"

#include "util/paths.h"

namespace tw::maven {

std::string PathJoin(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return CleanPath(b);
  if (b.empty()) return CleanPath(a);
  // Both parts are non-empty here; an empty first part joined this way would turn a relative path
  // into an absolute one.
  return CleanPath(std::string(a) + "/" + std::string(b));
}

std::string PathJoin(std::string_view a, std::string_view b, std::string_view c) {
  return PathJoin(PathJoin(a, b), c);
}

bool PathIsAbs(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace tw::maven
