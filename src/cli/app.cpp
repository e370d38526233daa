#include "cli/app.h"

#include <execinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <optional>

#include "cli/cli_errors.h"
#include "cli/inspect.h"
#include "util/build_config.h"
#include "util/format.h"
#include "util/logging.h"

namespace tw::cli {
namespace {

// The help command.
Result<int> Help(const Environment& env, const OptionsMap& global, OptionsMap& command, RunEnd end);

void SetupLogging(logging::LogSink& log, const OptionsMap& global);

Result<ParsedArgs> ParseArgs(const std::vector<std::string>& args);

void DisplayHeader();

}  // namespace

const char* const kGlobalUsage = R"TXT(Tarnwick

USAGE:
   tarnwick (-h | --help)
   tarnwick (-v | --version)
   tarnwick [options] <command> [<args>...]

DESCRIPTION:
   Retrieve dependencies and other information from supported projects without
   requiring a build environment.

OPTIONS:
   -h --help                          Show this screen.
   -v --version                       Show version.
   -V --verbose                       Add debug messages;
                                      highest level of detail possible.
   -q --quiet                         Display only error messages.
   --machine-readable-output <style>  Set the output to be machine-readable.
                                      Style must be json.

COMMANDS:
   inspect                Build a best-effort model of all projects in the
                          given target directory.
)TXT";

const char* const kHelpUsage = R"TXT(Show help for a command.

USAGE:
    tarnwick help [<command>]

DESCRIPTION:
    The help command shows help for the specified command, or for tarnwick
    itself if no command name is provided.
)TXT";

const char* const kVersion = kBuildVersion;

namespace {

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Parses against a usage text; help, version and malformed command lines are printed on the
// process's current standard streams and give the exit code instead of options.
Result<ParsedArgs> ParseCommandLine(std::string_view doc, const std::vector<std::string>& argv,
                                    bool help_enabled, std::string_view version,
                                    bool options_first) {
  ParseOutcome outcome = ParseUsage(doc, argv, help_enabled, version, options_first);
  switch (outcome.Type) {
    case ParseOutcome::Kind::kOk:
      return ParsedArgs{std::move(outcome.Options), std::nullopt};
    case ParseOutcome::Kind::kHelp:
    case ParseOutcome::Kind::kVersion:
      WriteAll(1, outcome.Output + "\n");
      return ParsedArgs{{}, kExitSuccess};
    case ParseOutcome::Kind::kUsageError:
      WriteAll(2, outcome.Output + "\n");
      return ParsedArgs{{}, kExitUserError};
    case ParseOutcome::Kind::kLanguageError:
      break;
  }
  return Errorf("malformed usage text: %s", outcome.Output);
}

// Prints a usage text as the help screen.
int ShowHelp(std::string_view doc) {
  std::string text(doc);
  while (!text.empty() && text.front() == '\n') text.erase(0, 1);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  WriteAll(1, text + "\n");
  return kExitSuccess;
}

// Turns the command's error into its record and exit code.
int ReportCommandError(const Environment& env, const Error& error) {
  Error inner = error.Innermost();
  if (const auto* cli = inner.As<CLIError>()) {
    cli->Output(env);
    return cli->ErrorType == kUserErrorType ? kExitUserError : kExitOperationalError;
  }
  Error record =
      MakeCLIError(kOperationalErrorType, OperationalErrorCodeToString(kGenericUnexpectedError),
                   "An unexpected error occurred: " + error.Text(), error);
  record.As<CLIError>()->Output(env);
  return kExitOperationalError;
}

int Run(const std::vector<std::string>& args, const Environment& env, logging::LogSink& log,
        RunEnd end) {
  if (args.empty()) {
    WriteAll(logging::NormalStdout(), kGlobalUsage);
    return kExitSuccess;
  }

  auto parsed_global = ParseArgs(args);
  if (!parsed_global.ok()) {
    logging::LogError(parsed_global.error().Text());
    return kExitUserError;
  }
  if (parsed_global->ExitCode) return *parsed_global->ExitCode;
  const OptionsMap& global = parsed_global->Options;
  SetupLogging(log, global);

  const std::string word = GetText(global, "<command>").value_or("");
  auto it = Commands().find(word);
  if (it == Commands().end()) {
    DisplayHeader();
    Error unknown = NewUserErrorf(kInvalidCliCommand, "The command '%s' is not valid.", word);
    unknown.As<CLIError>()->Output(env);
    return kExitUserError;
  }

  std::vector<std::string> command_args = {word};
  for (const auto& a : GetList(global, "<args>")) command_args.push_back(a);
  auto parsed = ParseCommandLine(it->second.Usage, command_args, /*help_enabled=*/true, "",
                                 /*options_first=*/false);
  if (!parsed.ok()) return ReportCommandError(env, parsed.error());
  if (parsed->ExitCode) return *parsed->ExitCode;
  OptionsMap command_options = std::move(parsed->Options);
  if (command_options.count("help") == 0) DisplayHeader();

  OptionsMap global_options;
  for (const auto& [key, value] : global) {
    if (key.size() > 2 && key.compare(0, 2, "--") == 0) global_options[key] = value;
  }

  Result<int> exit_code = it->second.Function(env, global_options, command_options, end);
  if (exit_code.ok()) return *exit_code;
  return ReportCommandError(env, exit_code.error());
}

// The last resort: a fatal run-time error that escaped the main sequence.
int Fatal(const std::string& what) {
  WriteAll(2, "[ERROR] " + what + "\n");
  if (logging::CurrentMode() == logging::Mode::kVerbose) {
    void* frames[128];
    int n = ::backtrace(frames, 128);
    std::string trace;
    if (char** symbols = ::backtrace_symbols(frames, n)) {
      for (int i = 0; i < n; ++i) {
        trace += symbols[i];
        trace += '\n';
      }
      std::free(symbols);
    }
    WriteAll(1, trace + "\n");
  }
  return kExitOperationalError;
}

}  // namespace

