// Parts of settings reading that only its tests and fuzzers call: the .mvn folder and one settings
// file.
#pragma once

#include "maven/maven_settings.h"

namespace tw::maven {

// The steps of LoadConf, exposed for their own tests.
// The settings file path (empty when none is known) and the "-D" properties; the whole .mvn
// information goes to `info` when given.
std::pair<std::string, PropertyMap> GetProjectConf(const Environment& env,
                                                   const std::string& project_dir,
                                                   DotMvnInfo* info = nullptr);

Result<std::string> LocateDotMvnDir(const Environment& env, const std::string& dir);

// The nearest .mvn directory from an absolute directory up to, but not including, `volume`.
Result<std::string> LocateDotMvnDirBelow(const std::string& abs_dir, const std::string& volume);

DotMvnInfo ReadDotMvnInfo(const std::string& dot_mvn_dir);

Result<MavenSettings> ResolveSettingsFile(const Environment& env, const std::string& path,
                                          const PropertyMap& jvm_props,
                                          const MavenSettings& defaults);

}  // namespace tw::maven
