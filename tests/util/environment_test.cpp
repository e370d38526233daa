#include "util/environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
    std::map<std::string, std::string> vars;
    std::string want;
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
    FakeEnvironment env;
    env.Vars = c.vars;
    EXPECT_EQ(env.TempDir(), c.want) << (c.vars.empty() ? "" : c.vars.begin()->second);
  }
}

}  // namespace
}  // namespace tw