const std::map<std::string, CommandEntry>& Commands() {
  static const std::map<std::string, CommandEntry> kTable = {
      {"inspect", CommandEntry{kInspectUsage, InspectCmd}},
      {"help", CommandEntry{kHelpUsage, Help}},
  };
  return kTable;
}

namespace {

// Parses the words after the program path against the global usage text and checks the global
// options.
Result<ParsedArgs> ParseArgs(const std::vector<std::string>& args) {
  TW_TRY(ParsedArgs parsed, ParseCommandLine(kGlobalUsage, args, /*help_enabled=*/true, kVersion,
                                             /*options_first=*/true));
  if (parsed.ExitCode) return parsed;
  const OptionsMap& options = parsed.Options;
  if (GetFlag(options, "--quiet") && GetFlag(options, "--verbose")) {
    return Error(
        "Quiet mode and verbose mode cannot be enabled at the same time.\n"
        "Please specify one of '--verbose' or '--quiet' but not both.");
  }
  if (auto style = GetText(options, "--machine-readable-output"); style && *style != "json") {
    return Errorf("Machine readable output style '%s' is not valid.", *style);
  }
  return parsed;
}

// Log mode and style of the run's sink from the global options.
void SetupLogging(logging::LogSink& log, const OptionsMap& global) {
  logging::Mode mode = logging::Mode::kNormal;
  if (GetFlag(global, "--quiet")) {
    mode = logging::Mode::kQuiet;
  } else if (GetFlag(global, "--verbose")) {
    mode = logging::Mode::kVerbose;
  }
  logging::Style style = GetText(global, "--machine-readable-output") == "json"
                             ? logging::Style::kJson
                             : logging::Style::kPlain;
  log.SetModeStyle(mode, style);
}

// The INFO line "tarnwick <version>".
void DisplayHeader() { logging::Info(std::string("tarnwick ") + kVersion); }

// The help command.
Result<int> Help(const Environment& /*env*/, const OptionsMap& /*global*/,
                 OptionsMap& command_options, RunEnd /*end*/) {
  std::optional<std::string> name = GetText(command_options, "<command>");
  if (!name.has_value()) return ShowHelp(kGlobalUsage);
  auto it = Commands().find(*name);
  if (it == Commands().end()) return Errorf("The command '%s' is not valid.", *name);
  if (*name == "help") return ShowHelp(kGlobalUsage);
  TW_TRY(ParsedArgs parsed, ParseCommandLine(it->second.Usage, {*name, "-h"},
                                             /*help_enabled=*/true, "", /*options_first=*/false));
  return parsed.ExitCode.value_or(kExitSuccess);
}

}  // namespace

int ProgramMain(int argc, char** argv, const Environment& env, RunEnd end) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  logging::LogSink log(env);
  logging::UseLogSink use_log(log);
  try {
    return Run(args, env, log, end);
  } catch (const std::exception& e) {
    return Fatal(e.what());
  } catch (...) {
    return Fatal("unknown fatal error");
  }
}

}  // namespace tw::cli
