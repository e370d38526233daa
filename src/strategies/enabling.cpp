#include "strategies/enabling.h"

#include "util/format.h"

namespace tw::strategies {

namespace {

// Adds the three strategies.
Result<EnabledSet> EnableDefaultStrategy(std::optional<EnabledSet> enabled) {
  EnabledSet set = enabled.has_value() ? std::move(*enabled) : EnabledSet{};
  set[kStrategyMaven] = true;
  set[kStrategyGradle] = true;
  set[kStrategyMSBuild] = true;
  return set;
}

// An enabling function that adds `name`.
EnableStrategyFn CreateGenericStrategy(const StrategyName& name) {
  return [name](std::optional<EnabledSet> enabled) -> Result<EnabledSet> {
    EnabledSet set = enabled.has_value() ? std::move(*enabled) : EnabledSet{};
    set[name] = true;
    return set;
  };
}

}  // namespace

const std::map<std::string, EnableStrategyFn>& EnablingFunctions() {
  static const std::map<std::string, EnableStrategyFn> kTable = {
      {kStrategyDefault, EnableDefaultStrategy},
      {kStrategyMaven, CreateGenericStrategy(kStrategyMaven)},
      {kStrategyGradle, CreateGenericStrategy(kStrategyGradle)},
      {kStrategyMSBuild, CreateGenericStrategy(kStrategyMSBuild)},
  };
  return kTable;
}

Result<EnabledSet> EnableStrategy(const std::string& name, std::optional<EnabledSet> enabled) {
  const auto& table = EnablingFunctions();
  auto it = table.find(name);
  if (it == table.end()) {
    return Errorf("EnableStrategy: received strategy \"%s\" is not supported", name);
  }
  auto result = it->second(std::move(enabled));
  if (!result.ok()) {
    return Error::Wrap(result.error(),
                       Sprintf("EnableStrategy: error enabling strategy \"%s\"", name));
  }
  return result;
}

}  // namespace tw::strategies
