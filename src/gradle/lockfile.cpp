#include "gradle/lockfile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "gradle/file_text.h"
#include "gradle/lockfile_internal.h"
#include "util/paths.h"

namespace tw::gradle {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// "group:name:version" as an entry; false when it is not three parts.
bool ParseCoordinates(std::string_view text, LockState::Entry* entry) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos) return false;
  const size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) {
    return false;
  }
  entry->Group = std::string(text.substr(0, first));
  entry->Name = std::string(text.substr(first + 1, second - first - 1));
  entry->Version = std::string(text.substr(second + 1));
  return !entry->Group.empty() && !entry->Name.empty() && !entry->Version.empty();
}

template <typename Line>
void ForEachLine(std::string_view text, Line line) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = Trimmed(text.substr(start, end - start));
    if (!l.empty() && l.front() != '#') line(l);
    start = end + 1;
  }
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<LockState::Entry> ParseLockfile(std::string_view text) {
  std::vector<LockState::Entry> out;
  ForEachLine(text, [&](std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    LockState::Entry entry;
    if (!ParseCoordinates(Trimmed(line.substr(0, equals)), &entry)) return;  // "empty=..."
    std::string_view configurations = line.substr(equals + 1);
    size_t start = 0;
    while (start <= configurations.size()) {
      size_t comma = configurations.find(',', start);
      if (comma == std::string_view::npos) comma = configurations.size();
      std::string_view c = Trimmed(configurations.substr(start, comma - start));
      if (!c.empty()) entry.Configurations.emplace_back(c);
      start = comma + 1;
    }
    out.push_back(std::move(entry));
  });
  return out;
}

namespace {

// The entries of a legacy per-configuration lock file's text.
std::vector<LockState::Entry> ParseLegacyLockfile(std::string_view text,
                                                  const std::string& configuration) {
  std::vector<LockState::Entry> out;
  ForEachLine(text, [&](std::string_view line) {
    LockState::Entry entry;
    if (!ParseCoordinates(line, &entry)) return;
    entry.Configurations.push_back(configuration);
    out.push_back(std::move(entry));
  });
  return out;
}

}  // namespace

LockState ReadLockState(const std::string& project_dir) {
  LockState state;
  const std::string lockfile = JoinPath(project_dir, "gradle.lockfile");
  if (IsFile(lockfile)) {
    Result<std::string> text = ReadFileText(lockfile);
    if (text.ok()) {
      state.Source = lockfile;
      state.Entries = ParseLockfile(*text);
      return state;
    }
  }
  const std::string legacy = JoinPath(project_dir, "gradle/dependency-locks");
  DIR* dir = ::opendir(legacy.c_str());
  if (dir == nullptr) return state;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    constexpr std::string_view kSuffix = ".lockfile";
    if (name.size() <= kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0 ||
        name.rfind("buildscript-", 0) == 0) {
      continue;
    }
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  // Each module once, with every configuration that locks it at that version.
  for (const std::string& name : names) {
    Result<std::string> text = ReadFileText(JoinPath(legacy, name));
    if (!text.ok()) continue;
    const std::string configuration = name.substr(0, name.size() - 9);
    for (LockState::Entry& entry : ParseLegacyLockfile(*text, configuration)) {
      auto same =
          std::find_if(state.Entries.begin(), state.Entries.end(), [&](const LockState::Entry& e) {
            return e.Group == entry.Group && e.Name == entry.Name && e.Version == entry.Version;
          });
      if (same != state.Entries.end()) {
        same->Configurations.push_back(configuration);
      } else {
        state.Entries.push_back(std::move(entry));
      }
    }
  }
  if (!names.empty()) state.Source = legacy;
  return state;
}

}  // namespace tw::gradle
