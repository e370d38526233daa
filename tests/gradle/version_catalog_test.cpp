#include "gradle/version_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tw::gradle {
namespace {

std::string Text(const CatalogLibrary* library) {
  if (library == nullptr) return "<none>";
  return library->Group + ":" + library->Name + ":" + library->Version;
}

constexpr char kCatalog[] = R"toml(
[versions]
kotlin = "1.9.22"
spring-boot = { strictly = "[3.0,4.0)", prefer = "3.2.1" }
guava = { require = "33.0.0-jre" }
retrofit_core = { strictly = "[2.9,3.0)" }

[libraries]
plain = "org.plain:plain-lib:1.0"
androidx-core-ktx = { module = "androidx.core:core-ktx", version.ref = "kotlin" }
spring_boot-bom = { group = "org.springframework.boot", name = "spring-boot-dependencies", version.ref = "spring-boot" }
guava = { module = "com.google.guava:guava", version = { ref = "guava" } }
retrofit = { module = "com.squareup.retrofit2:retrofit", version.ref = "retrofit_core" }
starter-web = { module = "org.springframework.boot:spring-boot-starter-web" }
pinned = { module = "org.p:pinned", version = { strictly = "1.5" } }
broken = { version = "1.0" }

[bundles]
web = ["starter-web", "plain", "missing"]

[plugins]
kotlin-jvm = { id = "org.jetbrains.kotlin.jvm", version.ref = "kotlin" }
)toml";

TEST(VersionCatalogTest, EveryFormOfLibraryVersionAndBundle) {
  Result<VersionCatalog> catalog = VersionCatalog::ParseText(kCatalog, "libs.versions.toml");
  ASSERT_TRUE(catalog.ok()) << catalog.error().Text();
  EXPECT_EQ(Text(catalog->FindLibrary("plain")), "org.plain:plain-lib:1.0");
  EXPECT_EQ(Text(catalog->FindLibrary("androidx.core.ktx")), "androidx.core:core-ktx:1.9.22");
  EXPECT_EQ(Text(catalog->FindLibrary("spring.boot.bom")),
            "org.springframework.boot:spring-boot-dependencies:3.2.1");
  EXPECT_EQ(Text(catalog->FindLibrary("guava")), "com.google.guava:guava:33.0.0-jre");
  EXPECT_EQ(Text(catalog->FindLibrary("retrofit")), "com.squareup.retrofit2:retrofit:[2.9,3.0)");
  EXPECT_EQ(Text(catalog->FindLibrary("starter.web")),
            "org.springframework.boot:spring-boot-starter-web:");
  EXPECT_EQ(Text(catalog->FindLibrary("pinned")), "org.p:pinned:1.5");
  EXPECT_EQ(Text(catalog->FindLibrary("broken")), "<none>");
  EXPECT_EQ(Text(catalog->FindLibrary("androidx-core-ktx")), "<none>");  // accessor paths only
  const std::vector<CatalogLibrary>* web = catalog->FindBundle("bundles.web");
  ASSERT_NE(web, nullptr);
  ASSERT_EQ(web->size(), 2u);
  EXPECT_EQ(Text(&(*web)[0]), "org.springframework.boot:spring-boot-starter-web:");
  EXPECT_EQ(Text(&(*web)[1]), "org.plain:plain-lib:1.0");
  ASSERT_NE(catalog->FindVersion("versions.spring.boot"), nullptr);
  EXPECT_EQ(*catalog->FindVersion("versions.spring.boot"), "3.2.1");
  EXPECT_EQ(catalog->FindVersion("spring.boot"), nullptr);
  EXPECT_EQ(catalog->FindLibrary("kotlin.jvm"), nullptr);
}

TEST(VersionCatalogTest, Failures) {
  Result<VersionCatalog> bad = VersionCatalog::ParseText("[versions]\nx = \n", "bad.toml");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text().rfind("Couldn't parse version catalog \"bad.toml\": line 2: ", 0),
            0u)
      << bad.error().Text();
  testing::TempDir dir;
  const std::string missing = dir.Sub("none.toml");
  Result<VersionCatalog> unread = VersionCatalog::Read(missing);
  ASSERT_FALSE(unread.ok());
  EXPECT_EQ(unread.error().Text(), "Couldn't read version catalog \"" + missing + "\": open " +
                                       missing + ": No such file or directory");
}

}  // namespace
}  // namespace tw::gradle
