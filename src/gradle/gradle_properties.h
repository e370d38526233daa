// The HTTP proxy of a Gradle build, taken from its gradle.properties files ("systemProp."
// entries, as Gradle passes them to the JVM).
#pragma once

#include <string>
#include <vector>

#include "gradle/java_properties.h"
#include "maven/java_model.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::gradle {

// "https" or "http".
using ProxyProtocol = std::string;

// The property files that apply to a project directory: its gradle.properties, then, when
// GRADLE_USER_HOME is set (even to an empty text), the one there. The files need not exist.
std::vector<std::string> FindGradleProperties(const Environment& env,
                                              const std::string& project_dir);

// Reads the files in order into one set (later files win); missing files are skipped. The files
// are read as UTF-8, and once more as ISO-8859-1 when that fails. The reader's notes go to the
// debug log.
Result<PropertySet> ParseJavaPropertiesFiles(const std::vector<std::string>& paths);

// The proxy that the systemProp.<protocol>.proxy* entries describe; an error when there is no
// proxyHost entry for the protocol.
Result<maven::MavenRepositoryProxy> PropertiesToProxy(const PropertySet& properties,
                                                      const ProxyProtocol& protocol);

}  // namespace tw::gradle
