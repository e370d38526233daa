// Runs the built program (or any executable) as a child process and collects what it printed.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw::testing {

struct RunOptions {
  // Arguments after the program name.
  std::vector<std::string> Args;
  // Working directory of the child; empty keeps the caller's.
  std::string Cwd;
  // HOME of the child. Empty: a fresh temporary directory made for the run (and removed after
  // it), so that the child never sees the real home directory.
  std::string Home;
  // Variables set (or replaced) in the child's environment. A value of std::nullopt removes the
  // variable. The child starts from the caller's environment without HOME and the proxy
  // variables (http_proxy, https_proxy, all_proxy, no_proxy in both cases), so that a test sees
  // only what it sets here.
  std::map<std::string, std::optional<std::string>> Env;
  // Text written to the child's standard input (which is then closed).
  std::string StdinText;
  // The executable; empty means the program under test (TW_BINARY).
  std::string Program;
  // Seconds after which the child is killed (the result then has timed_out set). 0: no limit.
  int TimeoutSeconds = 600;
};

struct RunResult {
  std::string Out;    // everything written to standard output
  std::string Err;    // everything written to standard error
  int ExitCode = -1;  // exit status, or 128 + signal number when killed by a signal
  bool TimedOut = false;
};

// Runs the program and waits for it.
RunResult RunProgram(const RunOptions& options);
// Shorthand: the program under test with these arguments, fresh HOME, caller's directory.
RunResult RunProgram(const std::vector<std::string>& args);

// Runs `body` in a forked copy of the calling process whose standard output and error go to
// pipes, and collects them. The child ends (without running exit handlers) with the code that
// `body` returns, after flushing the C streams. Meant for code that changes process-wide state
// such as the standard file descriptors; `body` must not use test assertions.
RunResult RunInChild(const std::function<int()>& body);

// The path of the program under test.
std::string ProgramPath();

}  // namespace tw::testing
