#include "cli/cli_errors.h"

#include <gtest/gtest.h>

#include "cli/cli_errors_internal.h"
#include "support/fake_environment.h"
#include "support/run_program.h"
#include "util/build_config.h"
#include "util/logging.h"

namespace tw::cli {
namespace {

using ::tw::testing::RunInChild;
using ::tw::testing::RunResult;

TEST(CodeTablesTest, UserAndOperationalCodes) {
  const std::pair<int, const char*> user[] = {
      {1, "INVALID-CLI-COMMAND"}, {2, "FILE-NOT-REGULAR-FILE"},
      {3, "NOT-DIRECTORY"},       {4, "DIRECTORY-NOT-EXIST"},
      {5, "INVALID-TARGET-DIR"},  {6, "INVALID-EXCLUSION-PATTERN"},
      {7, "INVALID-STRATEGY"},    {8, "INVALID-STRATEGY-COMBINATION"},
      {9, "INVALID-MAVEN-URL"},   {10, "INVALID-GRADLE-URL"},
      {11, "INVALID-NUGET-URL"},  {12, "Undefined"},
      {0, "Undefined"},           {-1, "Undefined"},
  };
  for (const auto& [code, text] : user) EXPECT_EQ(UserErrorCodeToString(code), text) << code;
  EXPECT_EQ(OperationalErrorCodeToString(1), "GENERIC-UNEXPECTED-ERROR");
  EXPECT_EQ(OperationalErrorCodeToString(2), "Undefined");
}

TEST(CLIErrorTest, NewUserErrorfFillsTheRecord) {
  Error e = NewUserErrorf(kInvalidCliCommand, "The command '%s' is not valid.", "foo");
  const CLIError* cli = e.As<CLIError>();
  ASSERT_NE(cli, nullptr);
  EXPECT_EQ(cli->ErrorType, "user-error");
  EXPECT_EQ(cli->ErrorCode, "INVALID-CLI-COMMAND");
  EXPECT_EQ(cli->Message, "The command 'foo' is not valid.");
  EXPECT_EQ(cli->cause(), nullptr);
  EXPECT_EQ(e.Text(), cli->Message);
  EXPECT_FALSE(e.Cause().has_value());

  Error undefined = NewUserErrorf(12, "x");
  EXPECT_EQ(undefined.As<CLIError>()->ErrorCode, "Undefined");
}

TEST(CLIErrorTest, IsFoundAtTheInnermostLevelOfAChain) {
  Error leaf = NewUserErrorf(kInvalidTargetDir, "Received target dir doesn't exists.");
  Error chain = Error::Wrap(Error::Wrap(leaf, "inner"), "outer");
  EXPECT_EQ(chain.As<CLIError>(), nullptr);
  ASSERT_NE(chain.Innermost().As<CLIError>(), nullptr);
  EXPECT_EQ(chain.Innermost().As<CLIError>()->ErrorCode, "INVALID-TARGET-DIR");
}

TEST(UnwrapTest, StepsOneLevelDownOrStays) {
  Error leaf("T");
  Error wrapped = Error::Wrap(leaf, "outer");
  EXPECT_TRUE(Unwrap(wrapped).SameAs(leaf));
  EXPECT_TRUE(Unwrap(leaf).SameAs(leaf));
  Error formatted = WrapErrorf(leaf, "context %w", leaf);
  EXPECT_TRUE(Unwrap(formatted).SameAs(leaf));
  // Embedding the text without a link is no wrap.
  Error embedded = Errorf("context %s", leaf.Text());
  EXPECT_TRUE(Unwrap(embedded).SameAs(embedded));
}

TEST(GetMsgTest, Table) {
  Error leaf("T");
  const std::pair<Error, const char*> cases[] = {
      {leaf, "T"},
      {Error::Wrap(leaf, "outer"), "outer"},
      {Error::Wrap(leaf, ""), ""},
      {WrapErrorf(leaf, "context %w", leaf), "context "},
      {WrapErrorf(leaf, "a: b: %w", leaf), "a: b"},
      {Error::WrapWithText(leaf, "unrelated text"), "unrelated text"},
      {Error::Wrap(Error::Wrap(leaf, "inner"), "outer"), "outer"},
      {NewUserErrorf(kInvalidCliCommand, "msg"), "msg"},
  };
  for (const auto& [error, want] : cases) EXPECT_EQ(GetMsg(error), want) << error.Text();
}

// The command line the fake environment of OutputIn gives.
constexpr const char* kCommandLine = "/opt/tarnwick inspect --dir /x";

std::string SupportLines() {
  return std::string("[INFO] If this unknown error persists, contact ") + kSupportEmail +
         "\n"
         "[INFO] In the email, please include the following:\n"
         "[INFO]   - Command: " +
         kCommandLine +
         "\n"
         "[INFO]   - Operating System: linux\n"
         "[INFO]   - Copy of error details displayed above\n";
}

Error ScanFailure() {
  Error leaf("open /x: permission denied");
  Error scanner = Error::Wrap(leaf, "error identifying project files");
  Error strategies = Error::Wrap(scanner, "IdentifyProjectFiles: failed to identify project files");
  return Error::Wrap(strategies, "inspect: failed to identify project files");
}

const char kScanFailureLines[] =
    "[ERROR] An unexpected error occurred.\n"
    "[ERROR]   inspect: failed to identify project files\n"
    "[ERROR]   IdentifyProjectFiles: failed to identify project files\n"
    "[ERROR]   error identifying project files\n"
    "[ERROR]   open /x: permission denied\n";

Error Operational(const std::optional<Error>& wrapped) {
  std::string text = wrapped ? wrapped->Text() : "";
  return MakeCLIError(kOperationalErrorType, OperationalErrorCodeToString(1),
                      "An unexpected error occurred: " + text, wrapped);
}

RunResult OutputIn(logging::Mode mode, logging::Style style, const Error& error) {
  return RunInChild([&] {
    tw::testing::FakeEnvironment env;
    env.Time = TimeValue{1700000000, 0, 0};
    env.Self.CommandLine = kCommandLine;
    logging::LogSink sink(env);
    logging::UseLogSink use(sink);
    sink.SetModeStyle(mode, style);
    error.As<CLIError>()->Output(env);
    return 0;
  });
}

TEST(OutputTest, PlainUserError) {
  RunResult r = OutputIn(logging::Mode::kNormal, logging::Style::kPlain,
                         NewUserErrorf(kInvalidCliCommand, "Received empty --conf parameter"));
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "[ERROR] Received empty --conf parameter\n");
}

TEST(OutputTest, PlainOperationalErrorPrintsOneLinePerLevelAndTheSupportRequest) {
  RunResult r =
      OutputIn(logging::Mode::kNormal, logging::Style::kPlain, Operational(ScanFailure()));
  EXPECT_EQ(r.Err, kScanFailureLines);
  EXPECT_EQ(r.Out, SupportLines());
}

TEST(OutputTest, PlainOperationalErrorEdgeCases) {
  // An empty wrap gives an empty line; an unwrapped error exactly one line.
  RunResult empty_wrap = OutputIn(logging::Mode::kNormal, logging::Style::kPlain,
                                  Operational(Error::Wrap(Error("T"), "")));
  EXPECT_EQ(empty_wrap.Err, "[ERROR] An unexpected error occurred.\n[ERROR]   \n[ERROR]   T\n");
  RunResult leaf =
      OutputIn(logging::Mode::kNormal, logging::Style::kPlain, Operational(Error("a: b")));
  EXPECT_EQ(leaf.Err, "[ERROR] An unexpected error occurred.\n[ERROR]   a: b\n");
  RunResult none =
      OutputIn(logging::Mode::kNormal, logging::Style::kPlain, Operational(std::nullopt));
  EXPECT_EQ(none.Err, "[ERROR] An unexpected error occurred.\n");
  EXPECT_EQ(none.Out, SupportLines());
}

TEST(OutputTest, QuietModeDropsTheSupportRequest) {
  RunResult r = OutputIn(logging::Mode::kQuiet, logging::Style::kPlain, Operational(ScanFailure()));
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, kScanFailureLines);
}

