// The names the user may enable strategies by ("--build-system").
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "strategies/strategies.h"

namespace tw::strategies {

// Adds names to the enabled set; an absent set starts a new one.
using EnableStrategyFn = std::function<Result<EnabledSet>(std::optional<EnabledSet>)>;

// "DEFAULT", "MAVEN", "GRADLE", "MSBUILD" -> their enabling functions.
const std::map<std::string, EnableStrategyFn>& EnablingFunctions();

}  // namespace tw::strategies
