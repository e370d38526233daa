#include "util/logging.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/secrets.h"
#include "util/strings.h"

namespace tw::logging {
namespace {

enum class Kind { kPlain = 0, kJson = 1, kDiscard = 2 };

// One logger: where its lines go, how they are shaped and its level name.
struct Logger {
  Kind kind = Kind::kDiscard;
  int fd = -1;
  std::string level;
};

Mode g_mode = Mode::kNormal;
Style g_style = Style::kPlain;
// The standard streams as they were before the first redirection; -1 until saved.
int g_normal_stdout = -1;
int g_normal_stderr = -1;

Logger MakeLogger(Kind kind, int fd, const char* level) { return Logger{kind, fd, level}; }

// The start-up state: the normal streams are still the process-wide ones.
Logger g_debug = MakeLogger(Kind::kDiscard, 1, "DEBUG");
Logger g_info = MakeLogger(Kind::kPlain, 1, "INFO");
Logger g_warn = MakeLogger(Kind::kPlain, 1, "WARN");
Logger g_error = MakeLogger(Kind::kPlain, 2, "ERROR");

// Writes all bytes, retrying short writes; returns 0 or the errno of the failure.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Length of the white-space rune at the start (forward) of s, or 0.
size_t SpaceAt(std::string_view s, size_t i) {
  unsigned char c = s[i];
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  auto starts = [&](const char* seq) {
    size_t n = std::strlen(seq);
    return s.substr(i, n) == std::string_view(seq, n);
  };
  if (starts("\xC2\x85") || starts("\xC2\xA0")) return 2;
  if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") ||
      starts("\xE2\x80\xAF") || starts("\xE2\x81\x9F") || starts("\xE3\x80\x80")) {
    return 3;
  }
  if (s.size() >= i + 3 && static_cast<unsigned char>(s[i]) == 0xE2 &&
      static_cast<unsigned char>(s[i + 1]) == 0x80) {
    unsigned char c3 = s[i + 2];
    if (c3 >= 0x80 && c3 <= 0x8A) return 3;  // U+2000..U+200A
  }
  return 0;
}

// Removes leading and trailing white space (ASCII and Unicode spaces).
std::string_view TrimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t n = SpaceAt(s, start);
    if (n == 0) break;
    start += n;
  }
  size_t end = s.size();
  while (end > start) {
    // Try the possible lengths of a space rune ending at `end`.
    size_t n = 0;
    for (size_t len = 1; len <= 3 && len <= end - start; ++len) {
      if (SpaceAt(s, end - len) == len) {
        n = len;
        break;
      }
    }
    if (n == 0) break;
    end -= n;
  }
  return s.substr(start, end - start);
}

TimeValue DefaultTimeNow() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local {};
  time_t secs = ts.tv_sec;
  ::localtime_r(&secs, &local);
  TimeValue t;
  t.unix_seconds = ts.tv_sec;
  t.nanos = static_cast<int32_t>(ts.tv_nsec);
  t.utc_offset_seconds = static_cast<int32_t>(local.tm_gmtoff);
  return t;
}

// The json writer of a logger: turns one line into a "log" record.
Status WriteJsonLine(const Logger& logger, std::string_view line) {
  JsonValue::Object data;
  data["level"] = logger.level;
  data["message"] = std::string(TrimSpace(line));
  data["timestamp"] = FormatRFC3339Nano(TimeNow());
  Status st = writeJsonInternal(logger.fd, "log", data);
  if (!st.ok()) return ::tw::Error::Wrap(st.error(), "jsonWriter.Write: error writing JSON");
  return Ok();
}

void Emit(const Logger& logger, std::string_view message) {
  if (logger.kind == Kind::kDiscard) return;
  std::string line;
  if (logger.kind == Kind::kPlain) line = "[" + logger.level + "] ";
  // Whatever a line quotes (a repository URL, an error text holding one), credentials in URLs
  // never reach the log.
  line.append(MaskUrlUserInfo(message));
  if (line.empty() || line.back() != '\n') line += '\n';
  if (logger.kind == Kind::kPlain) {
    WriteAll(logger.fd, line);  // write errors of plain loggers are ignored
  } else {
    Status ignored = WriteJsonLine(logger, line);  // the line is lost on failure
    (void)ignored;
  }
}

