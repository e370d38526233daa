// A strategy's view of the directory scan: it is shown every entry and keeps its module files.
#pragma once

#include <string>
#include <vector>

namespace tw::scan {

class FileVisitor {
 public:
  virtual ~FileVisitor() = default;
  // Filled in by the scanner work: the visiting operations and the collected file list.
};

}  // namespace tw::scan
