// Minimal start-up implementation; the front end's logging work replaces the internals.
#include "util/logging.h"

#include <unistd.h>

namespace tw::logging {
namespace {
Mode g_mode = Mode::kNormal;
Style g_style = Style::kPlain;

void WriteLine(int fd, std::string_view prefix, std::string_view message) {
  std::string line(prefix);
  line += message;
  if (line.empty() || line.back() != '\n') line += '\n';
  ssize_t r = ::write(fd, line.data(), line.size());
  (void)r;
}
}  // namespace

void Debug(std::string_view message) {
  if (g_mode == Mode::kVerbose) WriteLine(1, "[DEBUG] ", message);
}
void Info(std::string_view message) {
  if (g_mode != Mode::kQuiet) WriteLine(1, "[INFO] ", message);
}
void Warn(std::string_view message) {
  if (g_mode != Mode::kQuiet) WriteLine(1, "[WARN] ", message);
}
void Error(std::string_view message) { WriteLine(2, "[ERROR] ", message); }

void SetModeStyle(Mode mode, Style style) {
  g_mode = mode;
  g_style = style;
}
bool IsJsonStyle() { return g_style == Style::kJson; }
bool IsDebugEnabled() { return g_mode == Mode::kVerbose; }

}  // namespace tw::logging
