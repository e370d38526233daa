#include "cli/inspect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "cli/cli_errors.h"
#include "cli/inspect_internal.h"
#include "support/environment.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace tw::cli {
namespace {

using ::tw::testing::TempDir;

// The code and message of a user error, or "" when the error is none.
std::string CodeOf(const Error& e) {
  const CLIError* cli = e.Innermost().As<CLIError>();
  return cli ? cli->ErrorCode : "";
}

TEST(ParseRepoUrlTest, Accepted) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://repo.example.com/maven2", "https://repo.example.com/maven2"},
      {"HTTPS://Repo.Example.com/Maven2/", "https://Repo.Example.com/Maven2/"},
      {"Http://user:secret@host:8080/a%20b?x=1&y=2", "http://user:secret@host:8080/a%20b?x=1&y=2"},
      {"https://[::1]:8443/feed/index.json", "https://[::1]:8443/feed/index.json"},
      {"https://host", "https://host"},
  };
  for (const auto& [in, want] : cases) {
    auto r = ParseRepoUrl(in);
    ASSERT_TRUE(r.ok()) << in << ": " << r.error().Text();
    EXPECT_EQ(*r, want);
  }
}

TEST(ParseRepoUrlTest, Rejected) {
  const std::pair<const char*, const char*> cases[] = {
      {"ftp://repo.example.com/maven2",
       "missing or unsupported scheme for url \"ftp://repo.example.com/maven2\". Expected http "
       "or https."},
      {"file:///home/me/repo",
       "missing or unsupported scheme for url \"file:///home/me/repo\". Expected http or https."},
      {"/just/a/path",
       "missing or unsupported scheme for url \"/just/a/path\". Expected http or https."},
      {"", "parse \"\": empty url"},
      {"repo.example.com/maven2", "parse \"repo.example.com/maven2\": invalid URI for request"},
      {"https://exa mple.com/", "parse \"https://exa mple.com/\": invalid URI for request"},
  };
  for (const auto& [in, want] : cases) {
    auto r = ParseRepoUrl(in);
    ASSERT_FALSE(r.ok()) << in;
    EXPECT_EQ(r.error().Text(), want);
  }
}

TEST(ValidateRepositoriesTest, NormalisesInOrderAndNamesTheBadUrl) {
  auto ok = ValidateRepositories({"HTTP://b.example.com/x", "https://a.example.com/y"});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, (std::vector<std::string>{"http://b.example.com/x", "https://a.example.com/y"}));
  auto bad = ValidateRepositories({"https://a.example.com", "ftp://b", "nope"});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "received invalid repository URL \"ftp://b\"");
  EXPECT_TRUE(ValidateRepositories({})->empty());
}

TEST(ValidateDirExistsTest, Table) {
  TempDir dir;
  std::string file = dir.WriteFile("file.txt", "x");
  EXPECT_TRUE(ValidateDirExists("absent", "not a dir", dir.path()).ok());

  Status absent = ValidateDirExists("absent", "not a dir", dir.Sub("missing"));
  EXPECT_EQ(absent.error().Text(), "absent");
  EXPECT_EQ(CodeOf(absent.error()), "DIRECTORY-NOT-EXIST");

  Status below_file = ValidateDirExists("absent", "not a dir", file + "/sub");
  EXPECT_EQ(below_file.error().Text(), "absent");

  Status not_dir = ValidateDirExists("absent", "not a dir", file);
  EXPECT_EQ(not_dir.error().Text(), "not a dir");
  EXPECT_EQ(CodeOf(not_dir.error()), "NOT-DIRECTORY");

  std::string long_name = dir.path() + "/" + std::string(300, 'n');
  Status other = ValidateDirExists("absent", "not a dir", long_name);
  EXPECT_EQ(other.error().Text(),
            "ValidateDirExists: error stat'ing path: stat " + long_name + ": file name too long");
  EXPECT_EQ(CodeOf(other.error()), "");
}

