// The record of where files of the local repository came from (`_remote.repositories`), in
// Maven Resolver's format: read as Maven writes it, written so that Maven reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maven/repository_access.h"
#include "maven/repository_access_internal.h"
#include "maven/update_check.h"
#include "maven/update_check_internal.h"
#include "support/temp_dir.h"

namespace tw::maven {
namespace {

using ::tw::testing::ReadFile;
using ::tw::testing::TempDir;
using Ids = std::vector<std::string>;

constexpr char kNote[] =
    "#NOTE: This is a Maven Resolver internal implementation file, its format can be changed "
    "without prior notice.\n";

TimeValue At(int64_t seconds) {
  TimeValue now;
  now.UnixSeconds = seconds;
  return now;
}

TEST(OriginRecordTest, WrittenAsMavenWritesItKeepingWhatItSaysOfOthers) {
  TempDir dir("tw-origin-");
  const std::string jar = dir.WriteFile("org/x/a/1.0/a-1.0.jar", "jar");
  const std::string pom = dir.WriteFile("org/x/a/1.0/a-1.0.pom", "<project/>");
  EXPECT_EQ(OriginRecordPath(jar), dir.Sub("org/x/a/1.0/_remote.repositories"));
  ASSERT_TRUE(RecordOrigin(pom, "central", At(1799999999)).ok());
  ASSERT_TRUE(RecordOrigin(jar, "central", At(1799999999)).ok());
  ASSERT_TRUE(RecordOrigin(jar, "shop:mirror", At(1800000000)).ok());
  // A line already there leaves the file as it was.
  ASSERT_TRUE(RecordOrigin(jar, "central", At(1800000100)).ok());
  EXPECT_EQ(ReadFile(OriginRecordPath(jar)), std::string(kNote) +
                                                 "#Fri Jan 15 08:00:00 UTC 2027\n"
                                                 "a-1.0.jar>central=\n"
                                                 "a-1.0.jar>shop\\:mirror=\n"
                                                 "a-1.0.pom>central=\n");
  EXPECT_EQ(RecordedOrigins(jar), (Ids{"central", "shop:mirror"}));
  EXPECT_EQ(RecordedOrigins(pom), (Ids{"central"}));
}

TEST(OriginRecordTest, ReadAsMavenWritesIt) {
  struct Case {
    std::string Name;
    std::string Record;  // empty: none
    std::string File;
    Ids WantIds;
  };
  const std::vector<Case> cases = {
      {"no record", "", "a-1.0.jar", {}},
      {"two repositories",
       "a-1.0.pom>central=\na-1.0.jar>sb=\na-1.0.jar>central=\n",
       "a-1.0.jar",
       {"central", "sb"}},
      {"installed by Maven: an empty id", "a-1.0.jar>=\na-1.0.pom>=\n", "a-1.0.jar", {}},
      {"other files only", "a-1.0-tests.jar>central=\na-1.0.pom>central=\n", "a-1.0.jar", {}},
      {"escaped characters, CRLF lines", "a-1.0.jar>my\\ repo=\r\n", "a-1.0.jar", {"my repo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir("tw-origin-");
    if (!c.Record.empty()) {
      dir.WriteFile("_remote.repositories",
                    std::string(kNote) + "#Mon Jan 04 21:49:00 CET 2027\n" + c.Record);
    }
    EXPECT_EQ(RecordedOrigins(dir.Sub(c.File)), c.WantIds);
  }
}

TEST(OriginRecordTest, AMirroredRepositoryIsRecordedUnderTheMirrorsId) {
  JavaRepository central{"central", "Central", "https://repo.maven.apache.org/maven2/"};
  JavaRepository shop{"shop", "Shop", "https://shop.example/maven/"};
  const std::vector<MavenRepositoryMirror> mirrors = {
      {"corp", "https://corp.example/all/", "central"}};
  const std::vector<JavaRepository> prepared = ApplyMirrors({central, shop}, mirrors);
  ASSERT_EQ(prepared.size(), 2u);
  EXPECT_EQ(OriginId(prepared[0]), "corp");
  EXPECT_EQ(prepared[0].Url, "https://corp.example/all/");
  EXPECT_EQ(OriginId(prepared[1]), "shop");
}

}  // namespace
}  // namespace tw::maven
