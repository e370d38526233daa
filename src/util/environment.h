// What a run reads from the machine it runs on besides its files: environment variables, the
// user's home directory, the working directory, the clock, where temporary files go, and what
// main() read once from /proc/self (the program's path and command line). One Environment is
// made by main() and handed down to everything that needs it; tests make their own
// (tests/support/fake_environment.h) instead of replacing process-wide functions. Files are read
// and written on the real file system, which tests give temporary folders of their own
// (tests/support/temp_dir.h).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"
#include "util/time_value.h"

namespace tw {

// What main() reads once from /proc/self; empty texts when they could not be read.
struct ProcessSelf {
  // The running program's file, absolute.
  std::string ExecutablePath;
  // The program path and arguments joined by single blanks.
  std::string CommandLine;
};

// Reads /proc/self/exe and /proc/self/cmdline.
ProcessSelf ReadProcessSelf();

class Environment {
 public:
  virtual ~Environment() = default;

  // The value of an environment variable; nullopt when it is not set (an empty value is set).
  virtual std::optional<std::string> GetEnv(const std::string& name) const = 0;
  // Every variable as "NAME=value", in the order the process holds them.
  virtual std::vector<std::string> Variables() const = 0;
  // The user's home directory, absolute.
  virtual Result<std::string> UserHome() const = 0;
  // The absolute, cleaned form of a path; relative paths are taken from the working directory.
  virtual Result<std::string> Abs(const std::string& path) const = 0;
  // The current time with the local UTC offset.
  virtual TimeValue Now() const = 0;
  // The running program's file, absolute; an error when it is not known.
  virtual Result<std::string> ExecutablePath() const = 0;
  // The process's command line (program path and arguments joined by single blanks); empty when
  // it is not known.
  virtual std::string CommandLine() const = 0;
  // The directory for temporary files, as std::filesystem::temp_directory_path finds it through
  // GetEnv: the first of TMPDIR, TMP, TEMP and TEMPDIR that is set, "/tmp" when none is or when
  // the one set names no directory.
  virtual std::string TempDir() const;
};

// The machine itself: the process environment, $HOME, getcwd, the real-time clock and what
// main() read from /proc/self (nothing when made without it).
class SystemEnvironment : public Environment {
 public:
  SystemEnvironment() = default;
  explicit SystemEnvironment(ProcessSelf self) : self_(std::move(self)) {}

  std::optional<std::string> GetEnv(const std::string& name) const override;
  std::vector<std::string> Variables() const override;
  Result<std::string> UserHome() const override;
  Result<std::string> Abs(const std::string& path) const override;
  TimeValue Now() const override;
  Result<std::string> ExecutablePath() const override;
  std::string CommandLine() const override { return self_.CommandLine; }

 private:
  ProcessSelf self_;
};

}  // namespace tw
