/*
 * Checks the starting state of the object that NewDependencyResolver makes: the given table is
 * kept, and the caches are empty and private to each resolver.
 */
#include "strategies/resolver.h"

#include <gtest/gtest.h>

namespace tw::strategies {
namespace {

TEST(NewDependencyResolverTest, StartsWithTheGivenTableAndEmptyCaches) {
  BlessedRepoUrlsMap blessed{{"Maven", {"https://repo.example/maven2"}}, {"Gradle", {}},
                             {"Nuget", {}}};
  auto made = NewDependencyResolver(blessed);
  // The factory's result is cast to the concrete type to reach its members; a null here means
  // another type was made.
  auto* resolver = dynamic_cast<dependencyResolver*>(made.get());
  ASSERT_NE(resolver, nullptr);
  EXPECT_EQ(resolver->blessedRepoUrls, blessed);
  EXPECT_EQ(resolver->mavenCacheLocation, "");
  EXPECT_EQ(resolver->nugetCacheLocation, "");
  ASSERT_NE(resolver->pomCache, nullptr);
  EXPECT_TRUE(resolver->pomCache->empty());
  ASSERT_NE(resolver->connectionInfo, nullptr);
  EXPECT_TRUE(resolver->connectionInfo->connectionFailures.empty());
}

TEST(NewDependencyResolverTest, EveryResolverHasItsOwnSharedTables) {
  auto a = NewDependencyResolver({});
  auto b = NewDependencyResolver({});
  // Compares addresses, not contents, which works because both resolvers are alive at once and
  // memory can't have been reused.
  EXPECT_NE(dynamic_cast<dependencyResolver&>(*a).pomCache,
            dynamic_cast<dependencyResolver&>(*b).pomCache);
  EXPECT_NE(dynamic_cast<dependencyResolver&>(*a).connectionInfo,
            dynamic_cast<dependencyResolver&>(*b).connectionInfo);
}

}  // namespace
}  // namespace tw::strategies
