// The environment of the MSBuild fuzz targets: [System.DateTime]::Now reads a fixed clock, so
// that an input evaluates the same every time.
#pragma once

#include "msbuild/property_map.h"
#include "support/fake_environment.h"
#include "util/environment.h"

namespace tw::fuzz {

// Attaches the fixed-clock environment (kept for the process) to the map and returns it.
inline msbuild::PropertyMap* WithFixedClock(msbuild::PropertyMap* map) {
  static const tw::testing::FakeEnvironment* env = new tw::testing::FakeEnvironment();
  map->UseEnvironment(*env);
  return map;
}

}  // namespace tw::fuzz
