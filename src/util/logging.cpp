#include "util/logging.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/logging_internal.h"
#include "util/secrets.h"
#include "util/strings.h"

namespace tw::logging {
namespace {

// Writes all bytes, retrying short writes; fails with "write: <reason>".
Status WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ::tw::Errorf("write: %s", ErrnoText(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

// The sink in use; null for the start-up state.
const LogSink* g_in_use = nullptr;

}  // namespace

LogSink::LogSink(StartUp) {}

LogSink::LogSink(const Environment& env)
    : LogSink(env, ::fcntl(1, F_DUPFD_CLOEXEC, 3), ::fcntl(2, F_DUPFD_CLOEXEC, 3)) {
  process_ = true;
}

LogSink::LogSink(const Environment& env, int out_fd, int err_fd)
    : env_(&env), out_fd_(out_fd), err_fd_(err_fd) {
  debug_.Fd = info_.Fd = warn_.Fd = out_fd;
  error_.Fd = err_fd;
}

LogSink::~LogSink() {
  if (!process_) return;
  ::dup2(out_fd_, 1);
  ::dup2(err_fd_, 2);
  ::close(out_fd_);
  ::close(err_fd_);
}

void LogSink::SetModeStyle(Mode mode, Style style) {
  mode_ = mode;
  style_ = style;
  const int out = out_fd_;
  const int err = err_fd_;

  if (process_ && (mode == Mode::kQuiet || style == Style::kJson)) {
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
  } else if (process_) {
    ::dup2(out, 1);
    ::dup2(err, 2);
  }

  const Kind kind = style == Style::kJson ? Kind::kJson : Kind::kPlain;
  debug_ = Logger{mode == Mode::kVerbose ? kind : Kind::kDiscard, out, "DEBUG"};
  info_ = Logger{mode == Mode::kQuiet ? Kind::kDiscard : kind, out, "INFO"};
  warn_ = Logger{mode == Mode::kQuiet ? Kind::kDiscard : kind, out, "WARN"};
  error_ = style == Style::kJson ? Logger{Kind::kJson, out, "ERROR"}
                                 : Logger{Kind::kPlain, err, "ERROR"};
}

// The json writer of a logger: turns one line into a "log" record.
Status LogSink::WriteJsonLine(const Logger& logger, std::string_view line) const {
  JsonValue::Object data;
  data["level"] = logger.Level;
  data["message"] = TrimUnicodeSpace(line);
  data["timestamp"] = FormatRFC3339Nano(env_->Now());
  Status st = WriteJsonInternal(logger.Fd, "log", data);
  if (!st.ok()) return ::tw::Error::Wrap(st.error(), "jsonWriter.Write: error writing JSON");
  return Ok();
}

void LogSink::Emit(const Logger& logger, std::string_view message) const {
  if (logger.Shape == Kind::kDiscard) return;
  std::string line;
  if (logger.Shape == Kind::kPlain) line = std::string("[") + logger.Level + "] ";
  // Whatever a line quotes (a repository URL, an error text holding one), credentials in URLs
  // never reach the log.
  line.append(MaskUrlSecrets(message));
  if (line.empty() || line.back() != '\n') line += '\n';
  if (logger.Shape == Kind::kPlain) {
    Status ignored = WriteAll(logger.Fd, line);  // write errors of plain loggers are ignored
    (void)ignored;
  } else {
    Status ignored = WriteJsonLine(logger, line);  // the line is lost on failure
    (void)ignored;
  }
}

UseLogSink::UseLogSink(const LogSink& sink) : previous_(g_in_use) { g_in_use = &sink; }
UseLogSink::~UseLogSink() { g_in_use = previous_; }

const LogSink& Current() {
  static const LogSink* const kStartUp = new LogSink(LogSink::StartUp{});
  return g_in_use != nullptr ? *g_in_use : *kStartUp;
}

std::string JoinOperands(const std::vector<::tw::FmtArg>& operands) {
  std::string out;
  for (size_t i = 0; i < operands.size(); ++i) {
    if (i > 0) out += ' ';
    out += ::tw::FormatArgs("%v", {operands[i]});
  }
  return out;
}

void Debug(std::string_view message) { Current().Emit(Current().debug_, message); }
void Info(std::string_view message) { Current().Emit(Current().info_, message); }
void Warn(std::string_view message) { Current().Emit(Current().warn_, message); }
void LogError(std::string_view message) { Current().Emit(Current().error_, message); }

int NormalStdout() { return Current().out_fd(); }

Mode CurrentMode() { return Current().mode(); }
bool IsJsonStyle() { return Current().style() == Style::kJson; }
bool IsDebugEnabled() { return Current().mode() == Mode::kVerbose; }
bool IsInfoEnabled() { return Current().info_.Shape != LogSink::Kind::kDiscard; }
bool IsWarnEnabled() { return Current().warn_.Shape != LogSink::Kind::kDiscard; }

std::string FormatRFC3339Nano(const TimeValue& t) {
  int64_t local = t.UnixSeconds + t.UtcOffsetSeconds;
  time_t secs = static_cast<time_t>(local);
  struct tm tm {};
  ::gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buf;
  if (t.Nanos > 0) {
    std::snprintf(buf, sizeof buf, ".%09d", t.Nanos);
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (t.UtcOffsetSeconds == 0) {
    out += 'Z';
  } else {
    int off = t.UtcOffsetSeconds;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    off /= 60;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, off / 60, off % 60);
    out += buf;
  }
  return out;
}

Status WriteJsonInternal(int fd, const std::string& type, const JsonValue::Object& data) {
  JsonValue::Object record;
  record["data"] = JsonValue(data);
  record["type"] = type;
  std::string line = ToJson(JsonValue(std::move(record)), HtmlChars::kAsIs);
  line += '\n';
  Status written = WriteAll(fd, line);
  if (!written.ok()) {
    return ::tw::Error::Wrap(written.error(), "writeJsonInternal: error encoding to JSON");
  }
  return Ok();
}

Status WriteJson(const std::string& type, const JsonValue::Object& data) {
  return WriteJsonInternal(NormalStdout(), type, data);
}

}  // namespace tw::logging
