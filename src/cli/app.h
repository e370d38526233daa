// The program's entry: global options, logging set-up, the command table, the help command,
// error records and exit codes, and the last-resort handler for fatal run-time errors.
#pragma once

#include <map>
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
extern const char* const Version;

// The global usage text and the usage text of the help command.
extern const char* const kGlobalUsage;
extern const char* const kHelpUsage;

// A command's function: takes the environment, the global and the command options maps and
// what becomes of the run's caches.
using CommandFunction = Status (*)(const Environment& env, const OptionsMap& global,
                                   OptionsMap& command, RunEnd end);

struct CommandEntry {
  std::string Usage;  // grammar and help screen at once
  CommandFunction Function;
};

// Command word (exact) to command.
const std::map<std::string, CommandEntry>& Commands();

// Parses the words after the program path against the global usage text (help, version and
// malformed command lines end the process) and checks the global options.
Result<OptionsMap> ParseArgs(const std::vector<std::string>& args);

// Log mode and style of the run's sink from the global options.
void SetupLogging(logging::LogSink& log, const OptionsMap& global);

// The INFO line "tarnwick <version>".
void DisplayHeader();

// The error a command returns to end the process with `code` and no error record.
Error Exit(int code);

// The help command.
Status Help(const Environment& env, const OptionsMap& global, OptionsMap& command, RunEnd end);

}  // namespace tw::cli
