// Parts of the Gradle strategy that only its tests call: the file patterns and the module files.
#pragma once

#include "strategies/gradle_strategy.h"

namespace tw::strategies {

// The settings and build scripts of the list, in list order.
std::vector<std::string> GetSecondaryGradleModuleFiles(const std::vector<std::string>& files);

// A settings.gradle or settings.gradle.kts in any letter case.
const re2::RE2& SettingsGradleFilePattern();

// A settings or build script (Groovy or Kotlin) in any letter case.
const re2::RE2& WellKnownGradleFilePattern();

}  // namespace tw::strategies
