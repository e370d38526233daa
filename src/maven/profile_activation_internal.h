// Parts of profile activation that only its tests call.
#pragma once

#include "maven/profile_activation.h"

namespace tw::maven {

// Whether the jdk condition holds for the Java version.
bool JdkConditionHolds(const std::string& jdk, const std::string& java_version);

}  // namespace tw::maven
