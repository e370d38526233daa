#include "strategies/enabling.h"

#include "util/format.h"

namespace tw::strategies {

Result<EnabledSet> enableDefaultStrategy(std::optional<EnabledSet> enabled) {
  EnabledSet set = enabled.has_value() ? std::move(*enabled) : EnabledSet{};
  set[kStrategyMaven] = true;
  set[kStrategyGradle] = true;
  set[kStrategyMSBuild] = true;
  return set;
}

enableStrategyFn createGenericStrategy(const StrategyName& name) {
  return [name](std::optional<EnabledSet> enabled) -> Result<EnabledSet> {
    EnabledSet set = enabled.has_value() ? std::move(*enabled) : EnabledSet{};
    set[name] = true;
    return set;
  };
}

const std::map<std::string, enableStrategyFn>& enablingFunctions() {
  static const std::map<std::string, enableStrategyFn> table = {
      {kStrategyDefault, enableDefaultStrategy},
      {kStrategyMaven, createGenericStrategy(kStrategyMaven)},
      {kStrategyGradle, createGenericStrategy(kStrategyGradle)},
      {kStrategyMSBuild, createGenericStrategy(kStrategyMSBuild)},
  };
  return table;
}

Result<EnabledSet> EnableStrategy(const std::string& name, std::optional<EnabledSet> enabled) {
  const auto& table = enablingFunctions();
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
