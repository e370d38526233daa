// Parts of POM parsing that only its tests and fuzzers call.
#pragma once

#include "maven/pom_parser.h"

namespace tw::maven {

// Where the parent POM is expected, from the POM's path and its parent's relativePath texts.
std::string ExpectedParentPath(const std::string& pom_path,
                               const std::vector<std::string>& relative_paths);

// ParsePomFile with the content decoded here: the POM at `path` (used for its directory) with the
// given content, the profiles that the context activates merged in.
Result<PartialMavenProject> ParsePomFile(
    const std::string& path, const std::string& content, const ResolverProvider& provider,
    const ProfileActivationContext& profiles = NewProfileActivationContext({}, {}, {}));

}  // namespace tw::maven
