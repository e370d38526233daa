#include "util/logging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fake_environment.h"
#include "support/run_program.h"
#include "util/logging_internal.h"

namespace tw::logging {
namespace {

using ::tw::testing::RunInChild;
using ::tw::testing::RunResult;

// 2023-11-14T22:13:20.12Z
const TimeValue kFixedTime{1700000000, 120000000, 0};
const char kStamp[] = "2023-11-14T22:13:20.12Z";

std::string Record(const std::string& level, const std::string& message) {
  return "{\"data\":{\"level\":\"" + level + "\",\"message\":\"" + message + "\",\"timestamp\":\"" +
         kStamp + "\"},\"type\":\"log\"}\n";
}

// The process's sink with the fixed clock, in use and set to a mode and style while it lives
// (inside a child process).
struct ProcessLog {
  explicit ProcessLog(Mode mode, Style style) { Sink.SetModeStyle(mode, style); }
  tw::testing::FakeEnvironment Env = [] {
    tw::testing::FakeEnvironment fixed;
    fixed.Time = kFixedTime;
    return fixed;
  }();
  LogSink Sink{Env};
  UseLogSink Use{Sink};
};

void Stray() {
  ssize_t r = ::write(1, "stray-out\n", 10);
  r = ::write(2, "stray-err\n", 10);
  (void)r;
}

struct RoutingCase {
  Mode LogMode;
  Style LogStyle;
  std::string Out;
  std::string Err;
};

TEST(LoggingTest, RoutingTable) {
  const RoutingCase cases[] = {
      {Mode::kNormal, Style::kPlain, "[INFO] i\n[WARN] w\nstray-out\n", "[ERROR] e\nstray-err\n"},
      {Mode::kVerbose, Style::kPlain, "[DEBUG] d\n[INFO] i\n[WARN] w\nstray-out\n",
       "[ERROR] e\nstray-err\n"},
      {Mode::kQuiet, Style::kPlain, "", "[ERROR] e\n"},
      {Mode::kNormal, Style::kJson,
       Record("INFO", "i") + Record("WARN", "w") + Record("ERROR", "e"), ""},
      {Mode::kVerbose, Style::kJson,
       Record("DEBUG", "d") + Record("INFO", "i") + Record("WARN", "w") + Record("ERROR", "e"), ""},
      {Mode::kQuiet, Style::kJson, Record("ERROR", "e"), ""},
  };
  for (const RoutingCase& c : cases) {
    RunResult r = RunInChild([&] {
      ProcessLog log(c.LogMode, c.LogStyle);
      Debug("d");
      Info("i");
      Warn("w");
      LogError("e");
      Stray();
      return 0;
    });
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.LogMode) << " style "
                                      << static_cast<int>(c.LogStyle));
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, c.Out);
    EXPECT_EQ(r.Err, c.Err);
  }
}

TEST(LoggingTest, StartUpStateBeforeModeAndStyleAreSet) {
  RunResult r = RunInChild([] {
    Debug("d");
    Info("i");
    Warn("w");
    LogError("e");
    return IsJsonStyle() || IsDebugEnabled() ? 1 : 0;
  });
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, "[INFO] i\n[WARN] w\n");
  EXPECT_EQ(r.Err, "[ERROR] e\n");
}

TEST(LoggingTest, NormalPlainStyleRestoresStreamsSentToTheNullDevice) {
  RunResult r = RunInChild([] {
    ProcessLog log(Mode::kQuiet, Style::kJson);
    Stray();
    log.Sink.SetModeStyle(Mode::kNormal, Style::kPlain);
    Stray();
    Info("back");
    return 0;
  });
  EXPECT_EQ(r.Out, "stray-out\n[INFO] back\n");
  EXPECT_EQ(r.Err, "stray-err\n");
}

TEST(LoggingTest, PlainLinesGetOnePrefixAndOneLineFeed) {
  RunResult r = RunInChild([] {
    ProcessLog log(Mode::kVerbose, Style::kPlain);
    LogErrorf("  %s\n", "chain level");
    Info("first\nsecond");
    Warnf("%d%% done", 50);
    Debugf("%q", "quoted");
    Infoln("a", 1, true);
    Info("");
    return 0;
  });
  EXPECT_EQ(r.Out,
            "[INFO] first\nsecond\n[WARN] 50% done\n[DEBUG] \"quoted\"\n[INFO] a 1 true\n"
            "[INFO] \n");
  EXPECT_EQ(r.Err, "[ERROR]   chain level\n");
}

