// A strategy's view of the directory scan: it is shown every entry and keeps its module files.
#pragma once

#include <map>
#include <string>

namespace tw::scan {

// The paths a strategy has selected so far; a selected path maps to true.
using SelectedFiles = std::map<std::string, bool>;

class FileVisitor {
 public:
  virtual ~FileVisitor() = default;
  // Looks at one entry (file or directory, by its full path) and returns the strategy's set,
  // with the path added as true when the strategy wants it.
  virtual SelectedFiles Visit(const std::string& path, SelectedFiles selected) const = 0;
};

}  // namespace tw::scan
