// Runs `tarnwick inspect` with downloads fetched ahead in parallel and one at a time
// (TARNWICK_SEQUENTIAL_DOWNLOADS=1) against repositories with injected faults, and checks that
// both write the same output file and the same log lines at INFO and above, that no partial
// download is left in the local cache, and that a warm run reuses one connection per server.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using ::tw::testing::HttpServer;
using ::tw::testing::ReadFile;
using ::tw::testing::RunOptions;
using ::tw::testing::RunProgram;
using ::tw::testing::RunResult;
using ::tw::testing::TempDir;

namespace fs = std::filesystem;

const std::string kRepo = std::string(TW_SOURCE_DIR) + "/tests/fixtures/maven-e2e/repo";

std::string Dep(const std::string& group, const std::string& artifact, const std::string& version) {
  return "<dependency><groupId>" + group + "</groupId><artifactId>" + artifact +
         "</artifactId><version>" + version + "</version></dependency>";
}

// The line with the random part of temporary download names left out.
std::string WithoutTempNames(std::string line) {
  const std::string marker = ".tw-download-";
  for (size_t at = line.find(marker); at != std::string::npos; at = line.find(marker, at + 1)) {
    size_t digits = at + marker.size();
    size_t end = line.find_first_not_of("0123456789", digits);
    line.erase(digits, end == std::string::npos ? std::string::npos : end - digits);
  }
  return line;
}

// The log entries of a run at INFO and above, in order (an entry keeps its continuation lines).
std::vector<std::string> InfoEntries(const std::string& log) {
  std::vector<std::string> entries;
  bool keep = false;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line[0] == '[') {
      keep = line.rfind("[DEBUG]", 0) != 0;
      if (keep) entries.push_back(WithoutTempNames(line));
    } else if (keep && !entries.empty()) {
      entries.back() += "\n" + WithoutTempNames(line);
    }
  }
  return entries;
}

// Every file below `dir`, relative.
std::set<std::string> Files(const std::string& dir) {
  std::set<std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), dir).string());
  }
  return files;
}

// Two modules whose POMs list a good repository after central, which is mirrored to a failing
// one. The failing server answers 500 for every file of the fixture repository, so
// that it is skipped after its third failure; the good one has 404s (a missing artifact), a 500
// and a short body.
class MavenPrefetchTest : public ::testing::Test {
 protected:
  MavenPrefetchTest() : good_(kRepo) {
    good_.Start();
    bad_.Start();
    for (const auto& entry : fs::recursive_directory_iterator(kRepo)) {
      if (entry.is_regular_file()) {
        bad_.SetStatus("/" + fs::relative(entry.path(), kRepo).string(), 500);
      }
    }
    good_.SetShortBody("/org/rep/b/1.0/b-1.0.pom", "<project><groupId>org.rep</groupId>", 4096);
    good_.SetStatus("/org/rep/bb/1.0/bb-1.0.jar", 500);
    good_.SetShortBody("/org/rep/c1/1.0/c1-1.0.jar", "PK", 2048);

    home_ = dir_.MakeDir("home");
    m2_ = dir_.Sub("m2");
    dir_.WriteFile("home/.m2/settings.xml",
                   "<settings><localRepository>" + m2_ +
                       "</localRepository><mirrors><mirror><id>m</id><mirrorOf>central</mirrorOf>"
                       "<url>" +
                       bad_.url() + "/</url></mirror></mirrors></settings>");
    const std::string repositories = "<repositories><repository><id>good</id><url>" + good_.url() +
                                     "/</url></repository></repositories>";
    proj_ = dir_.MakeDir("proj");
    dir_.WriteFile("proj/pom.xml",
                   "<project><groupId>org.e2e</groupId><artifactId>tree</artifactId>"
                   "<version>1.0</version><packaging>pom</packaging>" +
                       repositories +
                       "<modules><module>one</module><module>two</module></modules></project>");
    dir_.WriteFile("proj/one/pom.xml",
                   "<project><groupId>org.e2e</groupId><artifactId>one</artifactId>"
                   "<version>1.0</version>" +
                       repositories + "<dependencies>" + Dep("org.rep", "a", "1.0") +
                       Dep("org.rep", "b", "1.0") + Dep("org.rep", "nowhere", "1.0") +
                       Dep("org.rep", "shady", "1.0") + "</dependencies></project>");
    dir_.WriteFile("proj/two/pom.xml",
                   "<project><groupId>org.e2e</groupId><artifactId>two</artifactId>"
                   "<version>1.0</version>" +
                       repositories + "<dependencies>" + Dep("org.rep", "c1", "1.0") +
                       Dep("org.rep", "ex", "1.0") + Dep("org.rep", "a", "1.0") +
                       "</dependencies></project>");
  }

  // One run on an empty (cold) or filled (warm) cache; the log is that of --verbose.
  RunResult Inspect(bool sequential, const std::string& output) {
    RunOptions options;
    options.Home = home_;
    options.Args = {"--verbose", "inspect", "--dir", proj_, "--output-file", output};
    if (sequential) options.Env["TARNWICK_SEQUENTIAL_DOWNLOADS"] = "1";
    RunResult run = RunProgram(options);
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    return run;
  }

  TempDir dir_{"tw-prefetch-"};
  HttpServer good_;
  HttpServer bad_;
  std::string home_, m2_, proj_;
};

