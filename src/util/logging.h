// The four process-wide loggers. One call writes one line. Mode and style are chosen once by the
// front end through SetModeStyle; before that, the start-up state applies (Debug dropped, Info
// and Warn plain on standard output, Error plain on standard error).
//
// Log output always goes to the standard streams as they were at start-up ("normal" streams),
// even after SetModeStyle has sent the process-wide standard output and error to the null device
// (quiet mode and json style).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/format.h"
#include "util/json_writer.h"

namespace tw::logging {

enum class Mode { kNormal = 0, kVerbose = 1, kQuiet = 2 };
enum class Style { kPlain = 0, kJson = 1 };

// Print form: the message is the line (a line feed is added unless it ends with one).
void Debug(std::string_view message);
void Info(std::string_view message);
void Warn(std::string_view message);
void Error(std::string_view message);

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
void Errorf(std::string_view format, const Args&... args) {
  Error(::tw::Sprintf(format, args...));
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
template <class... Args>
void Warnln(const Args&... args) {
  if (!IsWarnEnabled()) return;
  Warn(JoinOperands({::tw::FmtArg(args)...}));
}
template <class... Args>
void Errorln(const Args&... args) {
  Error(JoinOperands({::tw::FmtArg(args)...}));
}

// Sets mode and style, sends the process-wide standard streams to the null device in quiet mode
// and json style (back to the normal streams otherwise) and rebuilds the loggers.
void SetModeStyle(Mode mode, Style style);
Mode CurrentMode();
bool IsJsonStyle();
bool IsDebugEnabled();

// File descriptors of the standard output and error as they were before any redirection.
int NormalStdout();
int NormalStderr();

// A point in time with the UTC offset of the zone it is shown in.
struct TimeValue {
  int64_t unix_seconds = 0;
  int32_t nanos = 0;               // 0..999999999
  int32_t utc_offset_seconds = 0;  // east of UTC is positive
};
// The clock of JSON log records; by default the current local time.
extern std::function<TimeValue()> TimeNow;
// RFC 3339 with up to nine fraction digits (trailing zeros dropped) and "Z" or "+hh:mm".
std::string FormatRFC3339Nano(const TimeValue& t);

// Writes {"data":data,"type":type} plus a line feed to the normal standard output, keys sorted,
// without the HTML escapes.
Status WriteJson(const std::string& type, const JsonValue::Object& data);
// The same to the given file descriptor; the failure is wrapped with
// "writeJsonInternal: error encoding to JSON".
Status writeJsonInternal(int fd, const std::string& type, const JsonValue::Object& data);

}  // namespace tw::logging
