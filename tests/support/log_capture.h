// Log capture for tests: every line the loggers write while a LogCapture lives.
#pragma once

#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/environment.h"
#include "util/logging.h"

namespace tw::testing {

// Puts in use, while it lives, a plain sink in the given mode (debug included by default) that
// writes every log line to a temporary file; Finish() returns them.
class LogCapture {
 public:
  explicit LogCapture(logging::Mode mode = logging::Mode::kVerbose)
      : file_(OpenTempFile()), sink_(SystemEnv(), file_, file_) {
    sink_.SetModeStyle(mode, logging::Style::kPlain);
    use_.emplace(sink_);
  }
  ~LogCapture() {
    if (!finished_) Finish();
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Stops capturing and returns what was written.
  std::string Finish() {
    finished_ = true;
    use_.reset();
    std::string out;
    char buf[4096];
    ::lseek(file_, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(file_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(file_);
    return out;
  }

 private:
  static int OpenTempFile() {
    char name[] = "/tmp/tw-log-XXXXXX";
    int fd = ::mkstemp(name);
    ::unlink(name);
    return fd;
  }

  bool finished_ = false;
  int file_;
  logging::LogSink sink_;
  std::optional<logging::UseLogSink> use_;
};

// The lines of a log text that carry a level prefix ("[DEBUG] ", "[INFO] ", "[WARN] ",
// "[ERROR] "), in order.
inline std::vector<std::string> LevelLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    for (const char* prefix : {"[DEBUG] ", "[INFO] ", "[WARN] ", "[ERROR] "}) {
      if (line.rfind(prefix, 0) == 0) {
        lines.push_back(line);
        break;
      }
    }
  }
  return lines;
}

// A plain sink on the process's standard output and error in the given mode, in use while it
// lives (for code run in a child process whose streams a test reads).
class LogToStandardStreams {
 public:
  explicit LogToStandardStreams(logging::Mode mode) : sink_(SystemEnv(), 1, 2), use_(sink_) {
    sink_.SetModeStyle(mode, logging::Style::kPlain);
  }

 private:
  logging::LogSink sink_;
  logging::UseLogSink use_;
};

}  // namespace tw::testing
