#include "strategies/resolver.h"

namespace tw::strategies {

std::unique_ptr<DependencyResolver> NewDependencyResolver(const BlessedRepoUrlsMap& blessed) {
  auto resolver = std::make_unique<dependencyResolver>();
  resolver->blessedRepoUrls = blessed;
  resolver->pomCache = std::make_shared<PomCache>();
  resolver->connectionInfo = net::NewDownloaderConnectionInfo();
  return resolver;
}

}  // namespace tw::strategies
