// The strategy registry, the scan for module files and the build loop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "re2/re2.h"
#include "run/run_context.h"
#include "scan/file_visitor.h"
#include "scan/scanner.h"
#include "strategies/output_model.h"
#include "util/error.h"

namespace tw::strategies {

class SbomCollector;

using StrategyName = std::string;  // "MAVEN", "GRADLE" or "MSBUILD"
using EnabledSet = std::map<StrategyName, bool>;
using ModuleTable = std::map<std::string, ModuleInfo>;

inline constexpr const char* kStrategyMaven = "MAVEN";
inline constexpr const char* kStrategyGradle = "GRADLE";
inline constexpr const char* kStrategyMSBuild = "MSBUILD";
inline constexpr const char* kStrategyDefault = "DEFAULT";

// What a strategy's builder is given: the target directory, the strategy's module files, how far
// resolutions go and the run's context.
struct BuildRequest {
  std::string TargetDir;
  std::vector<std::string> Files;
  ResolutionType Type = ResolutionType::kFullResolution;
  const RunContext& Run;
  // Collects what the SBOM documents are written from; null when none is asked for.
  SbomCollector* Sbom = nullptr;
  // Takes each module as soon as it is made (the output file is written as the run goes); when
  // null, the strategy returns its modules in its table.
  ModuleSink* Sink = nullptr;
};

// Hands a made module on: to the request's sink, else into the strategy's table.
void EmitModule(const BuildRequest& request, ModuleTable& modules, ModuleInfo module);

class Strategy {
 public:
  virtual ~Strategy() = default;
  virtual std::unique_ptr<scan::FileVisitor> GetFileVisitor() const = 0;
  // Turns the strategy's module files into modules.
  virtual Result<ModuleTable> BuildModules(const BuildRequest& request) const = 0;
};

using Exclusions = scan::Exclusions;
using StrategyTable = std::map<StrategyName, const Strategy*>;
using StrategyFiles = std::map<StrategyName, std::vector<std::string>>;

// "MAVEN", "GRADLE", "MSBUILD" -> their strategies.
const StrategyTable& AvailableStrategies();

// Adds `name` ("DEFAULT", "MAVEN", "GRADLE" or "MSBUILD") to the enabled set (a new set when
// none is given).
Result<EnabledSet> EnableStrategy(const std::string& name, std::optional<EnabledSet> enabled);

// Scans target_dir once with every enabled strategy's visitor.
Result<StrategyFiles> IdentifyProjectFiles(const std::string& target_dir,
                                           const StrategyTable& strategies,
                                           const Exclusions& exclusions);

// Runs the enabled strategies' builders in byte order of their names, handing every module to
// `sink` as it is made (a second model of the same file goes into the first one's OtherViews;
// the first strategy's module of a file comes first); returns what the run lost.
RunTally BuildProjectFiles(const std::string& target_dir, const StrategyFiles& files,
                           const StrategyTable& strategies, ResolutionType type,
                           const RunContext& run, SbomCollector* sbom, ModuleSink& sink);

}  // namespace tw::strategies
