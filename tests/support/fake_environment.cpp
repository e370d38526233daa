#include "support/fake_environment.h"

#include <set>

#include "util/paths.h"

namespace tw::testing {

std::optional<std::string> FakeEnvironment::GetEnv(const std::string& name) const {
  if (auto it = Vars.find(name); it != Vars.end()) return it->second;
  if (MachineVariables) return machine_.GetEnv(name);
  return std::nullopt;
}

std::vector<std::string> FakeEnvironment::Variables() const {
  std::vector<std::string> vars;
  std::set<std::string> seen;
  if (MachineVariables) {
    for (const std::string& entry : machine_.Variables()) {
      const std::string name = entry.substr(0, entry.find('='));
      auto it = Vars.find(name);
      if (it == Vars.end()) {
        vars.push_back(entry);
      } else if (it->second.has_value()) {
        vars.push_back(name + "=" + *it->second);
      }
      seen.insert(name);
    }
  }
  for (const auto& [name, value] : Vars) {
    if (value.has_value() && seen.count(name) == 0) vars.push_back(name + "=" + *value);
  }
  return vars;
}

Result<std::string> FakeEnvironment::UserHome() const {
  if (!Home.has_value() || Home->empty()) return Error("$HOME is not defined");
  return *Home;
}

Result<std::string> FakeEnvironment::Abs(const std::string& path) const {
  if (AbsError.has_value() && path.find(AbsErrorFor) != std::string::npos) {
    return Error(*AbsError);
  }
  if (!WorkingDir.has_value()) return machine_.Abs(path);
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  return CleanPath(*WorkingDir + "/" + path);
}

TimeValue FakeEnvironment::Now() const { return Time.has_value() ? *Time : machine_.Now(); }

Result<std::string> FakeEnvironment::ExecutablePath() const {
  if (Self.ExecutablePath.empty()) return Error("the program's path is not known");
  return Self.ExecutablePath;
}

std::string FakeEnvironment::TempDir() const {
  return TempDirPath.has_value() ? *TempDirPath : Environment::TempDir();
}

FakeEnvironment MachineEnvironment(std::optional<std::string> home) {
  FakeEnvironment env;
  env.MachineVariables = true;
  env.Home = std::move(home);
  env.WorkingDir = std::nullopt;
  env.Time = std::nullopt;
  return env;
}

}  // namespace tw::testing
