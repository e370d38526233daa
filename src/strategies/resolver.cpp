#include "strategies/resolver.h"

namespace tw::strategies {

std::unique_ptr<DependencyResolver> NewDependencyResolver(const BlessedRepoUrlsMap& blessed) {
  auto resolver = std::make_unique<dependencyResolver>();
  resolver->blessedRepoUrls = blessed;
  resolver->pomCache = std::make_shared<PomCache>();
  // The connection-failure record is made here once the downloader layer provides it.
  return resolver;
}

}  // namespace tw::strategies
