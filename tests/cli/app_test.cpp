#include "cli/app.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "cli/cli_errors.h"
#include "support/environment.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/build_config.h"
#include "util/logging.h"
#include "util/paths.h"

namespace tw::cli {
namespace {

using ::tw::testing::RunInChild;
using ::tw::testing::RunResult;

int CallMain(std::vector<std::string> args, const Environment& env = tw::testing::SystemEnv()) {
  args.insert(args.begin(), "tarnwick");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ProgramMain(static_cast<int>(args.size()), argv.data(), env);
}

// The machine's environment (its own home), with whatever a test changes in it.
tw::testing::FakeEnvironment Machine() {
  return tw::testing::MachineEnvironment(tw::testing::SystemEnv().GetEnv("HOME"));
}

// The machine's environment whose Abs throws, as a fault deep in a run would.
class ThrowingEnvironment : public tw::testing::FakeEnvironment {
 public:
  ThrowingEnvironment() : FakeEnvironment(Machine()) {}
  Result<std::string> Abs(const std::string&) const override {
    std::vector<int> v;
    return std::to_string(v.at(3));
  }
};

// Runs Main in a child whose exit status is the code Main returns; log records are stamped
// 2023-11-14T22:13:20.000005Z.
RunResult MainInChild(const std::vector<std::string>& args) {
  return RunInChild([args] {
    tw::testing::FakeEnvironment env = Machine();
    env.Time = TimeValue{1700000000, 5000, 0};
    return CallMain(args, env);
  });
}

TEST(MainTest, ExitCodesOfTheDecidedExits) {
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
  };
  const Case cases[] = {
      {{}, 0},
      {{"--version"}, 0},
      {{"-h"}, 0},
      {{"help"}, 0},
      {{"help", "inspect"}, 0},
      {{"inspect", "-h"}, 0},
      {{"-q", "-V", "inspect"}, 1},
      {{"--machine-readable-output", "xml", "help"}, 1},
      {{"--bogus"}, 1},
      {{"inspect", "--dir"}, 1},
      {{"foo"}, 1},
      {{"help", "foo"}, 2},
  };
  for (const Case& c : cases) {
    RunResult r = MainInChild(c.Args);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << ::testing::PrintToString(c.Args);
  }
}

TEST(MainTest, JsonStyleHeaderAndErrorRecord) {
  RunResult r = MainInChild({"--mach", "json", "foo"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, R"({"data":{"level":"INFO","message":"tarnwick v2024.12.1","timestamp":)"
                   R"("2023-11-14T22:13:20.000005Z"},"type":"log"})"
                   "\n"
                   R"({"data":{"error-code":"INVALID-CLI-COMMAND","error-message":"The command )"
                   R"('foo' is not valid.","error-type":"user-error"},"type":"error"})"
                   "\n");
  EXPECT_EQ(r.Err, "");
}

TEST(MainTest, CommandErrorsThatAreNotRecordsAreUnexpectedErrors) {
  testing::TempDir dir;
  tw::testing::FakeEnvironment gone = Machine();
  gone.AbsError = "getwd: gone";
  RunResult r = RunInChild([&] {
    return CallMain({"inspect", "--dir", dir.path(), "--output-file", dir.Sub("o.json")}, gone);
  });
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Err,
            "[ERROR] An unexpected error occurred.\n"
            "[ERROR]   validateArgs failed to retrieve absolute path of target directory.\n"
            "[ERROR]   getwd: gone\n");
  EXPECT_EQ(r.Out.substr(0, 27), "[INFO] tarnwick v2024.12.1\n");
  EXPECT_NE(r.Out.find(std::string("contact ") + kSupportEmail + "\n"), std::string::npos);

  RunResult json = RunInChild([&] {
    return CallMain({"--mach", "json", "-q", "inspect", "--dir", "d", "--output-file", "o"}, gone);
  });
  EXPECT_EQ(json.ExitCode, 2);
  EXPECT_EQ(json.Out,
            R"({"data":{"error-code":"GENERIC-UNEXPECTED-ERROR","error-message":"An )"
            "unexpected error occurred: validateArgs failed to retrieve absolute path of target "
            R"(directory.: getwd: gone","error-type":"operational-error"},)"
            R"("type":"error"})"
            "\n");
  EXPECT_EQ(json.Err, "");
}

TEST(MainTest, FatalRunTimeErrorsEndWithExitCodeTwo) {
  const ThrowingEnvironment throwing;
  const std::vector<std::string> inspect = {"inspect", "--dir", "d", "--output-file", "o"};

  RunResult normal = RunInChild([&] { return CallMain(inspect, throwing); });
  EXPECT_EQ(normal.ExitCode, 2);
  EXPECT_EQ(normal.Out, "[INFO] tarnwick v2024.12.1\n");
  EXPECT_EQ(normal.Err.substr(0, 8), "[ERROR] ");
  EXPECT_NE(normal.Err.find("_M_range_check"), std::string::npos) << normal.Err;
  EXPECT_EQ(normal.Err.find('\n'), normal.Err.size() - 1);

  std::vector<std::string> verbose_args = {"-V"};
  verbose_args.insert(verbose_args.end(), inspect.begin(), inspect.end());
  RunResult verbose = RunInChild([&] { return CallMain(verbose_args, throwing); });
  EXPECT_EQ(verbose.ExitCode, 2);
  EXPECT_EQ(verbose.Err, normal.Err);
  // The header, the parameters and then the stack trace with an empty line after it.
  EXPECT_NE(verbose.Out.find("[DEBUG] Executing inspection with params: map["), std::string::npos);
  EXPECT_GT(verbose.Out.size(), 300u);
  EXPECT_EQ(verbose.Out.substr(verbose.Out.size() - 2), "\n\n");

  // Quiet mode and json style send the standard streams to the null device.
  std::vector<std::string> quiet_args = {"-q"};
  quiet_args.insert(quiet_args.end(), inspect.begin(), inspect.end());
  RunResult quiet = RunInChild([&] { return CallMain(quiet_args, throwing); });
  EXPECT_EQ(quiet.ExitCode, 2);
  EXPECT_EQ(quiet.Out, "");
  EXPECT_EQ(quiet.Err, "");
}

}  // namespace
}  // namespace tw::cli