TEST(LoggingTest, JsonRecordsTrimTheMessageAndEscapeWithoutHtmlEscapes) {
  RunResult r = RunInChild([] {
    ProcessLog log(Mode::kNormal, Style::kJson);
    Info("  two\nlines \t\n");
    Warn("<a & b> \"q\" back\\slash");
    LogError("ctl\x01 bad\xff line\xe2\x80\xa8sep");
    Info("\xc2\xa0nbsp-trimmed\xe3\x80\x80");
    return 0;
  });
  EXPECT_EQ(r.Out, Record("INFO", "two\\nlines") +
                       Record("WARN", "<a & b> \\\"q\\\" back\\\\slash") +
                       Record("ERROR", "ctl\\u0001 bad\xEF\xBF\xBD line\\u2028sep") +
                       Record("INFO", "nbsp-trimmed"));
  EXPECT_EQ(r.Err, "");
}

TEST(LoggingTest, CredentialsInUrlsAndTheirQueriesAreMaskedInEveryStyle) {
  auto write_lines = [] {
    Warn("Couldn't parse \"https://user:pa/ss@repo.corp/m2\"");
    Info("Using https://TOKEN@repo.corp/m2");
    Debug("Http GET: https://deploy:hunter2@repo.corp/a.pom");
    LogError("Download: https://u:p@repo.corp failed");
    Info("GET https://gl.corp/a.pom?private_token=glpat-1&x=1: 401");
  };
  RunResult plain = RunInChild([&] {
    ProcessLog log(Mode::kVerbose, Style::kPlain);
    write_lines();
    return 0;
  });
  EXPECT_EQ(plain.Out,
            "[WARN] Couldn't parse \"https://user:xxxxx@repo.corp/m2\"\n"
            "[INFO] Using https://xxxxx@repo.corp/m2\n"
            "[DEBUG] Http GET: https://deploy:xxxxx@repo.corp/a.pom\n"
            "[INFO] GET https://gl.corp/a.pom?private_token=xxxxx&x=1: 401\n");
  EXPECT_EQ(plain.Err, "[ERROR] Download: https://u:xxxxx@repo.corp failed\n");
  RunResult json = RunInChild([&] {
    ProcessLog log(Mode::kVerbose, Style::kJson);
    write_lines();
    return 0;
  });
  EXPECT_EQ(json.Out, Record("WARN", "Couldn't parse \\\"https://user:xxxxx@repo.corp/m2\\\"") +
                          Record("INFO", "Using https://xxxxx@repo.corp/m2") +
                          Record("DEBUG", "Http GET: https://deploy:xxxxx@repo.corp/a.pom") +
                          Record("ERROR", "Download: https://u:xxxxx@repo.corp failed") +
                          Record("INFO", "GET https://gl.corp/a.pom?private_token=xxxxx&x=1: 401"));
}

TEST(LoggingTest, WriteJsonGoesToTheNormalStandardOutput) {
  RunResult r = RunInChild([] {
    ProcessLog log(Mode::kQuiet, Style::kJson);
    JsonValue::Object data{{"b", 1}, {"a", "x<y"}};
    return WriteJson("error", data).ok() ? 0 : 1;
  });
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, "{\"data\":{\"a\":\"x<y\",\"b\":1},\"type\":\"error\"}\n");
}

TEST(LoggingTest, WriteJsonInternalReportsWriteFailures) {
  int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  Status st = WriteJsonInternal(fd, "log", JsonValue::Object{{"k", "v"}});
  ::close(fd);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(),
            "writeJsonInternal: error encoding to JSON: write: no space left on device");
}

TEST(FormatRFC3339NanoTest, Table) {
  const std::pair<TimeValue, const char*> cases[] = {
      {{0, 0, 0}, "1970-01-01T00:00:00Z"},
      {{1700000000, 0, 0}, "2023-11-14T22:13:20Z"},
      {{1700000000, 1, 0}, "2023-11-14T22:13:20.000000001Z"},
      {{1700000000, 999999999, 0}, "2023-11-14T22:13:20.999999999Z"},
      {{1700000000, 500000000, 3600}, "2023-11-14T23:13:20.5+01:00"},
      {{1700000000, 0, -(5 * 3600 + 30 * 60)}, "2023-11-14T16:43:20-05:30"},
      {{951782400, 0, 0}, "2000-02-29T00:00:00Z"},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(FormatRFC3339Nano(t), want);
}

TEST(FormatRFC3339NanoTest, DefaultClockGivesALocalTimestamp) {
  std::string stamp = FormatRFC3339Nano(SystemEnvironment().Now());
  ASSERT_GE(stamp.size(), 20u);
  EXPECT_EQ(stamp[4], '-');
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_TRUE(stamp.back() == 'Z' || stamp[stamp.size() - 3] == ':') << stamp;
}

}  // namespace
}  // namespace tw::logging
