// Log capture for tests: every line the loggers write while a LogCapture lives.
#pragma once

#include <unistd.h>

#include <string>

#include "util/logging.h"

namespace tw::testing {

// Captures every log line (debug included) written while it is alive. The loggers write to the
// standard streams as they were at start-up, so those descriptors are redirected.
class LogCapture {
 public:
  LogCapture() {
    logging::SetModeStyle(logging::Mode::kVerbose, logging::Style::kPlain);
    char name[] = "/tmp/tw-log-XXXXXX";
    file_ = ::mkstemp(name);
    ::unlink(name);
    for (int i = 0; i < 2; ++i) {
      target_[i] = i == 0 ? logging::NormalStdout() : logging::NormalStderr();
      saved_[i] = ::dup(target_[i]);
      ::dup2(file_, target_[i]);
    }
  }
  ~LogCapture() {
    if (!finished_) Finish();
  }
  // Stops capturing and returns what was written.
  std::string Finish() {
    finished_ = true;
    for (int i = 0; i < 2; ++i) {
      ::dup2(saved_[i], target_[i]);
      ::close(saved_[i]);
    }
    std::string out;
    char buf[4096];
    ::lseek(file_, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(file_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(file_);
    logging::SetModeStyle(logging::Mode::kNormal, logging::Style::kPlain);
    return out;
  }

 private:
  bool finished_ = false;
  int file_ = -1;
  int target_[2] = {-1, -1};
  int saved_[2] = {-1, -1};
};

}  // namespace tw::testing