TEST(OutputTest, JsonStyleWritesOneRecord) {
  RunResult user = OutputIn(
      logging::Mode::kNormal, logging::Style::kJson,
      NewUserErrorf(kInvalidCliCommand, R"(Received invalid --conf parameter "%s")", "x<y>&z"));
  EXPECT_EQ(user.Out, R"({"data":{"error-code":"INVALID-CLI-COMMAND","error-message":"Received )"
                      R"(invalid --conf parameter \"x<y>&z\"","error-type":"user-error"},)"
                      R"("type":"error"})"
                      "\n");
  EXPECT_EQ(user.Err, "");

  for (logging::Mode mode : {logging::Mode::kNormal, logging::Mode::kQuiet}) {
    RunResult op = OutputIn(mode, logging::Style::kJson, Operational(ScanFailure()));
    EXPECT_EQ(op.Out,
              R"({"data":{"error-code":"GENERIC-UNEXPECTED-ERROR","error-message":"An )"
              "unexpected error occurred: inspect: failed to identify project files: "
              "IdentifyProjectFiles: failed to identify project files: error identifying "
              R"(project files: open /x: permission denied","error-type":"operational-error"},)"
              R"("type":"error"})"
              "\n");
    EXPECT_EQ(op.Err, "");
  }
}

TEST(OutputTest, SecretsOfUrlsAreMaskedInEveryStyle) {
  const Error failure = Error::Wrap(
      Error("GET https://u:pw@gl.corp/a.pom?private_token=glpat-1&page=2: 401"), "download");
  RunResult plain = OutputIn(logging::Mode::kNormal, logging::Style::kPlain, Operational(failure));
  EXPECT_EQ(plain.Err,
            "[ERROR] An unexpected error occurred.\n[ERROR]   download\n"
            "[ERROR]   GET https://u:xxxxx@gl.corp/a.pom?private_token=xxxxx&page=2: 401\n");
  RunResult json = OutputIn(logging::Mode::kNormal, logging::Style::kJson, Operational(failure));
  EXPECT_EQ(json.Out,
            R"({"data":{"error-code":"GENERIC-UNEXPECTED-ERROR","error-message":"An )"
            "unexpected error occurred: download: GET "
            "https://u:xxxxx@gl.corp/a.pom?private_token=xxxxx&page=2: 401\",\"error-type\":"
            R"("operational-error"},"type":"error"})"
            "\n");
}

}  // namespace
}  // namespace tw::cli
