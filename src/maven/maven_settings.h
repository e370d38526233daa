// Maven settings and the project's .mvn configuration: where the settings file is, the "-D"
// properties of jvm.config and maven.config, and the decoded settings (local repository,
// proxies, mirrors, profile repositories).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "maven/java_model.h"
#include "maven/pom_xml.h"
#include "maven/properties.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::maven {

struct ProxyXml {
  std::string Id;
  std::string Active;
  std::string Protocol;
  std::vector<std::string> Username;  // every username child
  std::vector<std::string> Password;  // every password child
  std::string Port;
  std::string Host;
  std::string NonProxyHosts;
};

struct MirrorXml {
  std::string Id;
  std::string MirrorOf;
  std::string Url;
  // releases>... and snapshots>... updatePolicy and checksumPolicy, as for a repository.
  MavenRepositoryXml Policies;
};

struct MavenSettings {
  std::string LocalRepository;                   // localRepository
  std::vector<ProxyXml> Proxies;                 // proxies>proxy
  std::vector<MirrorXml> Mirrors;                // mirrors>mirror
  std::vector<MavenRepositoryXml> Repositories;  // profiles>profile>repositories>repository
};

// What the .mvn directory says.
struct DotMvnInfo {
  PropertyMap JvmProps;
  // Profiles named with -P / --activate-profiles: activated, and deactivated ("!id", "-id").
  std::vector<std::string> ActiveProfiles;
  std::vector<std::string> InactiveProfiles;
  std::string UserSettings;
  std::string SystemSettings;
};

// The result of LoadConf: the settings and the "-D" properties of the .mvn configuration.
struct MavenConf {
  MavenSettings Settings;
  PropertyMap JvmProperties;
  std::vector<std::string> ActiveProfiles;
  std::vector<std::string> InactiveProfiles;
};

// The user's home directory joined with ".m2"; empty when the home directory is unknown.
std::string CalcDefaultMavenHomeDir(const Environment& env);
// The .m2 directory joined with "repository", or empty.
std::string CalcDefaultMavenCacheLocation(const Environment& env);

MavenRepositoryProxy XmlToMavenRepositoryProxy(const ProxyXml& proxy);

// Loads the configuration for a project directory.
MavenConf LoadConf(const Environment& env, const std::string& project_dir);

}  // namespace tw::maven