TEST(ValidateOutputFilePathTest, Table) {
  TempDir dir;
  std::string file = dir.WriteFile("out.json", "old");
  dir.MakeDir("folder");
  EXPECT_TRUE(ValidateOutputFilePath(dir.Sub("new.json")).ok());
  EXPECT_TRUE(ValidateOutputFilePath(file).ok());

  struct Case {
    std::string Path;
    std::string Message;
    std::string Code;
  };
  const Case cases[] = {
      {dir.Sub("folder"), "Output file exists but it isn't a regular file",
       "FILE-NOT-REGULAR-FILE"},
      {dir.Sub("missing/new.json"), "Output file can't be created, parent dir doesn't exist",
       "DIRECTORY-NOT-EXIST"},
      {file + "/new.json", "Output file parent isn't a directory", "NOT-DIRECTORY"},
  };
  for (const Case& c : cases) {
    Status st = ValidateOutputFilePath(c.Path);
    ASSERT_FALSE(st.ok()) << c.Path;
    EXPECT_EQ(st.error().Text(), c.Message);
    EXPECT_EQ(CodeOf(st.error()), c.Code);
  }
}

TEST(ValidateExclusionsTest, CompilesInOrderOrNamesTheBadPattern) {
  auto ok = ValidateExclusions({"^node_modules$", "(?i)TARGET", "a|b"});
  ASSERT_TRUE(ok.ok());
  ASSERT_EQ(ok->size(), 3u);
  EXPECT_EQ((*ok)[1]->pattern(), "(?i)TARGET");
  EXPECT_TRUE(RE2::PartialMatch("src/target/x", *(*ok)[1]));

  for (const char* bad : {"a(", "(\\d+)\\1", "[z-a]"}) {
    auto r = ValidateExclusions({"fine", bad, "("});
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().Text(), std::string("Received exclusion pattern \"") + bad +
                                    "\" is an invalid regex expression");
    EXPECT_EQ(CodeOf(r.error()), "INVALID-EXCLUSION-PATTERN");
  }
}

std::vector<std::string> Names(const strategies::StrategyTable& table) {
  std::vector<std::string> out;
  for (const auto& [name, strategy] : table) {
    EXPECT_NE(strategy, nullptr);
    out.push_back(name);
  }
  return out;
}

TEST(ValidateStrategiesTest, Table) {
  using V = std::vector<std::string>;
  const std::pair<V, V> cases[] = {
      {{}, {"GRADLE", "MAVEN", "MSBUILD"}},
      {{" maven "}, {"MAVEN"}},
      {{"MSBuild", "gradle"}, {"GRADLE", "MSBUILD"}},
      {{"DEFAULT", "MAVEN"}, {"GRADLE", "MAVEN", "MSBUILD"}},
  };
  for (const auto& [in, want] : cases) {
    auto r = ValidateStrategies(in);
    ASSERT_TRUE(r.ok()) << r.error().Text();
    EXPECT_EQ(Names(*r), want);
  }
  for (const auto& [in, name] : std::vector<std::pair<V, std::string>>{
           {{"NPM"}, "NPM"}, {{"maven", " npm "}, "NPM"}, {{""}, ""}}) {
    auto r = ValidateStrategies(in);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), "Error enabling strategy \"" + name + "\"");
    EXPECT_EQ(CodeOf(r.error()), "INVALID-STRATEGY-COMBINATION");
  }
}

// A command options map as the parser makes it for inspect.
OptionsMap CommandMap(const std::string& dir, const std::string& out) {
  OptionsMap m;
  for (const char* key : {"--build-system", "--conf", "--exclude", "--force-gradle-repos",
                          "--force-maven-repos", "--force-nuget-repos"}) {
    m[key] = OptValue::List({});
  }
  m["--dir"] = OptValue::Text(dir);
  m["--output-file"] = OptValue::Text(out);
  m["--help"] = OptValue::Bool(false);
  m["--skip-binary-downloads"] = OptValue::Bool(false);
  m["inspect"] = OptValue::Bool(true);
  return m;
}

