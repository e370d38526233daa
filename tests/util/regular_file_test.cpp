#include "util/regular_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/file_error.h"
#include "util/xml_decoder.h"

namespace tw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tw::testing::LevelLines;
using tw::testing::LogCapture;
using tw::testing::TempDir;

// A socket bound at `path`, closed (the entry stays) when the holder goes.
struct BoundSocket {
  explicit BoundSocket(const std::string& path) : Fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    Bound = ::bind(Fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~BoundSocket() { ::close(Fd); }
  int Fd;
  bool Bound = false;
};

TEST(RegularFileTest, OnlyRegularFilesAreOpened) {
  // A named pipe without a writer would block its open for ever: the test ends only because it
  // is never opened.
  TempDir dir;
  const std::string regular = dir.WriteFile("pom.xml", "<project/>");
  const std::string fifo = dir.Sub("fifo.xml");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = dir.Sub("s.xml");
  BoundSocket socket(socket_path);
  ASSERT_TRUE(socket.Bound);
  const std::string link = dir.Sub("link.xml");
  ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);

  struct Case {
    std::string Path;
    std::string Error;  // empty: read
    std::string Warn;
  } cases[] = {
      {regular, "", ""},
      {fifo, "open " + fifo + ": not a regular file (a named pipe)",
       "[WARN] Skipping \"" + fifo + "\": not a regular file (a named pipe), it is not opened"},
      {link, "open " + link + ": not a regular file (a named pipe)",
       "[WARN] Skipping \"" + link + "\": not a regular file (a named pipe), it is not opened"},
      {socket_path, "open " + socket_path + ": not a regular file (a socket)",
       "[WARN] Skipping \"" + socket_path + "\": not a regular file (a socket), it is not opened"},
      {"/dev/zero", "open /dev/zero: not a regular file (a character device)",
       "[WARN] Skipping \"/dev/zero\": not a regular file (a character device), it is not "
       "opened"},
  };
  // Both readers: the one of documents, the one of small records read by the thousand.
  using Reader = Result<std::string> (*)(const std::string&);
  const std::pair<const char*, Reader> readers[] = {
      {"ReadWholeFile", [](const std::string& path) { return ReadWholeFile(path); }},
      {"ReadSmallFile", [](const std::string& path) { return ReadSmallFile(path, 1 << 20); }},
  };
  for (const auto& [reader_name, reader] : readers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader_name) + " " + c.Path);
      LogCapture capture;
      Result<std::string> read = reader(c.Path);
      std::vector<std::string> lines = LevelLines(capture.Finish());
      if (c.Error.empty()) {
        ASSERT_TRUE(read.ok()) << read.error().Text();
        EXPECT_EQ(*read, "<project/>");
        EXPECT_THAT(lines, IsEmpty());
      } else {
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().Text(), c.Error);
        EXPECT_FALSE(IsNotFound(read.error()));
        EXPECT_THAT(lines, ElementsAre(c.Warn));
      }
    }
  }
}

TEST(RegularFileTest, MissingFilesAndDirectoriesPassTheTest) {
  TempDir dir;
  EXPECT_TRUE(RefuseSpecialFile(dir.Sub("absent")).ok());
  EXPECT_TRUE(RefuseSpecialFile(dir.path()).ok());
  Result<std::string> missing = ReadWholeFile(dir.Sub("absent"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "open " + dir.Sub("absent") + ": No such file or directory");
  Result<std::string> small = ReadSmallFile(dir.Sub("absent"), 10);
  ASSERT_FALSE(small.ok());
  EXPECT_TRUE(IsNotFound(small.error()));
  EXPECT_EQ(small.error().Text(), "open " + dir.Sub("absent") + ": no such file or directory");
  Result<std::string> folder = ReadSmallFile(dir.path(), 10);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().Text(), "read " + dir.path() + ": is a directory");
}

TEST(RegularFileTest, ReadSmallFileKeepsItsBound) {
  TempDir dir;
  const std::string file = dir.WriteFile("_remote.repositories", "a-1.0.jar>central=\n");
  Result<std::string> read = ReadSmallFile(file, 19);
  ASSERT_TRUE(read.ok()) << read.error().Text();
  EXPECT_EQ(*read, "a-1.0.jar>central=\n");
  Result<std::string> large = ReadSmallFile(file, 18);
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.error().Text(), "read " + file + ": file is larger than 18 bytes");
  EXPECT_EQ(*ReadSmallFile(dir.WriteFile("empty", ""), 18), "");
}

}  // namespace
}  // namespace tw