void SaveNormalStreams() {
  if (g_normal_stdout >= 0) return;
  g_normal_stdout = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  g_normal_stderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

std::function<TimeValue()> TimeNow = DefaultTimeNow;

std::string JoinOperands(const std::vector<::tw::FmtArg>& operands) {
  std::string out;
  for (size_t i = 0; i < operands.size(); ++i) {
    if (i > 0) out += ' ';
    out += ::tw::FormatArgs("%v", {operands[i]});
  }
  return out;
}

void Debug(std::string_view message) { Emit(g_debug, message); }
void Info(std::string_view message) { Emit(g_info, message); }
void Warn(std::string_view message) { Emit(g_warn, message); }
void Error(std::string_view message) { Emit(g_error, message); }

int NormalStdout() { return g_normal_stdout >= 0 ? g_normal_stdout : 1; }
int NormalStderr() { return g_normal_stderr >= 0 ? g_normal_stderr : 2; }

void SetModeStyle(Mode mode, Style style) {
  SaveNormalStreams();
  g_mode = mode;
  g_style = style;
  const int out = NormalStdout();
  const int err = NormalStderr();

  if (mode == Mode::kQuiet || style == Style::kJson) {
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) {
      std::string reason = "open /dev/null: " + ErrnoText(errno);
      Warn("Failed to open DevNull " + reason);
      // Without the null device the standard streams become a descriptor that cannot be
      // written: writes to them fail and are dropped, and the numbers 1 and 2 stay taken.
      null_fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (null_fd >= 0) {
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      ::close(null_fd);
    }
  } else {
    ::dup2(out, 1);
    ::dup2(err, 2);
  }

  const Kind kind = style == Style::kJson ? Kind::kJson : Kind::kPlain;
  g_debug = MakeLogger(mode == Mode::kVerbose ? kind : Kind::kDiscard, out, "DEBUG");
  g_info = MakeLogger(mode == Mode::kQuiet ? Kind::kDiscard : kind, out, "INFO");
  g_warn = MakeLogger(mode == Mode::kQuiet ? Kind::kDiscard : kind, out, "WARN");
  g_error = style == Style::kJson ? MakeLogger(Kind::kJson, out, "ERROR")
                                  : MakeLogger(Kind::kPlain, err, "ERROR");
}

Mode CurrentMode() { return g_mode; }
bool IsJsonStyle() { return g_style == Style::kJson; }
bool IsDebugEnabled() { return g_mode == Mode::kVerbose; }
bool IsInfoEnabled() { return g_info.kind != Kind::kDiscard; }
bool IsWarnEnabled() { return g_warn.kind != Kind::kDiscard; }

std::string FormatRFC3339Nano(const TimeValue& t) {
  int64_t local = t.unix_seconds + t.utc_offset_seconds;
  time_t secs = static_cast<time_t>(local);
  struct tm tm {};
  ::gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buf;
  if (t.nanos > 0) {
    std::snprintf(buf, sizeof buf, ".%09d", t.nanos);
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (t.utc_offset_seconds == 0) {
    out += 'Z';
  } else {
    int off = t.utc_offset_seconds;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    off /= 60;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, off / 60, off % 60);
    out += buf;
  }
  return out;
}

Status writeJsonInternal(int fd, const std::string& type, const JsonValue::Object& data) {
  JsonValue::Object record;
  record["data"] = JsonValue(data);
  record["type"] = type;
  std::string line = ToJson(JsonValue(std::move(record)), /*escape_html=*/false);
  line += '\n';
  int err = WriteAll(fd, line);
  if (err != 0) {
    return ::tw::Error::Wrap(::tw::Errorf("write: %s", ErrnoText(err)),
                             "writeJsonInternal: error encoding to JSON");
  }
  return Ok();
}

Status WriteJson(const std::string& type, const JsonValue::Object& data) {
  return writeJsonInternal(NormalStdout(), type, data);
}

}  // namespace tw::logging
