// Parts of the strategies' driver that only its tests call.
#pragma once

#include "strategies/strategies.h"

namespace tw::strategies {

// BuildProjectFiles into a table of modules: the modules merged as the sink form merges them.
// Never fails.
ModuleTable BuildProjectFiles(const std::string& target_dir, const StrategyFiles& files,
                              const StrategyTable& strategies, ResolutionType type,
                              const RunContext& run, SbomCollector* sbom = nullptr);

}  // namespace tw::strategies
