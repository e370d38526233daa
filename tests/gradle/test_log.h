// Captures what the loggers write to the normal standard output, in verbose mode.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"
#include "util/logging.h"

namespace tw::gradle {

class CapturedLog {
 public:
  // `file` receives the log lines while the object lives (or until Stop).
  explicit CapturedLog(const std::string& file) : file_(file) {
    logging::SetModeStyle(logging::Mode::kVerbose, logging::Style::kPlain);
    fd_ = logging::NormalStdout();
    saved_ = ::dup(fd_);
    int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, fd_);
    ::close(out);
  }
  ~CapturedLog() { Stop(); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Stops capturing and answers everything captured.
  std::string Stop() {
    if (saved_ >= 0) {
      ::dup2(saved_, fd_);
      ::close(saved_);
      saved_ = -1;
      logging::SetModeStyle(logging::Mode::kNormal, logging::Style::kPlain);
    }
    return testing::ReadFile(file_);
  }

 private:
  std::string file_;
  int fd_ = -1;
  int saved_ = -1;
};

}  // namespace tw::gradle
