// Parts of the Maven model that only its tests call.
#pragma once

#include "maven/java_model.h"

namespace tw::maven {

std::shared_ptr<JavaRepository> CloneRepository(const std::shared_ptr<JavaRepository>& r);

}  // namespace tw::maven
