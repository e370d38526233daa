#include "scan/scanner.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "scan/scanner_internal.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tw::scan {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using tw::testing::LevelLines;
using tw::testing::LogCapture;
using tw::testing::TempDir;

// Selects entries whose name ends with the suffix and records every path it is shown.
class SuffixVisitor : public FileVisitor {
 public:
  SuffixVisitor(std::string suffix, std::vector<std::string>* seen)
      : suffix_(std::move(suffix)), seen_(seen) {}
  SelectedFiles Visit(const std::string& path, SelectedFiles selected) const override {
    if (seen_ != nullptr) seen_->push_back(path);
    if (path.ends_with(suffix_)) selected[path] = true;
    return selected;
  }

 private:
  std::string suffix_;
  std::vector<std::string>* seen_;
};

Exclusions Patterns(std::initializer_list<const char*> patterns) {
  Exclusions out;
  for (const char* p : patterns) out.push_back(std::make_shared<const re2::RE2>(p));
  return out;
}

Scanner MakeScanner(std::vector<std::string>* seen, Exclusions exclusions = {}) {
  Visitors visitors;
  visitors["XML"] = std::make_unique<SuffixVisitor>(".xml", seen);
  visitors["TXT"] = std::make_unique<SuffixVisitor>(".txt", nullptr);
  auto scanner = NewScanner(std::move(visitors), std::move(exclusions));
  EXPECT_TRUE(scanner.ok());
  return std::move(scanner).value();
}

std::vector<std::string> Relative(const std::string& root, std::vector<std::string> paths) {
  for (std::string& p : paths) {
    if (p == root) {
      p = ".";
    } else if (p.rfind(root + "/", 0) == 0) {
      p = p.substr(root.size() + 1);
    }
  }
  return paths;
}

TEST(NewScannerTest, RefusesAnEmptyVisitorTable) {
  auto scanner = NewScanner(Visitors{}, Exclusions{});
  ASSERT_FALSE(scanner.ok());
  EXPECT_EQ(scanner.error().Text(), "NewScanner: No file identification visitors received");
}

TEST(ShouldExcludeTest, Table) {
  struct Case {
    const char* Name;
    std::vector<const char*> Patterns;
    bool IsDir;
    std::string Path;
    bool Want;
  } cases[] = {
      {"plain directory kept", {}, true, "/t/src", false},
      {"dot directory", {}, true, "/t/.git", true},
      {"dot file kept", {}, false, "/t/.gradle", false},
      {"vendor prefix", {}, true, "/t/vendors", true},
      {"vendor prefix any case", {}, true, "/t/a/Vendor_old", true},
      {"node_modules prefix", {}, true, "/t/node_modules2", true},
      {"file named vendor kept", {}, false, "/t/vendor", false},
      {"directory merely containing vendor kept", {}, true, "/t/myvendor", false},
      {"target named with a dot", {}, true, "/w/.hidden", true},
      {"pattern anywhere in relative path", {"test"}, false, "/t/src/latest/pom.xml", true},
      {"pattern not in relative path", {"test"}, false, "/t/src/main/pom.xml", false},
      {"target prefix is cut before matching", {"work"}, false, "/work/pom.xml", false},
      {"anchored build directory contents", {"^build/"}, false, "/t/build/pom.xml", true},
      {"anchored build directory itself kept", {"^build/"}, true, "/t/build", false},
      {"anchored build nested kept", {"^build/"}, false, "/t/src/build/pom.xml", false},
      {"empty match excludes the target", {".*"}, true, "/t", true},
      {"second pattern matches", {"nomatch", "pom"}, false, "/t/pom.xml", true},
      {"path outside the target loses only its first slash", {"^x/"}, false, "/x/pom.xml", true},
  };
  for (const Case& c : cases) {
    Exclusions exclusions;
    for (const char* p : c.Patterns) exclusions.push_back(std::make_shared<const re2::RE2>(p));
    const std::string target = c.Path.rfind("/w/", 0) == 0     ? "/w/.hidden"
                               : c.Path.rfind("/work", 0) == 0 ? "/work"
                                                               : "/t";
    EXPECT_EQ(ShouldExclude(exclusions, c.IsDir, target, c.Path), c.Want) << c.Name;
  }
}