TEST_F(MavenPrefetchTest, FetchingAheadChangesNeitherOutputNorLogNorCache) {
  RunResult sequential = Inspect(true, dir_.Sub("sequential.json"));
  const std::set<std::string> sequential_cache = Files(m2_);
  fs::remove_all(m2_);
  RunResult parallel = Inspect(false, dir_.Sub("parallel.json"));

  EXPECT_EQ(ReadFile(dir_.Sub("parallel.json")), ReadFile(dir_.Sub("sequential.json")));
  EXPECT_EQ(InfoEntries(parallel.Out + parallel.Err), InfoEntries(sequential.Out + sequential.Err));
  EXPECT_EQ(Files(m2_), sequential_cache);
  // The injected faults were met: the failing server was skipped, the short answers and the
  // 500 left nothing behind.
  EXPECT_NE(sequential.Out.find("Maximum connection failures exceeded, skipping server"),
            std::string::npos);
  EXPECT_NE(parallel.Out.find("taken from the prefetch"), std::string::npos);
  for (const char* absent : {"org/rep/b/1.0/b-1.0.pom", "org/rep/bb/1.0/bb-1.0.jar",
                             "org/rep/c1/1.0/c1-1.0.jar", "org/rep/nowhere/1.0/nowhere-1.0.pom"}) {
    EXPECT_EQ(sequential_cache.count(absent), 0u) << absent;
  }
  EXPECT_EQ(sequential_cache.count("org/rep/a/1.0/a-1.0.jar"), 1u);
  for (const std::string& file : Files(m2_)) {
    EXPECT_EQ(file.find(".tw-download-"), std::string::npos) << file;
  }
}

TEST_F(MavenPrefetchTest, MissingFileIsAskedOncePerRun) {
  // Central is mirrored to a folder of the good server that holds nothing (no server is
  // skipped), and both modules need the POM no repository has.
  dir_.WriteFile("home/.m2/settings.xml",
                 "<settings><localRepository>" + m2_ +
                     "</localRepository><mirrors><mirror><id>m</id><mirrorOf>central</mirrorOf>"
                     "<url>" +
                     good_.url() + "/empty/</url></mirror></mirrors></settings>");
  dir_.WriteFile("proj/two/pom.xml",
                 "<project><groupId>org.e2e</groupId><artifactId>two</artifactId>"
                 "<version>1.0</version><repositories><repository><id>good</id><url>" +
                     good_.url() + "/</url></repository></repositories><dependencies>" +
                     Dep("org.rep", "nowhere", "1.0") + Dep("org.rep", "a", "1.0") +
                     "</dependencies></project>");
  const std::string missing = "/org/rep/nowhere/1.0/nowhere-1.0.pom";
  std::vector<std::vector<std::string>> logs;
  std::vector<std::string> outputs;
  for (bool sequential : {true, false}) {
    for (bool cold : {true, false}) {
      SCOPED_TRACE(std::string(sequential ? "one at a time, " : "ahead, ") +
                   (cold ? "cold" : "warm"));
      if (cold) fs::remove_all(m2_);
      good_.ClearRequests();
      const std::string output = dir_.Sub("out.json");
      RunResult run = Inspect(sequential, output);
      // A warm run knows from the records of the cold one (.lastUpdated) that neither
      // repository has the file, within their update interval.
      EXPECT_EQ(good_.CountRequests(missing), cold ? 1u : 0u);
      EXPECT_EQ(good_.CountRequests("/empty" + missing), cold ? 1u : 0u);
      std::vector<std::string> entries = InfoEntries(run.Out + run.Err);
      // Each module that needs the file says so, in the same words, as it did before the
      // answers were remembered (every module asked for itself then, and got the same 404s).
      std::vector<std::string> about_missing;
      for (const std::string& entry : entries) {
        if (entry.find("org.rep:nowhere") != std::string::npos) about_missing.push_back(entry);
      }
      ASSERT_EQ(about_missing.size() % 2, 0u);
      ASSERT_FALSE(about_missing.empty());
      for (size_t i = 0; i < about_missing.size() / 2; ++i) {
        EXPECT_EQ(about_missing[i], about_missing[i + about_missing.size() / 2]);
      }
      // The second module's answer came from the run's memory, in a warm run from the record.
      EXPECT_NE(run.Out.find(cold ? "Not asking again for " + good_.url() + missing
                                  : "Not asking " + good_.url() + "/ for " + missing.substr(1) +
                                        ": not found there before, update policy daily"),
                std::string::npos);
      logs.push_back(std::move(entries));
      outputs.push_back(ReadFile(output));
    }
  }
  // Fetching ahead changes nothing of it: the cold runs (0, 2) and the warm runs (1, 3) agree.
  ASSERT_EQ(logs.size(), 4u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(logs[i + 2], logs[i]) << i;
    EXPECT_EQ(outputs[i + 2], outputs[i]) << i;
  }
}

TEST_F(MavenPrefetchTest, WarmRunUsesOneConnectionPerServer) {
  // Short answers close their connection: here only answers that keep it.
  good_.ClearBehaviour("/org/rep/b/1.0/b-1.0.pom");
  good_.ClearBehaviour("/org/rep/c1/1.0/c1-1.0.jar");
  Inspect(false, dir_.Sub("cold.json"));
  good_.ClearRequests();
  bad_.ClearRequests();
  Inspect(false, dir_.Sub("warm.json"));
  for (const HttpServer* server : {&good_, &bad_}) {
    std::set<int> connections;
    for (const auto& request : server->Requests()) connections.insert(request.Connection);
    // The warm run still asks for what the cache cannot hold (missing files, failed ones).
    EXPECT_FALSE(server->Requests().empty());
    EXPECT_EQ(connections.size(), 1u);
  }
}

}  // namespace
