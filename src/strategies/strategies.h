// The strategy registry, the scan for module files and the build loop.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "re2/re2.h"
#include "strategies/output_model.h"
#include "strategies/resolver.h"
#include "util/error.h"

namespace tw::scan {
class FileVisitor;
}

namespace tw::strategies {

using StrategyName = std::string;  // "MAVEN", "GRADLE" or "MSBUILD"
using EnabledSet = std::map<StrategyName, bool>;
using ModuleTable = std::map<std::string, ModuleInfo>;

// Turns a strategy's module files into modules: target directory, the strategy's files, the
// skip-binary-downloads flag and the run's resolver.
using ProjectBuilder = std::function<Result<ModuleTable>(
    const std::string& target_dir, const std::vector<std::string>& files,
    bool skip_binary_downloads, DependencyResolver& resolver)>;

class Strategy {
 public:
  virtual ~Strategy() = default;
  virtual std::unique_ptr<scan::FileVisitor> GetFileVisitor() const = 0;
  virtual ProjectBuilder GetProjectBuilder() const = 0;
};

using Exclusions = std::vector<std::shared_ptr<const re2::RE2>>;
using StrategyTable = std::map<StrategyName, const Strategy*>;

// "MAVEN", "GRADLE", "MSBUILD" -> their strategies.
const StrategyTable& AvailableStrategies();

// Adds `name` ("DEFAULT", "MAVEN", "GRADLE" or "MSBUILD") to the enabled set.
Result<EnabledSet> EnableStrategy(const std::string& name, std::optional<EnabledSet> enabled);

// Scans target_dir once with every enabled strategy's visitor.
Result<std::map<StrategyName, std::vector<std::string>>> IdentifyProjectFiles(
    const std::string& target_dir, const StrategyTable& strategies, const Exclusions& exclusions);

// Runs the enabled strategies' builders in byte order of their names and merges their modules.
ModuleTable BuildProjectFiles(const std::string& target_dir,
                              const std::map<StrategyName, std::vector<std::string>>& files,
                              const StrategyTable& strategies, bool skip_binary_downloads,
                              DependencyResolver& resolver);

}  // namespace tw::strategies
