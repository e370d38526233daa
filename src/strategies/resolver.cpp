/*
 * Creates a resolver and forwards its Maven and Gradle requests to the matching driver. The POM
 * cache and connection info are made once in the factory and handed to every call, so both kinds
 * of resolution work with the same ones.
 */
#include "strategies/resolver.h"

#include "gradle/driver.h"

namespace tw::strategies {

std::unique_ptr<DependencyResolver> NewDependencyResolver(const BlessedRepoUrlsMap& blessed) {
  auto resolver = std::make_unique<dependencyResolver>();
  resolver->blessedRepoUrls = blessed;
  // Must be set before the first resolution, since the methods below pass on the raw pointer and
  // would otherwise hand over null.
  resolver->pomCache = std::make_shared<PomCache>();
  resolver->connectionInfo = net::NewDownloaderConnectionInfo();
  return resolver;
}

}  // namespace tw::strategies

namespace tw::strategies {

Result<maven::JavaResolutionResults> dependencyResolver::ResolveMavenDeps(
    const std::string& module_file, const std::string& project_dir, ResolutionType type,
    const std::vector<std::string>& module_files, bool include_shaded) {
  // The type crosses as a plain number, so the enumerator values must match what the driver
  // expects.
  return maven::ResolveMavenDeps(blessedRepoUrls, pomCache.get(), connectionInfo, module_file,
                                 project_dir, static_cast<int>(type), module_files,
                                 include_shaded);
}

Result<maven::JavaResolutionResults> dependencyResolver::ResolveGradleDeps(
    const std::string& module_file, const std::string& project_dir, ResolutionType type,
    const std::vector<std::string>& module_files, bool include_shaded) {
  return gradle::ResolveGradleDeps(blessedRepoUrls, pomCache.get(), connectionInfo,
                                   mavenCacheLocation, module_file, project_dir,
                                   static_cast<int>(type), module_files, include_shaded);
}

}  // namespace tw::strategies
