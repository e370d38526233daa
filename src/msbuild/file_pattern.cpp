#include "msbuild/file_pattern.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "msbuild/file_pattern_internal.h"
#include "util/paths.h"

namespace tw::msbuild {
namespace {

Error BadPattern() { return Error("syntax error in pattern"); }

// Reads one class member of a bracket expression at `pos`: a single character (UTF-8 sequences
// kept whole). Returns false at the end of the pattern.
bool ReadClassChar(std::string_view pattern, size_t& pos, std::string_view* out) {
  if (pos >= pattern.size()) return false;
  size_t len = 1;
  unsigned char c = static_cast<unsigned char>(pattern[pos]);
  if (c >= 0xF0) {
    len = 4;
  } else if (c >= 0xE0) {
    len = 3;
  } else if (c >= 0xC0) {
    len = 2;
  }
  len = std::min(len, pattern.size() - pos);
  *out = pattern.substr(pos, len);
  pos += len;
  return true;
}

// Length of the character of `name` at `pos` (UTF-8 sequences kept whole).
size_t CharLen(std::string_view name, size_t pos) {
  unsigned char c = static_cast<unsigned char>(name[pos]);
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return std::min(len, name.size() - pos);
}

// Parses the class that starts after "[" at `pos`; on return `pos` is after "]". `ch` is the
// character tested (may be empty when only the syntax is checked).
Result<bool> MatchClass(std::string_view pattern, size_t& pos, std::string_view ch) {
  bool negated = false;
  if (pos < pattern.size() && pattern[pos] == '^') {
    negated = true;
    ++pos;
  }
  bool matched = false;
  int members = 0;
  while (true) {
    if (pos < pattern.size() && pattern[pos] == ']' && members > 0) {
      ++pos;
      break;
    }
    std::string_view lo;
    if (!ReadClassChar(pattern, pos, &lo) || lo == "]" || lo == "/") return BadPattern();
    std::string_view hi = lo;
    if (pos < pattern.size() && pattern[pos] == '-') {
      ++pos;
      if (!ReadClassChar(pattern, pos, &hi) || hi == "]" || hi == "/") return BadPattern();
    }
    ++members;
    if (!ch.empty() && lo <= ch && ch <= hi) matched = true;
  }
  return matched != negated;
}

// Checks the syntax of every class in the pattern.
Status CheckPattern(std::string_view pattern) {
  for (size_t pos = 0; pos < pattern.size();) {
    if (pattern[pos] == '[') {
      ++pos;
      TW_RETURN_IF_ERROR(MatchClass(pattern, pos, {}));
    } else {
      ++pos;
    }
  }
  return Ok();
}

// Matches without recursion: on a mismatch the last `*` takes one more character and the rest
// is tried again, so the time is bounded by the product of the two lengths.
Result<bool> MatchFrom(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star_p = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      star_p = p;
      star_n = n;
      continue;
    }
    bool matched = false;
    if (p < pattern.size()) {
      const size_t len = CharLen(name, n);
      const char c = pattern[p];
      if (c == '?') {
        if (name[n] != '/') {
          ++p;
          n += len;
          matched = true;
        }
      } else if (c == '[') {
        size_t after = p + 1;
        TW_TRY(bool in_class, MatchClass(pattern, after, name.substr(n, len)));
        if (in_class) {
          p = after;
          n += len;
          matched = true;
        }
      } else if (c == name[n]) {
        ++p;
        ++n;
        matched = true;
      }
    }
    if (matched) continue;
    // A `*` never takes a separator.
    if (star_p == std::string_view::npos || name[star_n] == '/') return false;
    star_n += CharLen(name, star_n);
    p = star_p;
    n = star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> SortedEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string JoinDir(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

Status GlobInto(const std::string& pattern, std::vector<std::string>& out) {
  if (!HasFilePatternMeta(pattern)) {
    if (Exists(pattern)) out.push_back(pattern);
    return Ok();
  }
  size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string::npos ? "" : pattern.substr(0, slash);
  std::string element = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (slash != std::string::npos) dir = dir.empty() ? "/" : CleanPath(dir);
  std::vector<std::string> dirs;
  if (HasFilePatternMeta(dir)) {
    TW_RETURN_IF_ERROR(GlobInto(dir, dirs));
  } else {
    dirs.push_back(dir);
  }
  for (const std::string& d : dirs) {
    if (!IsDirectory(d.empty() ? "." : d)) continue;
    for (const std::string& name : SortedEntries(d.empty() ? "." : d)) {
      TW_TRY(bool matched, MatchFilePattern(element, name));
      if (matched) out.push_back(JoinDir(d, name));
    }
  }
  return Ok();
}

}  // namespace

bool HasFilePatternMeta(std::string_view path) {
  return path.find_first_of("*?[") != std::string_view::npos;
}

Result<bool> MatchFilePattern(std::string_view pattern, std::string_view name) {
  TW_RETURN_IF_ERROR(CheckPattern(pattern));
  return MatchFrom(pattern, name);
}

Result<std::vector<std::string>> GlobFilePattern(std::string_view pattern) {
  TW_RETURN_IF_ERROR(CheckPattern(pattern));
  std::vector<std::string> out;
  TW_RETURN_IF_ERROR(GlobInto(std::string(pattern), out));
  return out;
}

}  // namespace tw::msbuild
