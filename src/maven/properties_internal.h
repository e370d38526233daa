// Parts of POM property reading that only its tests call.
#pragma once

#include "maven/properties.h"

namespace tw::maven {

Result<PomPropertyMaps> ParsePomProperties(const std::string& path, const std::string& content);

}  // namespace tw::maven
