// Parts of repository access that only its tests call: mirrors, local lookup, proxy patterns.
#pragma once

#include "maven/repository_access.h"

namespace tw::maven {

// The repositories with the mirrors applied (copies; the given records stay unchanged).
std::vector<JavaRepository> ApplyMirrors(const std::vector<JavaRepository>& repositories,
                                         const std::vector<MavenRepositoryMirror>& mirrors);

// Nothing when the path names a regular file, else why not. The run's stat cache answers when
// given.
Status FindLocally(StatCache* stats, const std::string& path);

// The RE2 expression of a nonProxyHosts pattern ("." a dot, "*" any run of characters).
std::string ProxyPatternToRegexp(const std::string& pattern);

}  // namespace tw::maven
