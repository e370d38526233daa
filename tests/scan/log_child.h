// Log lines of a test, taken from a child process.
//
// The loggers write to the standard output saved when the mode is first set, so a test cannot
// redirect them once the process runs. Instead the test runs itself again, as the only test of a
// child process whose standard streams are pipes from the start, and reads the lines there.
//
//   TEST(Suite, Name) {
//     if (InLogChild()) { ...code that logs, using LogChildArg()...; return; }
//     ...prepare...; ChildLog log = RunThisTestInChild(arg);
//     EXPECT_THAT(log.lines, ...);
//   }
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "util/logging.h"

namespace tw::testing {

inline bool InLogChild() { return std::getenv("TW_LOG_CHILD") != nullptr; }

// The text the parent handed to the child.
inline std::string LogChildArg() {
  const char* arg = std::getenv("TW_LOG_CHILD_ARG");
  return arg != nullptr ? arg : "";
}

struct ChildLog {
  // The lines that carry a level prefix ("[DEBUG] ", "[INFO] ", "[WARN] ", "[ERROR] "), in the
  // order written (standard output first, then standard error).
  std::vector<std::string> lines;
  std::string out;
  std::string err;
  int exit_code = -1;
};

inline ChildLog RunThisTestInChild(const std::string& arg) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ChildLog log;
  if (n <= 0) {
    ADD_FAILURE() << "cannot find the test program";
    return log;
  }
  exe[n] = '\0';
  RunOptions options;
  options.program = exe;
  options.args = {std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()};
  options.env["TW_LOG_CHILD"] = "1";
  options.env["TW_LOG_CHILD_ARG"] = arg;
  options.timeout_seconds = 120;
  RunResult result = RunProgram(options);
  log.out = result.out;
  log.err = result.err;
  log.exit_code = result.exit_code;
  for (const std::string* text : {&result.out, &result.err}) {
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
      for (const char* prefix : {"[DEBUG] ", "[INFO] ", "[WARN] ", "[ERROR] "}) {
        if (line.rfind(prefix, 0) == 0) {
          log.lines.push_back(line);
          break;
        }
      }
    }
  }
  EXPECT_EQ(log.exit_code, 0) << "child test failed:\n" << log.out << log.err;
  return log;
}

// Inside the child: show every level, as plain lines.
inline void LogEverything() {
  logging::SetModeStyle(logging::Mode::kVerbose, logging::Style::kPlain);
}

}  // namespace tw::testing
