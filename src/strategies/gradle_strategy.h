// The Gradle strategy: every *.gradle and *.gradle.kts script is a Gradle file; the settings
// script is passed along but is not a module of its own.
#pragma once

#include <string>
#include <vector>

#include "re2/re2.h"
#include "strategies/strategies.h"

namespace tw::strategies {

// Selects every entry whose lower-cased name ends with ".gradle" or ".gradle.kts".
class GradleFileVisitor : public scan::FileVisitor {
 public:
  scan::SelectedFiles Visit(const std::string& path, scan::SelectedFiles selected) const override;
};

class GradleStrategy : public Strategy {
 public:
  std::unique_ptr<scan::FileVisitor> GetFileVisitor() const override;
  // Resolves the scripts one after the other, settings.gradle files left out. A module whose
  // resolution fails is left out after a debug line; the builder itself never fails.
  Result<ModuleTable> BuildModules(const BuildRequest& request) const override;
};

}  // namespace tw::strategies
