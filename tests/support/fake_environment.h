// The one environment tests make: every part of what a run reads from the machine can be given
// (variables, home, working directory, clock, temporary directory, what /proc/self says) or
// taken from the machine itself. It needs nothing but the util layer, so that the fuzz targets
// use it too.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/environment.h"

namespace tw::testing {

// Made as it is, nothing of the machine shows: no variables, no home, the working directory
// "/", the clock stopped at the epoch. MachineEnvironment() starts from the machine instead.
class FakeEnvironment : public Environment {
 public:
  // Variables set (a value) or unset (nullopt); the others are the machine's when
  // MachineVariables is true, else unset.
  std::map<std::string, std::optional<std::string>> Vars;
  bool MachineVariables = false;
  // The user's home directory; none or empty fails as an unset $HOME does.
  std::optional<std::string> Home;
  // The directory relative paths are taken from; none: the process's own.
  std::optional<std::string> WorkingDir = "/";
  // When set, Abs fails with this text for every path that contains AbsErrorFor (every path
  // when that is empty), as where the working directory cannot be had.
  std::optional<std::string> AbsError;
  std::string AbsErrorFor;
  // The clock; none: the machine's.
  std::optional<TimeValue> Time = TimeValue{};
  // The directory for temporary files; none: found from the variables as the machine's is.
  std::optional<std::string> TempDirPath;
  // What /proc/self would say; an empty ExecutablePath is not known.
  ProcessSelf Self;

  std::optional<std::string> GetEnv(const std::string& name) const override;
  // With MachineVariables, the machine's variables in process order (those of Vars replaced or
  // left out), then the other variables Vars sets, in name order; else those of Vars alone.
  std::vector<std::string> Variables() const override;
  Result<std::string> UserHome() const override;
  Result<std::string> Abs(const std::string& path) const override;
  TimeValue Now() const override;
  Result<std::string> ExecutablePath() const override;
  std::string CommandLine() const override { return Self.CommandLine; }
  std::string TempDir() const override;

 private:
  SystemEnvironment machine_;
};

// The machine's variables, working directory and clock, with the given home directory (none:
// UserHome fails as with an unset $HOME).
FakeEnvironment MachineEnvironment(std::optional<std::string> home);

}  // namespace tw::testing
