/*
 * Answers file-mode queries from a map keyed by the path text as given, calling stat only on a
 * miss.
 */
#include "util/stat_cache.h"

#include <sys/stat.h>

#include <cerrno>

#include "util/file_error.h"

namespace tw {
namespace {

Result<unsigned> StatMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileError("stat", path, errno);
  return static_cast<unsigned>(st.st_mode);
}

}  // namespace

Result<unsigned> StatCache::Mode(const std::string& path) {
  if (auto found = modes_.find(path); found != modes_.end()) return found->second;
  Result<unsigned> mode = StatMode(path);
  // Only successes are stored, so a file that appears after a failed query is found by the next
  // one.
  if (mode.ok()) modes_.emplace(path, *mode);
  return mode;
}

Result<unsigned> StatCache::Mode(StatCache* cache, const std::string& path) {
  return cache != nullptr ? cache->Mode(path) : StatMode(path);
}

}  // namespace tw
