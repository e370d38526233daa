#include "util/file_digest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"
#include "util/file_error.h"

namespace tw {
namespace {

TEST(FileDigestTest, DigestsOfKnownContents) {
  testing::TempDir dir;
  struct Case {
    std::string Content, Sha256, Sha1;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      // More than one block of reading.
      {std::string(200000, 'a'), "", ""},
  };
  for (const Case& c : cases) {
    std::string path = dir.WriteFile("f", c.Content);
    Result<FileDigests> d = DigestFile(path);
    ASSERT_TRUE(d.ok()) << d.error().Text();
    if (!c.Sha256.empty()) {
      EXPECT_EQ(d->Sha256, c.Sha256);
      EXPECT_EQ(d->Sha1, c.Sha1);
    } else {
      EXPECT_EQ(d->Sha256.size(), 64u);
      EXPECT_EQ(d->Sha1.size(), 40u);
    }
  }
  Result<FileDigests> missing = DigestFile(dir.Sub("none"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(IsNotFound(missing.error()));
  // A named pipe in an artifact's place is not read (its open would wait for a writer).
  const std::string fifo = dir.Sub("a-1.0.jar");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Result<FileDigests> pipe = DigestFile(fifo);
  ASSERT_FALSE(pipe.ok());
  EXPECT_EQ(pipe.error().Text(), "open " + fifo + ": not a regular file (a named pipe)");
}

TEST(FileDigestTest, Base64ToHex) {
  EXPECT_EQ(Base64ToHex("AAEC/w=="), "000102ff");
  EXPECT_EQ(Base64ToHex("q83v\n"), "abcdef");
  EXPECT_EQ(Base64ToHex("not base64!"), "");
  EXPECT_EQ(Base64ToHex(""), "");
}

}  // namespace
}  // namespace tw
