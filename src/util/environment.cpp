#include "util/environment.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "util/paths.h"

namespace tw {
namespace {

Result<std::string> AbsFrom(const std::string& working_dir, const std::string& path) {
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  return CleanPath(working_dir + "/" + path);
}

Result<std::string> HomeOrError(const std::optional<std::string>& home) {
  if (!home.has_value() || home->empty()) return Error("$HOME is not defined");
  return *home;
}

Result<std::string> KnownExecutable(const ProcessSelf& self) {
  if (self.ExecutablePath.empty()) return Error("the program's path is not known");
  return self.ExecutablePath;
}

}  // namespace

ProcessSelf ReadProcessSelf() {
  ProcessSelf self;
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n > 0) self.ExecutablePath.assign(buffer.data(), static_cast<size_t>(n));
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!raw.empty() && raw.back() == '\0') raw.pop_back();
  for (char& c : raw) {
    if (c == '\0') c = ' ';
  }
  self.CommandLine = std::move(raw);
  return self;
}

std::string Environment::TempDir() const {
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    std::optional<std::string> dir = GetEnv(name);
    if (!dir.has_value()) continue;
    struct stat st {};
    if (::stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
    return *dir;
  }
  return "/tmp";
}

Result<std::string> SystemEnvironment::ExecutablePath() const { return KnownExecutable(self_); }

std::optional<std::string> SystemEnvironment::GetEnv(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> SystemEnvironment::Variables() const {
  std::vector<std::string> vars;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    vars.emplace_back(*entry);
  }
  return vars;
}

Result<std::string> SystemEnvironment::UserHome() const { return HomeOrError(GetEnv("HOME")); }

Result<std::string> SystemEnvironment::Abs(const std::string& path) const {
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  TW_TRY(const std::string wd, WorkingDirectory());
  return AbsFrom(wd, path);
}

TimeValue SystemEnvironment::Now() const {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local {};
  time_t secs = ts.tv_sec;
  ::localtime_r(&secs, &local);
  TimeValue t;
  t.UnixSeconds = ts.tv_sec;
  t.Nanos = static_cast<int32_t>(ts.tv_nsec);
  t.UtcOffsetSeconds = static_cast<int32_t>(local.tm_gmtoff);
  return t;
}

}  // namespace tw