TEST(ShouldExcludeTest, RelativePathDropsOnlyOneLeadingSlash) {
  // The target directory text is cut off exactly, then one "/": a pattern anchored at the start
  // sees the first element of the relative path.
  EXPECT_TRUE(ShouldExclude(Patterns({"^src$"}), true, "/t", "/t/src"));
  EXPECT_FALSE(ShouldExclude(Patterns({"^/"}), true, "/t", "/t/src"));
  // Plain text comparison: "/tt" starts with "/t", so the rest is "t/pom.xml".
  EXPECT_TRUE(ShouldExclude(Patterns({"^t/pom"}), false, "/t", "/tt/pom.xml"));
}

TEST(IdentifyFilesTest, OffersEveryEntryDirectoriesFirstAndCollectsPerVisitor) {
  TempDir dir;
  dir.WriteFile("pom.xml", "<project/>");
  dir.WriteFile("a/pom.xml", "<project/>");
  dir.WriteFile("a/b/notes.txt", "x");
  dir.WriteFile("a/b/c/deep.xml", "x");
  dir.MakeDir("empty");

  std::vector<std::string> seen;
  Scanner scanner = MakeScanner(&seen);
  auto files = scanner.IdentifyFiles(dir.path());
  ASSERT_TRUE(files.ok()) << files.error().Text();

  std::vector<std::string> rel = Relative(dir.path(), seen);
  EXPECT_THAT(rel, UnorderedElementsAre(".", "pom.xml", "a", "a/pom.xml", "a/b", "a/b/notes.txt",
                                        "a/b/c", "a/b/c/deep.xml", "empty"));
  ASSERT_FALSE(rel.empty());
  EXPECT_EQ(rel.front(), ".");
  // Every directory comes before its contents, and a directory's contents follow it directly.
  auto pos = [&](const std::string& p) {
    return std::find(rel.begin(), rel.end(), p) - rel.begin();
  };
  EXPECT_LT(pos("a"), pos("a/pom.xml"));
  EXPECT_LT(pos("a/b"), pos("a/b/notes.txt"));
  EXPECT_LT(pos("a/b/c"), pos("a/b/c/deep.xml"));
  EXPECT_EQ(pos("a/b/c") + 1, pos("a/b/c/deep.xml"));

  EXPECT_THAT(Relative(dir.path(), (*files)["XML"]),
              UnorderedElementsAre("pom.xml", "a/pom.xml", "a/b/c/deep.xml"));
  EXPECT_THAT(Relative(dir.path(), (*files)["TXT"]), ElementsAre("a/b/notes.txt"));
  EXPECT_EQ(files->size(), 2u);
}

TEST(IdentifyFilesTest, EntriesOfADirectoryComeInFileSystemOrder) {
  TempDir dir;
  for (const char* name : {"zeta.xml", "alpha.xml", "mid.xml", "beta.xml"}) dir.WriteFile(name, "");
  std::vector<std::string> listed;
  DIR* d = ::opendir(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") listed.push_back(name);
  }
  ::closedir(d);

  std::vector<std::string> seen;
  Scanner scanner = MakeScanner(&seen);
  ASSERT_TRUE(scanner.IdentifyFiles(dir.path()).ok());
  std::vector<std::string> rel = Relative(dir.path(), seen);
  rel.erase(rel.begin());
  EXPECT_EQ(rel, listed);
}

TEST(IdentifyFilesTest, PrunesHiddenVendorAndExcludedEntries) {
  TempDir dir;
  dir.WriteFile(".git/config.xml", "");
  dir.WriteFile("node_modules/pkg/pom.xml", "");
  dir.WriteFile("Vendor/lib/pom.xml", "");
  dir.WriteFile(".gradle.xml", "");  // a hidden file is not pruned
  dir.WriteFile("build/gen/pom.xml", "");
  dir.WriteFile("build/top.xml", "");
  dir.WriteFile("src/build/pom.xml", "");
  dir.WriteFile("src/latest/pom.xml", "");

  std::vector<std::string> seen;
  Scanner scanner = MakeScanner(&seen, Patterns({"^build/", "test"}));
  auto files = scanner.IdentifyFiles(dir.path());
  ASSERT_TRUE(files.ok());
  EXPECT_THAT(Relative(dir.path(), seen), UnorderedElementsAre(".", ".gradle.xml", "build", "src",
                                                               "src/build", "src/build/pom.xml"));
  EXPECT_THAT(Relative(dir.path(), (*files)["XML"]),
              UnorderedElementsAre(".gradle.xml", "src/build/pom.xml"));
}

