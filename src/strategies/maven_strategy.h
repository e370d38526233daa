// The Maven strategy: pom.xml files are modules.
#pragma once

#include "strategies/strategies.h"

namespace tw::strategies {

// Selects every entry named pom.xml, in any letter case.
class MavenFileVisitor : public scan::FileVisitor {
 public:
  scan::SelectedFiles Visit(const std::string& path, scan::SelectedFiles selected) const override;
};

class MavenStrategy : public Strategy {
 public:
  std::unique_ptr<scan::FileVisitor> GetFileVisitor() const override;
  // Resolves every pom.xml of the scan, one after the other. A module that cannot be resolved
  // is left out; the builder itself does not fail.
  Result<ModuleTable> BuildModules(const BuildRequest& request) const override;
};

}  // namespace tw::strategies
