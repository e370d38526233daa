#include "maven/update_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "maven/update_check_internal.h"
#include "util/file_error.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/regular_file.h"
#include "util/strings.h"
#include "util/xml_decoder.h"

namespace tw::maven {
namespace {

std::string FormatJavaProperties(const std::map<std::string, std::string>& properties,
                                 const std::string& comment, const TimeValue& now);

constexpr char kLastUpdatedSuffix[] = ".lastUpdated";
constexpr char kErrorSuffix[] = ".error";
constexpr char kRecordNote[] =
    "NOTE: This is a Maven Resolver internal implementation file, its format can be changed "
    "without prior notice.";

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A whole decimal number, or nullopt.
std::optional<int64_t> ParseInteger(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

void AppendEscaped(std::string& out, std::string_view text, bool key) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\f':
        out += "\\f";
        break;
      case '=':
      case ':':
      case '#':
      case '!':
        out += '\\';
        out += c;
        break;
      case ' ':
        if (key || i == 0) out += '\\';
        out += ' ';
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += Sprintf("\\u%04x", static_cast<int>(static_cast<unsigned char>(c)));
        } else {
          out += c;
        }
    }
  }
}

// Java's Date.toString form of the time in UTC: "Mon Jan 04 21:49:00 UTC 2027".
std::string DateComment(const TimeValue& now) {
  std::time_t seconds = static_cast<std::time_t>(now.UnixSeconds);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a %b %d %H:%M:%S UTC %Y", &utc);
  return buffer;
}

}  // namespace

UpdatePolicy UpdatePolicy::Parse(const std::string& text) {
  const std::string policy = TrimUnicodeSpace(text);
  UpdatePolicy parsed;
  if (policy == "always") {
    parsed.Kind = Kind::kAlways;
  } else if (policy == "never") {
    parsed.Kind = Kind::kNever;
  } else if (policy.rfind("interval:", 0) == 0) {
    if (std::optional<int64_t> minutes = ParseInteger(std::string_view(policy).substr(9))) {
      parsed.Kind = Kind::kInterval;
      parsed.Minutes = *minutes;
    }
  }
  return parsed;
}

std::string UpdatePolicy::Text() const {
  switch (Kind) {
    case Kind::kAlways:
      return "always";
    case Kind::kNever:
      return "never";
    case Kind::kInterval:
      return Sprintf("interval:%d", Minutes);
    case Kind::kDaily:
      break;
  }
  return "daily";
}

UpdatePolicy UpdatePolicyFor(const JavaRepository& repository, const std::string& version) {
  const bool snapshot = EndsWith(version, "-SNAPSHOT");
  return UpdatePolicy::Parse(snapshot ? repository.Snapshots.UpdatePolicy
                                      : repository.Releases.UpdatePolicy);
}

bool UpdateDue(const UpdatePolicy& policy, int64_t last_ms, const TimeValue& now) {
  const int64_t now_ms = now.UnixSeconds * 1000 + now.Nanos / 1000000;
  switch (policy.Kind) {
    case UpdatePolicy::Kind::kAlways:
      return true;
    case UpdatePolicy::Kind::kNever:
      return false;
    case UpdatePolicy::Kind::kInterval:
      return last_ms < now_ms - policy.Minutes * 60 * 1000;
    case UpdatePolicy::Kind::kDaily:
      break;
  }
  // The start of the local day of `now`.
  const int64_t local = now.UnixSeconds + now.UtcOffsetSeconds;
  int64_t day = local / 86400;
  if (local < 0 && local % 86400 != 0) --day;
  const int64_t midnight = day * 86400 - now.UtcOffsetSeconds;
  return last_ms < midnight * 1000;
}

UpdateCheck UpdateCheck::FromEnvironment(const Environment& env) {
  UpdateCheck check;
  check.Clock = &env;
  std::optional<std::string> force = env.GetEnv(kForceUpdateVariable);
  check.ForceUpdate = force.has_value() && !force->empty() && *force != "0";
  check.RunStartMillis = check.NowMillis();
  return check;
}

int64_t UpdateCheck::NowMillis() const {
  if (Clock == nullptr) return 0;
  TimeValue now = Clock->Now();
  return now.UnixSeconds * 1000 + now.Nanos / 1000000;
}

std::string UpdateRecordKey(const JavaRepository& repository) {
  std::string url = repository.Url;
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

std::string UpdateRecordPath(const std::string& path) { return path + kLastUpdatedSuffix; }

std::optional<int64_t> RecordedAbsence(const std::string& record_path, const std::string& key) {
  Result<std::string> text = ReadWholeFile(record_path, size_t{1} << 20);
  if (!text.ok()) return std::nullopt;
  const std::map<std::string, std::string> record = ParseJavaProperties(*text);
  auto error = record.find(key + kErrorSuffix);
  // Not found is recorded as an empty error (or, by older writers, none at all).
  if (error != record.end() && !error->second.empty()) return std::nullopt;
  auto when = record.find(key + kLastUpdatedSuffix);
  if (when == record.end()) return std::nullopt;
  return ParseInteger(TrimUnicodeSpace(when->second));
}

namespace {

// Writes the record at `record_path` with its folders (a failed download removed those it made),
// beside it and renamed over it, so that a reader never sees half of it.
Status StoreRecord(const std::string& record_path, const std::map<std::string, std::string>& record,
                   const TimeValue& now) {
  const std::string content = FormatJavaProperties(record, kRecordNote, now);
  // Owner-only folders, as a download makes them.
  const std::string dir = PathDir(record_path);
  std::vector<std::string> missing;
  for (std::string at = dir; !at.empty() && at != "/" && at != "."; at = PathDir(at)) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) break;
    missing.push_back(at);
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
      return FileError("mkdir", *folder, errno);
    }
  }
  static std::mt19937_64 random{std::random_device{}()};
  const std::string temp = record_path + ".tw-" + std::to_string(random() % 1000000000ULL);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return FileError("open", temp, errno);
  std::string_view rest = content;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return FileError("write", temp, err);
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0 || ::rename(temp.c_str(), record_path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return FileError("rename", temp, err);
  }
  return Ok();
}

