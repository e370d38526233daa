// The program's entry: global options, logging set-up, the command table, the help command,
// error records and exit codes, and the last-resort handler for fatal run-time errors.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/usage_parser.h"
#include "util/environment.h"
#include "util/error.h"
#include "util/logging.h"

namespace tw::cli {

// What becomes of the run-wide caches once the command is done: freed, or left to the end of
// the process when it is about to exit (freeing their records one by one would only delay it).
enum class RunEnd { kFreeCaches, kProcessExits };

// Runs the program with the process's command line and returns the exit code.
int ProgramMain(int argc, char** argv, const Environment& env, RunEnd end = RunEnd::kFreeCaches);

// The program version, fixed when the program is built.
extern const char* const kVersion;

// The global usage text and the usage text of the help command.
extern const char* const kGlobalUsage;
extern const char* const kHelpUsage;

// The exit code of a run that did what it was asked (help and version shown included).
inline constexpr int kExitSuccess = 0;
// The exit code of a malformed command line or a user error.
inline constexpr int kExitUserError = 1;
// The exit code of any other error, fatal run-time errors included.
inline constexpr int kExitOperationalError = 2;

// A command's function: takes the environment, the global and the command options maps and
// what becomes of the run's caches; returns the process's exit code, or the error that ends it
// with an error record.
using CommandFunction = Result<int> (*)(const Environment& env, const OptionsMap& global,
                                        OptionsMap& command, RunEnd end);

struct CommandEntry {
  std::string Usage;  // grammar and help screen at once
  CommandFunction Function;
};

// Command word (exact) to command.
const std::map<std::string, CommandEntry>& Commands();

// A command line parsed against a usage text: the options, or, when the parser printed the help
// screen, the version or a usage error instead, the exit code the process ends with.
struct ParsedArgs {
  OptionsMap Options;
  std::optional<int> ExitCode;
};

}  // namespace tw::cli