TEST(ValidateArgsTest, RepositoryOptionsBecomeConfValuesAndBlessedLists) {
  TempDir dir;
  OptionsMap m = CommandMap(dir.path(), dir.Sub("out.json"));
  m["--conf"] = OptValue::List({"MAVEN.REPO:https://m1.example.com:8443/r",
                                " nuget.repo:https://n1.example.com/v3/index.json "});
  m["--force-maven-repos"] = OptValue::List({"https://m2.example.com"});
  m["--force-gradle-repos"] = OptValue::List({"HTTPS://g1.example.com/x"});
  m["--force-nuget-repos"] = OptValue::List({"https://n2.example.com/v3/index.json"});
  m["--skip-binary-downloads"] = OptValue::Bool(true);

  auto r = ValidateArgs(tw::testing::SystemEnv(), {}, m);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(FormatOptValue(m["--conf"]),
            "[MAVEN.REPO:https://m1.example.com:8443/r  "
            "nuget.repo:https://n1.example.com/v3/index.json  "
            "maven.repo:https://m2.example.com maven.repo:HTTPS://g1.example.com/x "
            "nuget.repo:https://n2.example.com/v3/index.json]");
  const std::vector<std::string> maven = {"https://m1.example.com:8443/r", "https://m2.example.com",
                                          "https://g1.example.com/x"};
  const std::vector<std::string> nuget = {"https://n1.example.com/v3/index.json",
                                          "https://n2.example.com/v3/index.json"};
  EXPECT_EQ(r->BlessedRepos, (BlessedRepoUrlsMap{{BuildSystem::kMaven, maven},
                                                 {BuildSystem::kGradle, maven},
                                                 {BuildSystem::kNuget, nuget}}));
  EXPECT_TRUE(r->SkipBinaryDownloads);
  EXPECT_EQ(r->TargetDir, dir.path());
  EXPECT_EQ(r->OutputFile, dir.Sub("out.json"));
  EXPECT_EQ(Names(r->Strategies), (std::vector<std::string>{"GRADLE", "MAVEN", "MSBUILD"}));
}

TEST(ValidateArgsTest, WithoutRepositoriesTheBlessedListsAreEmpty) {
  TempDir dir;
  OptionsMap m = CommandMap(dir.path(), dir.Sub("out.json"));
  auto r = ValidateArgs(tw::testing::SystemEnv(), {}, m);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->BlessedRepos,
            (BlessedRepoUrlsMap{
                {BuildSystem::kMaven, {}}, {BuildSystem::kGradle, {}}, {BuildSystem::kNuget, {}}}));
  EXPECT_FALSE(r->SkipBinaryDownloads);
  EXPECT_TRUE(r->Exclusions.empty());
}

TEST(ValidateArgsTest, RelativePathsBecomeAbsolute) {
  TempDir dir;
  dir.MakeDir("tree");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  OptionsMap m = CommandMap("./tree/", "tree/../out.json");
  auto r = ValidateArgs(tw::testing::SystemEnv(), {}, m);
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->TargetDir, dir.Sub("tree"));
  EXPECT_EQ(r->OutputFile, dir.Sub("out.json"));
}

struct FailureCase {
  std::string Name;
  std::function<void(OptionsMap&, const TempDir&)> Setup;
  std::string Message;
  std::string Code;
};

