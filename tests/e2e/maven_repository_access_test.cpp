// Runs `tarnwick inspect` against repositories served over HTTP with request logs and injected
// faults, and checks what the run asks the servers for: nothing the walk leaves out (excluded,
// test-scoped or optional children), nothing known to be absent within the repository's update
// interval, and every declared dependency in the output however a server fails.
#include <gtest/gtest.h>
#include <zip.h>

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

// "group:artifact:version" plus what the dependency element says besides.
struct Dep {
  std::string Coords;
  std::string Extra;  // XML inside <dependency> after the version (scope, exclusions, ...)
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::string DepXml(const Dep& d) {
  auto c = Split(d.Coords, ':');
  return "<dependency><groupId>" + c[0] + "</groupId><artifactId>" + c[1] +
         "</artifactId><version>" + c[2] + "</version>" + d.Extra + "</dependency>";
}

// The exclusions element of "group:artifact" pairs.
std::string Exclusions(const std::vector<std::string>& excluded) {
  std::string s = "<exclusions>";
  for (const std::string& e : excluded) {
    auto ga = Split(e, ':');
    s += "<exclusion><groupId>" + ga[0] + "</groupId><artifactId>" + ga[1] +
         "</artifactId></exclusion>";
  }
  return s + "</exclusions>";
}

std::string Pom(const std::string& coords, const std::vector<Dep>& deps,
                const std::string& more = "") {
  auto c = Split(coords, ':');
  std::string s = "<project><modelVersion>4.0.0</modelVersion><groupId>" + c[0] +
                  "</groupId><artifactId>" + c[1] + "</artifactId><version>" + c[2] + "</version>" +
                  more + "<dependencies>";
  for (const Dep& d : deps) s += DepXml(d);
  return s + "</dependencies></project>\n";
}

// The repository path of an artifact's file: "/g/r/p/a/v/a-v.<extension>".
std::string RepoPath(const std::string& coords, const std::string& extension) {
  auto c = Split(coords, ':');
  std::string group = c[0];
  for (char& ch : group) {
    if (ch == '.') ch = '/';
  }
  return "/" + group + "/" + c[1] + "/" + c[2] + "/" + c[1] + "-" + c[2] + "." + extension;
}

void WriteJar(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  static const std::string kManifest = "Manifest-Version: 1.0\n";
  zip_source_t* source = zip_source_buffer(archive, kManifest.data(), kManifest.size(), 0);
  ASSERT_GE(zip_file_add(archive, "META-INF/MANIFEST.MF", source, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(archive), 0);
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

// A repository folder served by its own server, a home whose settings send central to it, and
// a project tree.
class RepositoryAccessTest : public ::testing::Test {
 protected:
  RepositoryAccessTest() : repo_(dir_.MakeDir("repo")), server_(repo_) {
    server_.Start();
    home_ = dir_.MakeDir("home");
    m2_ = dir_.Sub("m2");
    proj_ = dir_.MakeDir("proj");
    WriteSettings("");
  }

  // The settings: the local repository and a mirror of `mirror_of` to the server, with
  // `mirror` inside the mirror element (policies).
  void WriteSettings(const std::string& mirror, const std::string& mirror_of = "*") {
    dir_.WriteFile("home/.m2/settings.xml",
                   "<settings><localRepository>" + m2_ +
                       "</localRepository><mirrors><mirror><id>m</id><mirrorOf>" + mirror_of +
                       "</mirrorOf><url>" + server_.url() + "/</url>" + mirror +
                       "</mirror></mirrors></settings>");
  }

  // The JSON text of the output component named `name` (from its key to the end of its
  // record), or "" when the output has none.
  static std::string Component(const std::string& output, const std::string& name) {
    size_t at = output.find("\"Name\":\"" + name + "\"");
    if (at == std::string::npos) return "";
    size_t start = output.rfind('{', at);
    size_t end = output.find('}', at);
    return output.substr(start, end - start + 1);
  }

  // An artifact of the served repository: its POM and its jar.
  void Publish(const std::string& coords, const std::vector<Dep>& deps) {
    dir_.WriteFile("repo" + RepoPath(coords, "pom"), Pom(coords, deps));
    WriteJar(repo_ + RepoPath(coords, "jar"));
  }

  RunResult Inspect(const std::string& output, std::vector<std::string> more = {},
                    std::map<std::string, std::optional<std::string>> env = {}) {
    RunOptions options;
    options.Home = home_;
    options.Args = {"--verbose", "inspect", "--dir", proj_, "--output-file", output};
    options.Args.insert(options.Args.end(), more.begin(), more.end());
    options.Env = std::move(env);
    RunResult run = RunProgram(options);
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    return run;
  }

  // The paths the server was asked for, without the checksums fetched beside files.
  std::multiset<std::string> Asked() const {
    std::multiset<std::string> paths;
    for (const auto& request : server_.Requests()) {
      const std::string& p = request.Path;
      if (p.size() > 5 && p.compare(p.size() - 5, 5, ".sha1") == 0) continue;
      if (p.size() > 4 && p.compare(p.size() - 4, 4, ".md5") == 0) continue;
      paths.insert(p);
    }
    return paths;
  }

  TempDir dir_{"tw-access-"};
  std::string repo_;
  HttpServer server_;
  std::string home_, m2_, proj_;
};

TEST_F(RepositoryAccessTest, WhatTheWalkLeavesOutIsNeverAsked) {
  // lib brings keep, gone (excluded by the module), tonly (test) and opt (optional); keep brings
  // deep, which the module's exclusion on lib also removes, and stays.
  Publish("org.x:lib:1.0", {{"org.x:keep:1.0", ""},
                            {"org.x:gone:1.0", ""},
                            {"org.x:tonly:1.0", "<scope>test</scope>"},
                            {"org.x:opt:1.0", "<optional>true</optional>"}});
  Publish("org.x:keep:1.0", {{"org.x:deep:1.0", ""}, {"org.x:stays:1.0", ""}});
  for (const char* leaf : {"org.x:gone:1.0", "org.x:tonly:1.0", "org.x:opt:1.0", "org.x:deep:1.0",
                           "org.x:stays:1.0"}) {
    Publish(leaf, {});
  }
  // A second direct dependency whose POM is read while the first one's children are hinted.
  Publish("org.x:other:1.0", {});
  dir_.WriteFile("proj/pom.xml",
                 Pom("org.e2e:m:1.0", {{"org.x:lib:1.0", Exclusions({"org.x:gone", "org.x:deep"})},
                                       {"org.x:other:1.0", ""}}));
  for (const char* mode : {"ahead", "one at a time"}) {
    SCOPED_TRACE(mode);
    fs::remove_all(m2_);
    server_.ClearRequests();
    std::map<std::string, std::optional<std::string>> env;
    if (std::string(mode) != "ahead") env["TARNWICK_SEQUENTIAL_DOWNLOADS"] = "1";
    Inspect(dir_.Sub("out.json"), {}, env);
    std::set<std::string> artifacts;
    for (const std::string& path : Asked()) {
      std::vector<std::string> parts = Split(path, '/');
      if (parts.size() > 3) artifacts.insert(parts[3]);
    }
    EXPECT_EQ(artifacts, (std::set<std::string>{"keep", "lib", "other", "stays"}));
  }
}

TEST_F(RepositoryAccessTest, ArchiveThatIsNoZipIsNotKeptAndTheNextRepositoryIsAsked) {
  // Central (asked first) answers a sign-in page for one jar and a truncated copy of the other;
  // the module's own repository, the server, has both.
  HttpServer central;
  central.Start();
  Publish("org.x:html:1.0", {});
  Publish("org.x:cut:1.0", {});
  const std::string jar = ReadFile(repo_ + RepoPath("org.x:cut:1.0", "jar"));
  central.SetContent(RepoPath("org.x:html:1.0", "jar"), "<html><body>Sign in</body></html>");
  central.SetContent(RepoPath("org.x:cut:1.0", "jar"), jar.substr(0, jar.size() - 10));
  auto settings = [&](const std::string& second) {
    dir_.WriteFile("home/.m2/settings.xml",
                   "<settings><localRepository>" + m2_ +
                       "</localRepository><mirrors><mirror><id>m</id><mirrorOf>central</mirrorOf>"
                       "<url>" +
                       central.url() + "/</url></mirror></mirrors></settings>");
    dir_.WriteFile("proj/pom.xml",
                   Pom("org.e2e:m:1.0", {{"org.x:html:1.0", ""}, {"org.x:cut:1.0", ""}},
                       "<repositories><repository><id>second</id><url>" + second +
                           "/</url></repository></repositories>"));
  };
  settings(server_.url());
  Inspect(dir_.Sub("out.json"));
  for (const char* coords : {"org.x:html:1.0", "org.x:cut:1.0"}) {
    SCOPED_TRACE(coords);
    EXPECT_EQ(central.CountRequests(RepoPath(coords, "jar")), 1u);
    EXPECT_EQ(server_.CountRequests(RepoPath(coords, "jar")), 1u);
    EXPECT_EQ(ReadFile(m2_ + RepoPath(coords, "jar")), ReadFile(repo_ + RepoPath(coords, "jar")));
  }

  // Without the second repository nothing is kept, and the components are missing.
  fs::remove_all(m2_);
  for (const char* coords : {"org.x:html:1.0", "org.x:cut:1.0"}) {
    central.SetContent(RepoPath(coords, "pom"), ReadFile(repo_ + RepoPath(coords, "pom")));
  }
  settings(central.url());
  Inspect(dir_.Sub("alone.json"));
  const std::string output = ReadFile(dir_.Sub("alone.json"));
  for (const char* name : {"org.x:html:jar:1.0:compile", "org.x:cut:jar:1.0:compile"}) {
    EXPECT_NE(Component(output, name).find("\"Present\":\"MISSING\""), std::string::npos)
        << Component(output, name);
  }
  for (const std::string& file : Files(m2_)) {
    EXPECT_EQ(file.find(".jar"), std::string::npos) << file;
  }
  central.Stop();
}

TEST_F(RepositoryAccessTest, WarmRunAsksNothingKnownAbsentUntilForced) {
  // lib names a dependency no repository has; the module names a POM-less artifact directly.
  Publish("org.x:lib:1.0", {{"org.x:absent:1.0", ""}});
  dir_.WriteFile("proj/pom.xml",
                 Pom("org.e2e:m:1.0", {{"org.x:lib:1.0", ""}, {"org.x:gone:1.0", ""}}));
  Inspect(dir_.Sub("cold.json"));
  const std::multiset<std::string> cold = Asked();
  for (const char* coords : {"org.x:absent:1.0", "org.x:gone:1.0"}) {
    EXPECT_EQ(cold.count(RepoPath(coords, "pom")), 1u) << coords;
    EXPECT_EQ(cold.count(RepoPath(coords, "jar")), 1u) << coords;
  }
  // Maven's record, per repository with the time.
  const std::string record = ReadFile(m2_ + RepoPath("org.x:gone:1.0", "pom") + ".lastUpdated");
  const std::string key = "http\\://127.0.0.1\\:" + std::to_string(server_.port()) + "/";
  EXPECT_EQ(record.rfind("#NOTE: This is a Maven Resolver internal implementation file", 0), 0u)
      << record;
  EXPECT_NE(record.find("\n" + key + ".error=\n"), std::string::npos) << record;
  EXPECT_NE(record.find("\n" + key + ".lastUpdated=1"), std::string::npos) << record;

  // The warm run asks for nothing at all, and writes the same output.
  server_.ClearRequests();
  Inspect(dir_.Sub("warm.json"));
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(ReadFile(dir_.Sub("warm.json")), ReadFile(dir_.Sub("cold.json")));

  // Forced, it asks again for what is absent (and nothing else).
  server_.ClearRequests();
  Inspect(dir_.Sub("forced.json"), {}, {{"TARNWICK_FORCE_UPDATE", "1"}});
  EXPECT_EQ(Asked(), (std::multiset<std::string>{
                         RepoPath("org.x:absent:1.0", "pom"), RepoPath("org.x:absent:1.0", "jar"),
                         RepoPath("org.x:gone:1.0", "pom"), RepoPath("org.x:gone:1.0", "jar")}));
  EXPECT_EQ(ReadFile(dir_.Sub("forced.json")), ReadFile(dir_.Sub("cold.json")));

  // Once the file is published, a run whose policy allows it finds it (here: always).
  Publish("org.x:gone:1.0", {});
  WriteSettings("<releases><updatePolicy>always</updatePolicy></releases>");
  server_.ClearRequests();
  Inspect(dir_.Sub("published.json"));
  EXPECT_EQ(ReadFile(m2_ + RepoPath("org.x:gone:1.0", "jar")),
            ReadFile(repo_ + RepoPath("org.x:gone:1.0", "jar")));
  EXPECT_FALSE(fs::exists(m2_ + RepoPath("org.x:gone:1.0", "pom") + ".lastUpdated"));
}

// The output with the fields that say what the local cache holds (Present, Artifacts) left out.
std::string WithoutCacheState(std::string output) {
  for (const std::string field : {"\"Present\":\"", "\"Artifacts\":["}) {
    for (size_t at = output.find(field); at != std::string::npos; at = output.find(field, at)) {
      const char close = field.back() == '[' ? ']' : '"';
      size_t end = output.find(close, at + field.size());
      if (end + 1 < output.size() && output[end + 1] == ',') ++end;
      output.erase(at, end + 1 - at);
    }
  }
  return output;
}

TEST_F(RepositoryAccessTest, ServerGoneMidRunDropsNoDeclaredDependency) {
  // Five direct dependencies, each with a child; the server goes away after a few answers,
  // then reaches its failure limit, and the rest of the run asks nothing of it.
  std::vector<Dep> direct;
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    Publish("org.x:d" + n + ":1.0", {{"org.x:c" + n + ":1.0", ""}});
    Publish("org.x:c" + n + ":1.0", {});
    direct.push_back({"org.x:d" + n + ":1.0", ""});
  }
  dir_.WriteFile("proj/pom.xml", Pom("org.e2e:m:1.0", direct));
  server_.DropAfter(3);
  Inspect(dir_.Sub("cold.json"));
  const std::string cold = ReadFile(dir_.Sub("cold.json"));
  for (const Dep& d : direct) {
    auto c = Split(d.Coords, ':');
    const std::string name = c[0] + ":" + c[1] + ":jar:" + c[2] + ":compile";
    EXPECT_NE(Component(cold, name), "") << name << "\n" << cold;
  }
  // A warm run against the same (gone) server writes what the cold one wrote, but for what the
  // cache holds.
  Inspect(dir_.Sub("warm.json"));
  EXPECT_EQ(WithoutCacheState(ReadFile(dir_.Sub("warm.json"))), WithoutCacheState(cold));
}

TEST_F(RepositoryAccessTest, StallingRepositoriesAreGivenUpTogether) {
  // Two repositories that never answer come before the one that has everything: each stalled
  // request counts against its server, and the POMs are found in the third.
  HttpServer stall_a, stall_b;
  for (HttpServer* stalling : {&stall_a, &stall_b}) {
    stalling->StallEverything();
    stalling->Start();
  }
  std::vector<Dep> direct;
  for (int i = 0; i < 4; ++i) {
    Publish("org.x:s" + std::to_string(i) + ":1.0", {});
    direct.push_back({"org.x:s" + std::to_string(i) + ":1.0", ""});
  }
  dir_.WriteFile("home/.m2/settings.xml",
                 "<settings><localRepository>" + m2_ + "</localRepository></settings>");
  dir_.WriteFile("proj/pom.xml",
                 Pom("org.e2e:m:1.0", direct,
                     "<repositories><repository><id>central</id><url>" + stall_a.url() +
                         "/</url></repository><repository><id>b</id><url>" + stall_b.url() +
                         "/</url></repository><repository><id>good</id><url>" + server_.url() +
                         "/</url></repository></repositories>"));
  RunResult run = Inspect(dir_.Sub("out.json"));
  const std::string output = ReadFile(dir_.Sub("out.json"));
  for (const Dep& d : direct) {
    auto c = Split(d.Coords, ':');
    const std::string name = c[0] + ":" + c[1] + ":jar:" + c[2] + ":compile";
    EXPECT_NE(Component(output, name).find("\"Present\":\"PRESENT\""), std::string::npos) << name;
  }
  for (HttpServer* stalling : {&stall_a, &stall_b}) {
    EXPECT_NE(run.Out.find("Maximum connection failures exceeded, skipping server \"" +
                           stalling->url() + "/\""),
              std::string::npos);
    stalling->Stop();
  }
}

}  // namespace
