// The inspect command: validation of its options, the inspection itself and the output file.
#pragma once

#include <string>
#include <vector>

#include "cli/app.h"
#include "cli/usage_parser.h"
#include "run/run_context.h"
#include "strategies/output_model.h"
#include "strategies/sbom_records.h"
#include "strategies/strategies.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::cli {

// The exit code of a run that lost something, with "--fail-on-incomplete".
inline constexpr int kExitIncomplete = 3;

// The usage text of the inspect command (grammar and help screen).
extern const char* const kInspectUsage;

// The accepted "--conf" keys.
extern const std::vector<std::string> kAllowedConfArgs;

// The validated options of one inspection.
struct InspectOptions {
  std::string TargetDir;      // absolute
  std::string OutputFile;     // absolute
  std::string CyclonedxFile;  // absolute; empty when not asked for
  std::string SpdxFile;       // absolute; empty when not asked for
  bool SkipBinaryDownloads = false;
  // "--fail-on-incomplete": a run that lost a module, a component or a dependency ends with
  // kExitIncomplete.
  bool FailOnIncomplete = false;
  strategies::Exclusions Exclusions;
  strategies::StrategyTable Strategies;
  BlessedRepoUrlsMap BlessedRepos;
};

// The command function of "inspect"; the global options are not used. Adds the repository
// options to the "--conf" list of `command`. The exit code is kExitSuccess, or kExitIncomplete
// for a run that lost something with "--fail-on-incomplete".
Result<int> InspectCmd(const Environment& env, const OptionsMap& global, OptionsMap& command,
                       RunEnd end);

}  // namespace tw::cli
