// The four loggers, Debug, Info, Warn and LogError (the error level is named apart from the
// error values tw::Error and tw::Errorf). One call writes one line, through the LogSink the run
// has put in use (UseLogSink). With none in use, the start-up state applies: Debug dropped, Info
// and Warn plain on standard output, LogError plain on standard error.
//
// A sink owns what the front end decides once per run: the mode and style, the standard streams
// as they were before a process sink sent them to the null device (quiet mode and json style),
// and the clock of JSON records, which is the run's Environment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/environment.h"
#include "util/error.h"
#include "util/format.h"
#include "util/json_writer.h"
#include "util/time_value.h"

namespace tw::logging {

enum class Mode { kNormal = 0, kVerbose = 1, kQuiet = 2 };
enum class Style { kPlain = 0, kJson = 1 };

// Where log lines go and how they are shaped.
class LogSink {
 public:
  // The process's sink: its normal streams are copies of the standard output and error as they
  // are now, and SetModeStyle also sends the process-wide standard streams to the null device in
  // quiet mode and json style (back to the normal streams otherwise). On destruction the
  // standard streams are put back.
  explicit LogSink(const Environment& env);
  // A sink whose normal streams are the given descriptors (not owned); the process-wide standard
  // streams are left alone.
  LogSink(const Environment& env, int out_fd, int err_fd);
  ~LogSink();
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  // Sets mode and style and rebuilds the loggers (see the process sink for the streams).
  void SetModeStyle(Mode mode, Style style);

  Mode mode() const { return mode_; }
  Style style() const { return style_; }
  // The normal standard output and error: where the loggers write.
  int out_fd() const { return out_fd_; }

 private:
  enum class Kind { kPlain = 0, kJson = 1, kDiscard = 2 };
  // One logger: where its lines go, how they are shaped and its level name.
  struct Logger {
    Kind Shape = Kind::kDiscard;
    int Fd = -1;
    const char* Level = "";
  };
  struct StartUp {};
  explicit LogSink(StartUp);
  friend const LogSink& Current();
  friend void Debug(std::string_view message);
  friend void Info(std::string_view message);
  friend void Warn(std::string_view message);
  friend void LogError(std::string_view message);
  friend bool IsInfoEnabled();
  friend bool IsWarnEnabled();

  void Emit(const Logger& logger, std::string_view message) const;
  Status WriteJsonLine(const Logger& logger, std::string_view line) const;

  const Environment* env_ = nullptr;  // the clock; absent in the start-up state
  bool process_ = false;              // owns copies of the standard streams
  int out_fd_ = 1;
  int err_fd_ = 2;
  Mode mode_ = Mode::kNormal;
  Style style_ = Style::kPlain;
  Logger debug_{Kind::kDiscard, 1, "DEBUG"};
  Logger info_{Kind::kPlain, 1, "INFO"};
  Logger warn_{Kind::kPlain, 1, "WARN"};
  Logger error_{Kind::kPlain, 2, "ERROR"};
};

// Puts a sink in use while it lives; the one in use before comes back afterwards.
class UseLogSink {
 public:
  explicit UseLogSink(const LogSink& sink);
  ~UseLogSink();
  UseLogSink(const UseLogSink&) = delete;
  UseLogSink& operator=(const UseLogSink&) = delete;

 private:
  const LogSink* previous_;
};

// The sink in use, or the start-up state.
const LogSink& Current();

// Print form: the message is the line (a line feed is added unless it ends with one).
void Debug(std::string_view message);
void Info(std::string_view message);
void Warn(std::string_view message);
void LogError(std::string_view message);

// Whether lines of the level are written at all (Debug in verbose mode only, Info and Warn
// except in quiet mode). The formatting forms of a dropped level return without formatting.
bool IsDebugEnabled();
bool IsInfoEnabled();
bool IsWarnEnabled();

// Print-formatted form (see util/format.h for the verbs).
template <class... Args>
void Debugf(std::string_view format, const Args&... args) {
  if (!IsDebugEnabled()) return;
  Debug(::tw::Sprintf(format, args...));
}
template <class... Args>
void Infof(std::string_view format, const Args&... args) {
  if (!IsInfoEnabled()) return;
  Info(::tw::Sprintf(format, args...));
}
template <class... Args>
void Warnf(std::string_view format, const Args&... args) {
  if (!IsWarnEnabled()) return;
  Warn(::tw::Sprintf(format, args...));
}
template <class... Args>
void LogErrorf(std::string_view format, const Args&... args) {
  LogError(::tw::Sprintf(format, args...));
}

// Print-line form: the operands in their default text form, separated by single blanks.
std::string JoinOperands(const std::vector<::tw::FmtArg>& operands);
template <class... Args>
void Debugln(const Args&... args) {
  if (!IsDebugEnabled()) return;
  Debug(JoinOperands({::tw::FmtArg(args)...}));
}
template <class... Args>
void Infoln(const Args&... args) {
  if (!IsInfoEnabled()) return;
  Info(JoinOperands({::tw::FmtArg(args)...}));
}

// The mode and style of the sink in use.
Mode CurrentMode();
bool IsJsonStyle();

// The normal standard output of the sink in use.
int NormalStdout();

// RFC 3339 with up to nine fraction digits (trailing zeros dropped) and "Z" or "+hh:mm".
std::string FormatRFC3339Nano(const TimeValue& t);

// Writes {"data":data,"type":type} plus a line feed to the normal standard output, keys sorted,
// without the HTML escapes.
Status WriteJson(const std::string& type, const JsonValue::Object& data);

}  // namespace tw::logging
