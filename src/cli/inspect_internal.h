// Parts of the inspect command that only its tests call: the checks of its arguments.
#pragma once

#include "cli/inspect.h"

namespace tw::cli {

// Parses an absolute http or https URL; returns it re-serialised with a lower-case scheme.
Result<std::string> ParseRepoUrl(const std::string& text);

Result<InspectOptions> ValidateArgs(const Environment& env, const OptionsMap& global,
                                    OptionsMap& command);

// A user error DIRECTORY-NOT-EXIST with `not_exist_msg` when the path is absent, NOT-DIRECTORY
// with `not_dir_msg` when it is not a directory.
Status ValidateDirExists(const std::string& not_exist_msg, const std::string& not_dir_msg,
                         const std::string& path);

Result<strategies::Exclusions> ValidateExclusions(const std::vector<std::string>& patterns);

Status ValidateOutputFilePath(const std::string& path);

// The URLs in their normalised text form, in input order.
Result<std::vector<std::string>> ValidateRepositories(const std::vector<std::string>& urls);

Result<strategies::StrategyTable> ValidateStrategies(const std::vector<std::string>& names);

}  // namespace tw::cli
