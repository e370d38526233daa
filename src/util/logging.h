// The four process-wide loggers. One call writes one line. Mode and style are chosen once by the
// front end through SetModeStyle; before that, the start-up state applies (Debug dropped, Info
// and Warn plain on standard output, Error plain on standard error).
#pragma once

#include <string>
#include <string_view>

#include "util/format.h"

namespace tw::logging {

enum class Mode { kNormal = 0, kVerbose = 1, kQuiet = 2 };
enum class Style { kPlain = 0, kJson = 1 };

void Debug(std::string_view message);
void Info(std::string_view message);
void Warn(std::string_view message);
void Error(std::string_view message);

template <class... Args>
void Debugf(std::string_view format, const Args&... args) {
  Debug(::tw::Sprintf(format, args...));
}
template <class... Args>
void Infof(std::string_view format, const Args&... args) {
  Info(::tw::Sprintf(format, args...));
}
template <class... Args>
void Warnf(std::string_view format, const Args&... args) {
  Warn(::tw::Sprintf(format, args...));
}
template <class... Args>
void Errorf(std::string_view format, const Args&... args) {
  Error(::tw::Sprintf(format, args...));
}

void SetModeStyle(Mode mode, Style style);
bool IsJsonStyle();
bool IsDebugEnabled();

}  // namespace tw::logging
