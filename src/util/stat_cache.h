// stat(2) for the files a run looks at again and again (a local repository's POMs and jars are
// met once per module). One StatCache belongs to one run, which sees the files as they are when
// it starts: a successful answer is remembered, a failed one is asked again next time. The
// program never removes such files while it runs.
#pragma once

#include <string>
#include <unordered_map>

#include "util/error.h"

namespace tw {

class StatCache {
 public:
  // The file's mode (links followed), or the failure as a file error "stat <path>: <reason>"
  // that keeps the errno value (util/file_error.h).
  Result<unsigned> Mode(const std::string& path);

  // The same through an optional cache: without one, the file system is asked every time.
  static Result<unsigned> Mode(StatCache* cache, const std::string& path);

 private:
  std::unordered_map<std::string, unsigned> modes_;
};

}  // namespace tw