TEST(ValidateArgsTest, FailuresInOrder) {
  auto conf = [](std::vector<std::string> v) {
    return [v](OptionsMap& m, const TempDir&) { m["--conf"] = OptValue::List(v); };
  };
  const FailureCase cases[] = {
      {"target absent",
       [](OptionsMap& m, const TempDir& d) {
         m["--dir"] = OptValue::Text(d.Sub("missing"));
         m["--conf"] = OptValue::List({""});  // checked later
       },
       "Received target dir doesn't exists.", "INVALID-TARGET-DIR"},
      {"target a file",
       [](OptionsMap& m, const TempDir& d) { m["--dir"] = OptValue::Text(d.WriteFile("f", "")); },
       "Received target dir isn't a directory.", "INVALID-TARGET-DIR"},
      {"output a folder",
       [](OptionsMap& m, const TempDir& d) { m["--output-file"] = OptValue::Text(d.MakeDir("o")); },
       "Output file exists but it isn't a regular file", "INVALID-TARGET-DIR"},
      {"output parent absent",
       [](OptionsMap& m, const TempDir& d) {
         m["--output-file"] = OptValue::Text(d.Sub("x/y/out.json"));
       },
       "Output file can't be created, parent dir doesn't exist", "INVALID-TARGET-DIR"},
      {"conf before URLs", conf({"maven.repo:ftp://x", "  "}), "Received empty --conf parameter",
       "INVALID-CLI-COMMAND"},
      {"blank conf", conf({" \t"}), "Received empty --conf parameter", "INVALID-CLI-COMMAND"},
      {"conf without colon", conf({"maven.repo"}),
       "Received invalid --conf parameter \"maven.repo\"", "INVALID-CLI-COMMAND"},
      {"conf of another key", conf({" gradle.repo:https://x "}),
       "Received invalid --conf parameter \"gradle.repo:https://x\"", "INVALID-CLI-COMMAND"},
      {"bad exclusion before bad strategy",
       [](OptionsMap& m, const TempDir&) {
         m["--exclude"] = OptValue::List({"ok", "(("});
         m["--build-system"] = OptValue::List({"NPM"});
       },
       "Received exclusion pattern \"((\" is an invalid regex expression",
       "INVALID-EXCLUSION-PATTERN"},
      {"bad strategy before bad URL",
       [](OptionsMap& m, const TempDir&) {
         m["--build-system"] = OptValue::List({"npm"});
         m["--conf"] = OptValue::List({"maven.repo:"});
       },
       "Error enabling strategy \"NPM\"", "INVALID-STRATEGY-COMBINATION"},
      {"empty maven URL", conf({"maven.repo:", "nuget.repo:x"}),
       "Maven override received invalid repository URL \"\"", "INVALID-MAVEN-URL"},
      {"gradle URL checked as maven",
       [](OptionsMap& m, const TempDir&) {
         m["--force-gradle-repos"] = OptValue::List({"ftp://g.example.com"});
       },
       "Maven override received invalid repository URL \"ftp://g.example.com\"",
       "INVALID-MAVEN-URL"},
      {"nuget URL",
       [](OptionsMap& m, const TempDir&) {
         m["--force-nuget-repos"] = OptValue::List({"nuget.example.com"});
       },
       "Nuget override received invalid repository URL \"nuget.example.com\"", "INVALID-NUGET-URL"},
  };
  for (const FailureCase& c : cases) {
    TempDir dir;
    OptionsMap m = CommandMap(dir.path(), dir.Sub("out.json"));
    c.Setup(m, dir);
    auto r = ValidateArgs(tw::testing::SystemEnv(), {}, m);
    ASSERT_FALSE(r.ok()) << c.Name;
    EXPECT_EQ(r.error().Text(), c.Message) << c.Name;
    EXPECT_EQ(CodeOf(r.error()), c.Code) << c.Name;
    // User errors reach the front end as they are, without wrapping levels.
    EXPECT_NE(r.error().As<CLIError>(), nullptr) << c.Name;
  }
}

TEST(ValidateArgsTest, AbsFailuresAreNotUserErrors) {
  TempDir dir;
  OptionsMap m = CommandMap(dir.path(), "bad-out");
  // The machine's environment whose working directory cannot be had for "bad-out".
  tw::testing::FakeEnvironment env =
      tw::testing::MachineEnvironment(tw::testing::SystemEnv().GetEnv("HOME"));
  env.AbsError = "getwd: no such file or directory";
  env.AbsErrorFor = "bad-out";
  auto r = ValidateArgs(env, {}, m);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(),
            "validateArgs failed to retrieve absolute path of output file.: getwd: no such file "
            "or directory");
  EXPECT_EQ(CodeOf(r.error()), "");
}

}  // namespace
}  // namespace tw::cli
