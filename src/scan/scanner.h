// The one walk of the target directory: prunes excluded entries and lets every strategy's
// visitor pick its module files.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "re2/re2.h"
#include "scan/file_visitor.h"
#include "util/error.h"

namespace tw::scan {

// The "--exclude" patterns, in command-line order.
using Exclusions = std::vector<std::shared_ptr<const re2::RE2>>;
using Visitors = std::map<std::string, std::unique_ptr<FileVisitor>>;
using IdentifiedFiles = std::map<std::string, std::vector<std::string>>;

class Scanner {
 public:
  Scanner(Visitors visitors, Exclusions exclusions)
      : visitors_(std::move(visitors)), exclusions_(std::move(exclusions)) {}
  Scanner(Scanner&&) = default;
  Scanner& operator=(Scanner&&) = default;

  // Walks target_dir (absolute, clean) and returns, per strategy name, the selected paths.
  // Only a walk that cannot start is an error; unreadable entries are logged and skipped.
  Result<IdentifiedFiles> IdentifyFiles(const std::string& target_dir) const;

 private:
  Visitors visitors_;
  Exclusions exclusions_;
};

// Fails when no visitor is given.
Result<Scanner> NewScanner(Visitors visitors, Exclusions exclusions);

}  // namespace tw::scan