TEST(IdentifyFilesTest, ExcludedTargetGivesEveryStrategyAnEmptyList) {
  struct Case {
    const char* Name;
    std::string Sub;
    std::vector<const char*> Patterns;
  } cases[] = {
      {"hidden target", ".proj", {}},
      {"vendor target", "vendor", {}},
      {"pattern matching the empty text", "proj", {".*"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.WriteFile(c.Sub + "/pom.xml", "");
    Exclusions exclusions;
    for (const char* p : c.Patterns) exclusions.push_back(std::make_shared<const re2::RE2>(p));
    std::vector<std::string> seen;
    Scanner scanner = MakeScanner(&seen, exclusions);
    auto files = scanner.IdentifyFiles(dir.Sub(c.Sub));
    ASSERT_TRUE(files.ok()) << c.Name;
    EXPECT_THAT(seen, IsEmpty()) << c.Name;
    ASSERT_EQ(files->size(), 2u) << c.Name;
    EXPECT_THAT((*files)["XML"], IsEmpty()) << c.Name;
    EXPECT_THAT((*files)["TXT"], IsEmpty()) << c.Name;
  }
}

TEST(IdentifyFilesTest, WalkThatCannotStartIsAnError) {
  TempDir dir;
  const std::string file = dir.WriteFile("pom.xml", "");
  Scanner scanner = MakeScanner(nullptr);

  auto missing = scanner.IdentifyFiles(dir.Sub("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "error identifying project files: stat " + dir.Sub("missing") +
                                        ": no such file or directory");

  auto not_dir = scanner.IdentifyFiles(file);
  ASSERT_FALSE(not_dir.ok());
  EXPECT_EQ(not_dir.error().Text(),
            "error identifying project files: " + file + " is not a directory");
}

TEST(IdentifyFilesTest, FollowsLinksInsideTheTreeAndSkipsLinksLeadingOut) {
  TempDir dir;
  TempDir outside;
  dir.WriteFile("lib/pom.xml", "");
  const std::string inner_file = dir.WriteFile("shared.xml", "");
  outside.WriteFile("lib/pom.xml", "");
  const std::string outer_file = outside.WriteFile("other.xml", "");
  ASSERT_EQ(::symlink("lib", dir.Sub("linked").c_str()), 0);
  ASSERT_EQ(::symlink(inner_file.c_str(), dir.Sub("alias.xml").c_str()), 0);
  ASSERT_EQ(::symlink(outside.Sub("lib").c_str(), dir.Sub("away").c_str()), 0);
  ASSERT_EQ(::symlink(outer_file.c_str(), dir.Sub("away.xml").c_str()), 0);
  ASSERT_EQ(::symlink("/", dir.Sub("root").c_str()), 0);

  std::vector<std::string> seen;
  Scanner scanner = MakeScanner(&seen);
  LogCapture capture;
  auto files = scanner.IdentifyFiles(dir.path());
  std::vector<std::string> lines = LevelLines(capture.Finish());
  ASSERT_TRUE(files.ok());
  // The linked directory is the lib directory, walked once under whichever path came first.
  std::vector<std::string> xml = Relative(dir.path(), (*files)["XML"]);
  EXPECT_EQ(xml.size(), 3u);
  EXPECT_THAT(xml, ::testing::IsSupersetOf({"shared.xml", "alias.xml"}));
  EXPECT_EQ(std::count(xml.begin(), xml.end(), "lib/pom.xml") +
                std::count(xml.begin(), xml.end(), "linked/pom.xml"),
            1);
  EXPECT_THAT(Relative(dir.path(), seen), ::testing::Not(::testing::Contains("away")));
  // The second route to lib is told at DEBUG only.
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("[DEBUG]"); });
  std::sort(lines.begin(), lines.end());
  auto outside_line = [&](const std::string& link, const std::string& target) {
    return "[WARN] Skipping symbolic link " + dir.Sub(link) + ": its target " + target +
           " lies outside the inspected directory " + dir.path();
  };
  std::vector<std::string> expected = {outside_line("away", outside.Sub("lib")),
                                       outside_line("away.xml", outer_file),
                                       outside_line("root", "/")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

TEST(IdentifyFilesTest, PipesSocketsAndDevicesAreNeverShown) {
  TempDir dir;
  dir.WriteFile("a/pom.xml", "");
  ASSERT_EQ(::mkfifo(dir.Sub("a/fifo.xml").c_str(), 0600), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir.Sub("a/socket.xml");
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)), 0);

  std::vector<std::string> seen;
  Scanner scanner = MakeScanner(&seen);
  LogCapture capture;
  auto files = scanner.IdentifyFiles(dir.path());
  std::vector<std::string> lines = LevelLines(capture.Finish());
  ::close(sock);
  ASSERT_TRUE(files.ok());
  EXPECT_THAT(Relative(dir.path(), (*files)["XML"]), ElementsAre("a/pom.xml"));
  EXPECT_THAT(Relative(dir.path(), seen), UnorderedElementsAre(".", "a", "a/pom.xml"));
  std::sort(lines.begin(), lines.end());
  EXPECT_THAT(lines, ElementsAre("[WARN] Skipping entry " + dir.Sub("a/fifo.xml") +
                                     ": not a regular file (a named pipe)",
                                 "[WARN] Skipping entry " + socket_path +
                                     ": not a regular file (a socket)"));
}

TEST(IdentifyFilesTest, ALadderOfLinksWalksEachDirectoryOnce) {
  // Thirty steps, each holding two links to the next one: 2^30 paths through the links, 31
  // directories on the disk.
  TempDir dir;
  constexpr int kSteps = 30;
  for (int i = 0; i <= kSteps; ++i) dir.WriteFile("s" + std::to_string(i) + "/pom.xml", "");
  for (int i = 0; i < kSteps; ++i) {
    const std::string next = "../s" + std::to_string(i + 1);
    for (const char* name : {"/a", "/b"}) {
      ASSERT_EQ(::symlink(next.c_str(), dir.Sub("s" + std::to_string(i) + name).c_str()), 0);
    }
  }
  std::vector<std::string> seen;
  Scanner scanner = MakeScanner(&seen);
  auto files = scanner.IdentifyFiles(dir.path());
  ASSERT_TRUE(files.ok());
  // Every step's pom.xml once (under some path), every entry shown at most once per directory.
  EXPECT_EQ((*files)["XML"].size(), static_cast<size_t>(kSteps + 1));
  EXPECT_LE(seen.size(), static_cast<size_t>(1 + 4 * (kSteps + 1)));
}

TEST(IdentifyFilesTest, LinkedDirectoryIsPrunedByItsOwnName) {
  TempDir dir;
  TempDir outside;
  outside.WriteFile("lib/pom.xml", "");
  ASSERT_EQ(::symlink(outside.Sub("lib").c_str(), dir.Sub(".cache").c_str()), 0);
  std::vector<std::string> seen;
  Scanner scanner = MakeScanner(&seen);
  ASSERT_TRUE(scanner.IdentifyFiles(dir.path()).ok());
  EXPECT_THAT(Relative(dir.path(), seen), ElementsAre("."));
}

TEST(IdentifyFilesTest, LinkCycleIsNotEnteredAgain) {
  TempDir dir;
  dir.WriteFile("a/pom.xml", "");
  ASSERT_EQ(::symlink("..", dir.Sub("a/up").c_str()), 0);

  std::vector<std::string> seen;
  Scanner scanner = MakeScanner(&seen);
  LogCapture capture;
  auto files = scanner.IdentifyFiles(dir.path());
  const std::vector<std::string> lines = LevelLines(capture.Finish());
  ASSERT_TRUE(files.ok());
  // The link is shown to the visitors but leads back to the target, which is being walked.
  EXPECT_THAT(Relative(dir.path(), seen), UnorderedElementsAre(".", "a", "a/pom.xml", "a/up"));
  EXPECT_THAT(Relative(dir.path(), (*files)["XML"]), ElementsAre("a/pom.xml"));
  EXPECT_THAT(lines, ElementsAre("[WARN] Error visiting filesystem element \"" + dir.Sub("a/up") +
                                 "\": " + dir.Sub("a/up") + " leads back to " + dir.path() +
                                 ", which is already being walked "));
}

TEST(IdentifyFilesTest, ADirectoryReachedTwiceIsWalkedOnce) {
  // The same directory reached by a second route is walked under the path met first only.
  TempDir dir;
  dir.WriteFile("real/pom.xml", "");
  ASSERT_EQ(::symlink("real", dir.Sub("other").c_str()), 0);
  Scanner scanner = MakeScanner(nullptr);
  auto files = scanner.IdentifyFiles(dir.path());
  ASSERT_TRUE(files.ok());
  std::vector<std::string> xml = Relative(dir.path(), (*files)["XML"]);
  ASSERT_EQ(xml.size(), 1u);
  EXPECT_THAT(xml[0], ::testing::AnyOf("real/pom.xml", "other/pom.xml"));
}

TEST(IdentifyFilesTest, DanglingLinkWarnsOnceAndTheWalkGoesOn) {
  auto scenario = [](const std::string& root, std::vector<std::string>* seen) {
    Scanner scanner = MakeScanner(seen);
    return scanner.IdentifyFiles(root);
  };
  TempDir dir;
  dir.WriteFile("a/pom.xml", "");
  dir.WriteFile("z/pom.xml", "");
  ASSERT_EQ(::symlink("/nonexistent/target", dir.Sub("broken.xml").c_str()), 0);

  std::vector<std::string> seen;
  LogCapture capture;
  auto files = scenario(dir.path(), &seen);
  const std::vector<std::string> lines = LevelLines(capture.Finish());
  ASSERT_TRUE(files.ok());
  // A link that cannot be followed is not known to be a directory: it is shown as an entry.
  EXPECT_THAT(Relative(dir.path(), (*files)["XML"]),
              UnorderedElementsAre("a/pom.xml", "z/pom.xml", "broken.xml"));
  EXPECT_THAT(lines,
              ElementsAre("[WARN] Error visiting filesystem element \"" + dir.Sub("broken.xml") +
                          "\": stat " + dir.Sub("broken.xml") + ": no such file or directory "));
}

TEST(IdentifyFilesTest, UnreadableDirectoryWarnsOnceAndTheWalkGoesOn) {
  // Root reads directories whatever their mode, so the walk runs in a forked child that gives
  // up root for an ordinary user first. The child writes the log lines on its standard output
  // and the sorted relative paths it found and was shown on its standard error.
  auto walk_as_ordinary_user = [](const std::string& root) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
    if (DIR* d = ::opendir((root + "/locked").c_str())) {
      ::closedir(d);
      return 11;  // the locked directory is still readable
    }
    std::vector<std::string> seen;
    Scanner scanner = MakeScanner(&seen);
    Result<IdentifiedFiles> files = Error("not walked");
    {
      tw::testing::LogToStandardStreams log(logging::Mode::kVerbose);
      files = scanner.IdentifyFiles(root);
    }
    if (!files.ok()) return 12;
    for (std::vector<std::string> paths : {Relative(root, (*files)["XML"]), Relative(root, seen)}) {
      std::sort(paths.begin(), paths.end());
      std::string line;
      for (const std::string& path : paths) line += path + " ";
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    return 0;
  };
  TempDir dir;
  dir.WriteFile("a/pom.xml", "");
  dir.WriteFile("locked/inner/pom.xml", "");
  dir.WriteFile("z/pom.xml", "");
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    fs::permissions(entry.path(),
                    entry.is_directory()
                        ? fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write
                        : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  }
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(::chmod(dir.Sub("locked").c_str(), 0), 0);
  if (::geteuid() == 0) {
    // The ordinary user must be able to reach the tree.
    for (fs::path p = fs::path(dir.path()).parent_path(); p != p.root_path(); p = p.parent_path()) {
      struct stat st {};
      if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
        GTEST_SKIP() << p << " cannot be entered by an ordinary user";
      }
    }
  } else {
    if (DIR* d = ::opendir(dir.Sub("locked").c_str())) {
      ::closedir(d);
      GTEST_SKIP() << "this user can read a directory without permissions";
    }
  }

  const std::string root = dir.path();
  tw::testing::RunResult run = tw::testing::RunInChild([&] { return walk_as_ordinary_user(root); });
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "a/pom.xml z/pom.xml \n. a a/pom.xml locked z z/pom.xml \n");
  EXPECT_THAT(LevelLines(run.Out),
              ElementsAre("[WARN] Error visiting filesystem element \"" + dir.Sub("locked") +
                          "\": open " + dir.Sub("locked") + ": permission denied "));
}

TEST(IdentifyFilesTest, SkippedEntriesAreLoggedAtInfo) {
  auto scenario = [](const std::string& root) {
    Scanner scanner = MakeScanner(nullptr, Patterns({"skip"}));
    return scanner.IdentifyFiles(root);
  };
  TempDir dir;
  dir.WriteFile("skipme.xml", "");
  dir.WriteFile(".hidden/pom.xml", "");

  LogCapture capture;
  EXPECT_TRUE(scenario(dir.path()).ok());
  EXPECT_THAT(LevelLines(capture.Finish()),
              UnorderedElementsAre("[INFO] Skipping entry " + dir.Sub("skipme.xml"),
                                   "[INFO] Skipping directory " + dir.Sub(".hidden")));
}

}  // namespace
}  // namespace tw::scan