// The record as it stands, or an empty one.
std::map<std::string, std::string> ReadRecord(const std::string& record_path) {
  if (Result<std::string> text = ReadWholeFile(record_path, size_t{1} << 20); text.ok()) {
    return ParseJavaProperties(*text);
  }
  return {};
}

}  // namespace

Status RecordAbsence(const std::string& record_path, const std::string& key, int64_t now_ms) {
  std::map<std::string, std::string> record = ReadRecord(record_path);
  record[key + kLastUpdatedSuffix] = std::to_string(now_ms);
  record[key + kErrorSuffix] = "";
  TimeValue now;
  now.UnixSeconds = now_ms / 1000;
  return StoreRecord(record_path, record, now);
}

std::string OriginRecordPath(const std::string& path) {
  return JoinPath(PathDir(path), "_remote.repositories");
}

std::vector<std::string> RecordedOrigins(const std::string& path) {
  std::vector<std::string> ids;
  Result<std::string> text = ReadSmallFile(OriginRecordPath(path), size_t{1} << 20);
  if (!text.ok()) return ids;
  const std::string prefix = PathBase(path) + ">";
  auto take = [&](std::string_view key) {
    if (key.size() > prefix.size() && key.starts_with(prefix)) {
      ids.emplace_back(key.substr(prefix.size()));
    }
  };
  if (text->find('\\') != std::string::npos) {
    // Escapes (or continued lines): read as the properties they are.
    for (const auto& [key, value] : ParseJavaProperties(*text)) take(key);
    return ids;
  }
  // Maven's own lines: "<file>><id>=", comments starting with "#".
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t end = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    size_t start = line.find_first_not_of(" \t\f");
    if (start == std::string_view::npos || line[start] == '#' || line[start] == '!') continue;
    line.remove_prefix(start);
    take(line.substr(0, line.find_first_of("=: \t\f")));
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

Status RecordOrigin(const std::string& path, const std::string& id, const TimeValue& now) {
  const std::string record_path = OriginRecordPath(path);
  std::map<std::string, std::string> record = ReadRecord(record_path);
  if (!record.emplace(PathBase(path) + ">" + id, "").second) return Ok();
  return StoreRecord(record_path, record, now);
}

std::map<std::string, std::string> ParseJavaProperties(const std::string& text) {
  std::map<std::string, std::string> properties;
  // Logical lines: a line ending in an odd number of backslashes goes on with the next.
  std::vector<std::string> lines;
  std::string logical;
  bool continued = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (continued) {
      size_t skip = line.find_first_not_of(" \t\f");
      line = skip == std::string_view::npos ? std::string_view() : line.substr(skip);
    } else {
      size_t skip = line.find_first_not_of(" \t\f");
      if (skip == std::string_view::npos || line[skip] == '#' || line[skip] == '!') {
        if (end >= text.size()) break;
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
        continue;
      }
      line = line.substr(skip);
    }
    size_t backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
    continued = backslashes % 2 == 1;
    logical.append(line.substr(0, continued ? line.size() - 1 : line.size()));
    if (!continued) {
      lines.push_back(std::move(logical));
      logical.clear();
    }
    if (end >= text.size()) break;
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  if (!logical.empty()) lines.push_back(std::move(logical));

  auto unescape = [](std::string_view in, size_t& i, std::string& out) {
    const char c = in[i++];
    if (i >= in.size()) return;
    const char e = in[i++];
    (void)c;
    switch (e) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        unsigned code = 0;
        int digits = 0;
        while (digits < 4 && i < in.size() && HexValue(in[i]) >= 0) {
          code = code * 16 + static_cast<unsigned>(HexValue(in[i]));
          ++i;
          ++digits;
        }
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xc0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
          out += static_cast<char>(0xe0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
          out += static_cast<char>(0x80 | (code & 0x3f));
        }
        break;
      }
      default:
        out += e;
    }
  };
  for (const std::string& line : lines) {
    std::string key;
    size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == '\\') {
        unescape(line, i, key);
        continue;
      }
      if (c == '=' || c == ':' || c == ' ' || c == '\t' || c == '\f') break;
      key += c;
      ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\f')) ++i;
    if (i < line.size() && (line[i] == '=' || line[i] == ':')) ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\f')) ++i;
    std::string value;
    while (i < line.size()) {
      if (line[i] == '\\') {
        unescape(line, i, value);
        continue;
      }
      value += line[i++];
    }
    properties[std::move(key)] = std::move(value);
  }
  return properties;
}

namespace {

std::string FormatJavaProperties(const std::map<std::string, std::string>& properties,
                                 const std::string& comment, const TimeValue& now) {
  std::string out = "#" + comment + "\n#" + DateComment(now) + "\n";
  for (const auto& [key, value] : properties) {
    AppendEscaped(out, key, true);
    out += '=';
    AppendEscaped(out, value, false);
    out += '\n';
  }
  return out;
}

}  // namespace

}  // namespace tw::maven
