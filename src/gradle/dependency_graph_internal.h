// Parts of the Gradle dependency graph that only its tests call.
#pragma once

#include "gradle/dependency_graph.h"

namespace tw::gradle {

// Of two scopes, the wider one.
const std::string& WiderScope(const std::string& a, const std::string& b);

}  // namespace tw::gradle
