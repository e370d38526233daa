#include "util/environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/environment.h"
#include "support/fake_environment.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

// The directory for temporary files is found as std::filesystem::temp_directory_path finds it:
// the first of TMPDIR, TMP, TEMP and TEMPDIR that is set decides, "/tmp" when it names no
// directory or none is set.
TEST(EnvironmentTest, TempDirIsTheFirstVariableSetThatNamesADirectory) {
  testing::TempDir dir;
  const std::string file = dir.WriteFile("file", "x");
  const std::string other = dir.MakeDir("other");
  struct Case {
    std::map<std::string, std::string> Vars;
    std::string Want;
  };
  const std::vector<Case> cases = {
      {{}, "/tmp"},
      {{{"TMPDIR", dir.path()}}, dir.path()},
      {{{"TMPDIR", dir.path() + "/"}}, dir.path() + "/"},
      {{{"TMP", dir.path()}, {"TEMP", other}}, dir.path()},
      {{{"TEMP", dir.path()}, {"TEMPDIR", other}}, dir.path()},
      {{{"TEMPDIR", dir.path()}}, dir.path()},
      {{{"TMPDIR", dir.path()}, {"TMP", other}}, dir.path()},
      {{{"TMPDIR", ""}, {"TMP", other}}, "/tmp"},
      {{{"TMPDIR", dir.Sub("absent")}, {"TMP", other}}, "/tmp"},
      {{{"TMPDIR", file}}, "/tmp"},
  };
  for (const Case& c : cases) {
    tw::testing::FakeEnvironment env;
    env.Vars.insert(c.Vars.begin(), c.Vars.end());
    EXPECT_EQ(env.TempDir(), c.Want) << (c.Vars.empty() ? "" : c.Vars.begin()->second);
  }
}

// The tests' environment: nothing of the machine unless asked for; each option replaces what it
// names.
TEST(FakeEnvironmentTest, OptionsReplaceWhatTheyName) {
  testing::FakeEnvironment bare;
  EXPECT_EQ(bare.GetEnv("PATH"), std::nullopt);
  EXPECT_TRUE(bare.Variables().empty());
  EXPECT_EQ(bare.UserHome().error().Text(), "$HOME is not defined");
  EXPECT_EQ(*bare.Abs("a/../b"), "/b");
  EXPECT_EQ(bare.Now().UnixSeconds, 0);
  EXPECT_EQ(bare.ExecutablePath().error().Text(), "the program's path is not known");
  EXPECT_EQ(bare.TempDir(), "/tmp");

  testing::FakeEnvironment set;
  set.Vars = {{"B", "2"}, {"A", "1"}, {"C", std::nullopt}};
  set.Home = "/home/u";
  set.WorkingDir = "/work";
  set.AbsError = "getwd: gone";
  set.AbsErrorFor = "lost";
  set.Time = TimeValue{1700000000, 0, 0};
  set.TempDirPath = "/scratch";
  EXPECT_EQ(set.GetEnv("A"), "1");
  EXPECT_EQ(set.GetEnv("C"), std::nullopt);
  EXPECT_EQ(set.Variables(), (std::vector<std::string>{"A=1", "B=2"}));
  EXPECT_EQ(*set.UserHome(), "/home/u");
  EXPECT_EQ(*set.Abs("x"), "/work/x");
  EXPECT_EQ(set.Abs("lost/x").error().Text(), "getwd: gone");
  EXPECT_EQ(set.Now().UnixSeconds, 1700000000);
  EXPECT_EQ(set.TempDir(), "/scratch");

  // Over the machine's variables: those of Vars replace theirs or leave them out.
  const Environment& system = testing::SystemEnv();
  testing::FakeEnvironment machine = testing::MachineEnvironment("/home/m");
  ASSERT_TRUE(system.GetEnv("PATH").has_value());
  machine.Vars = {{"PATH", std::nullopt}, {"TW_FAKE_SET", "yes"}};
  EXPECT_EQ(machine.GetEnv("PATH"), std::nullopt);
  EXPECT_EQ(machine.GetEnv("HOME"), system.GetEnv("HOME"));
  const std::vector<std::string> vars = machine.Variables();
  EXPECT_EQ(vars.size(), system.Variables().size());
  EXPECT_EQ(vars.back(), "TW_FAKE_SET=yes");
  EXPECT_EQ(*machine.UserHome(), "/home/m");
  EXPECT_EQ(*machine.Abs("/a/./b"), "/a/b");
}

}  // namespace
}  // namespace tw
