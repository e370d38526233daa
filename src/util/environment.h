// What a run reads from the machine it runs on: environment variables, the user's home
// directory, the working directory and the clock. One Environment is made by the front end and
// handed down to everything that needs it (as ninja hands down its DiskInterface); tests make
// their own with FakeEnvironment instead of replacing process-wide functions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"
#include "util/time_value.h"

namespace tw {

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
};

// The machine itself: the process environment, $HOME, getcwd and the real-time clock.
class SystemEnvironment : public Environment {
 public:
  std::optional<std::string> GetEnv(const std::string& name) const override;
  std::vector<std::string> Variables() const override;
  Result<std::string> UserHome() const override;
  Result<std::string> Abs(const std::string& path) const override;
  TimeValue Now() const override;
};

// A fixed environment for tests: variables from a map, a given home and working directory
// and a fixed time. Unset home gives the same error as the system environment.
class FakeEnvironment : public Environment {
 public:
  std::map<std::string, std::string> Vars;
  std::optional<std::string> Home;
  std::string WorkingDir = "/";
  TimeValue Time;

  std::optional<std::string> GetEnv(const std::string& name) const override;
  // The entries of Vars in name order.
  std::vector<std::string> Variables() const override;
  Result<std::string> UserHome() const override;
  Result<std::string> Abs(const std::string& path) const override;
  TimeValue Now() const override { return Time; }
};

}  // namespace tw
