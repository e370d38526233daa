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
  ProjectBuilder GetProjectBuilder() const override;
};

}  // namespace tw::strategies
