#include "util/stat_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/temp_dir.h"
#include "util/file_error.h"

namespace tw {
namespace {

TEST(StatCacheTest, SuccessesAreRememberedForTheRunFailuresAreNot) {
  testing::TempDir dir;
  StatCache stats;
  const std::string file = dir.Sub("a.jar");
  auto absent = stats.Mode(file);
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().Text(), "stat " + file + ": no such file or directory");
  EXPECT_EQ(FileErrorCode(absent.error()), ENOENT);
  dir.WriteFile("a.jar", "jar");
  auto present = stats.Mode(file);  // a failure was asked again
  ASSERT_TRUE(present.ok());
  EXPECT_TRUE(S_ISREG(*present));
  auto directory = stats.Mode(dir.path());
  ASSERT_TRUE(directory.ok());
  EXPECT_TRUE(S_ISDIR(*directory));
  auto below_file = stats.Mode(file + "/x");
  ASSERT_FALSE(below_file.ok());
  EXPECT_EQ(FileErrorCode(below_file.error()), ENOTDIR);
  EXPECT_TRUE(IsNotFound(below_file.error()));

  ASSERT_EQ(::unlink(file.c_str()), 0);
  auto remembered = stats.Mode(file);  // remembered for the run
  ASSERT_TRUE(remembered.ok());
  EXPECT_TRUE(S_ISREG(*remembered));
  // Another run, or no cache at all, sees the file system as it is.
  StatCache next_run;
  EXPECT_EQ(FileErrorCode(next_run.Mode(file).error()), ENOENT);
  EXPECT_EQ(FileErrorCode(StatCache::Mode(nullptr, file).error()), ENOENT);
  EXPECT_TRUE(StatCache::Mode(&stats, file).ok());
}

}  // namespace
}  // namespace tw
