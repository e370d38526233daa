#include "nuget/nuget_config.h"

#include <dirent.h>
#include <expat.h>
#include <fcntl.h>
#include <re2/re2.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "nuget/nuget_config_internal.h"
#include "nuget/package_source.h"
#include "util/format.h"
#include "util/limits.h"
#include "util/paths.h"
#include "util/regular_file.h"
#include "util/strings.h"

namespace tw::nuget {

namespace {

bool IsRemoteLocation(const std::string& location) {
  static const RE2 kRemote("^https?:");
  return RE2::PartialMatch(location, kRemote);
}

std::string LocalName(const char* name) {
  std::string_view text(name);
  size_t colon = text.rfind(':');
  return std::string(colon == std::string_view::npos ? text : text.substr(colon + 1));
}

// What the parser callbacks fill.
struct ConfigReader {
  NugetConfigInfo* Info = nullptr;
  // The folder of the file being read: relative feed folders are taken from there.
  std::string ConfigDir;
  bool InPackageSources = false;
  bool InDisabledPackageSources = false;
  bool SawElement = false;
};

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* reader = static_cast<ConfigReader*>(data);
  reader->SawElement = true;
  const std::string local = LocalName(name);
  if (local == "packageSources") {
    reader->InPackageSources = true;
  } else if (local == "disabledPackageSources") {
    reader->InDisabledPackageSources = true;
  } else if (local == "add") {
    std::string key, value;
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
      const std::string attribute = LocalName(a[0]);
      if (attribute == "key") key = a[1];
      if (attribute == "value") value = a[1];
    }
    NugetConfigInfo& info = *reader->Info;
    if (reader->InPackageSources) {
      if (!key.empty() && !value.empty()) {
        if (info.FeedLocations.find(key) == info.FeedLocations.end()) {
          info.FeedNames.push_back(key);
        }
        if (!IsRemoteLocation(value) && value.front() != '/') {
          value = CleanPath(reader->ConfigDir + "/" + value);
        }
        info.FeedLocations[key] = value;
      }
    } else if (reader->InDisabledPackageSources) {
      if (!key.empty()) info.FeedExcludes[key] = true;
    }
  } else if (local == "clear") {
    if (reader->InPackageSources) {
      reader->Info->FeedNames.clear();
      reader->Info->FeedLocations.clear();
    }
  }
}

void OnEnd(void* data, const XML_Char* name) {
  auto* reader = static_cast<ConfigReader*>(data);
  const std::string local = LocalName(name);
  if (local == "packageSources") reader->InPackageSources = false;
  if (local == "disabledPackageSources") reader->InDisabledPackageSources = false;
}

enum class FeedPlace { kLocal, kRemote };

std::vector<std::string> EnabledFeeds(const NugetConfigInfo& info, FeedPlace place) {
  std::vector<std::string> feeds;
  for (const std::string& key : info.FeedNames) {
    if (info.FeedExcludes.count(key) > 0) continue;
    auto location = info.FeedLocations.find(key);
    if (location == info.FeedLocations.end()) continue;
    if (IsRemoteLocation(location->second) == (place == FeedPlace::kRemote)) {
      feeds.push_back(location->second);
    }
  }
  return feeds;
}

Result<OpenedFile> OpenForReading(const std::string& path) {
  TW_RETURN_IF_ERROR(RefuseSpecialFile(path));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return FileError("open", path, errno);
  OpenedFile opened(fd, path);
  TW_RETURN_IF_ERROR(RefuseSpecialFd(fd, path));
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return opened;
}

}  // namespace

OpenedFile::~OpenedFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<OpenedFile> OpenCaseInsensitive(const std::string& path) {
  Result<OpenedFile> opened = OpenForReading(path);
  if (opened.ok() || !IsNotFound(opened.error())) return opened;
  const std::string dir = PathDir(path);
  const std::string wanted = AsciiLower(PathBase(path));
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return opened;
  std::unique_ptr<DIR, int (*)(DIR*)> closer(handle, ::closedir);
  std::string match;
  int matches = 0;
  while (struct dirent* entry = ::readdir(handle)) {
    if (AsciiLower(entry->d_name) == wanted) {
      ++matches;
      match = entry->d_name;
    }
  }
  if (matches != 1) return opened;
  return OpenForReading(dir == "/" ? "/" + match : dir + "/" + match);
}

Status NugetConfigInfo::AddConfigFile(const std::string& path) {
  Result<OpenedFile> file = OpenCaseInsensitive(path);
  if (!file.ok()) {
    if (IsNotFound(file.error())) return file.error();
    return WrapErrorf(file.error(),
                      "NugetConfigInfo: AddConfigFile: error opening config file '%s': %s", path,
                      file.error().Text());
  }
  ConfigReader reader;
  reader.Info = this;
  reader.ConfigDir = PathDir(file->path());
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                 XML_ParserFree);
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  auto parse_error = [&](const Error& cause) {
    return WrapErrorf(cause, "NugetConfigInfo: AddConfigFile: error parsing config file '%s': %s",
                      path, cause.Text());
  };
  char buffer[1 << 14];
  size_t total = 0;
  while (true) {
    ssize_t n = ::read(file->fd(), buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      return parse_error(FileError("read", file->path(), errno));
    }
    total += static_cast<size_t>(n);
    if (total > kMaxDocumentSize) {
      return parse_error(
          Errorf("read %s: file is larger than %d bytes", file->path(), kMaxDocumentSize));
    }
    bool final = n == 0;
    if (XML_Parse(parser.get(), buffer, static_cast<int>(n), final) == XML_STATUS_ERROR) {
      XML_Error code = XML_GetErrorCode(parser.get());
      // A file without any element is an empty stream, not an error.
      if (code == XML_ERROR_NO_ELEMENTS && !reader.SawElement) return Ok();
      return parse_error(Errorf("XML syntax error on line %d: %s",
                                static_cast<int64_t>(XML_GetCurrentLineNumber(parser.get())),
                                XML_ErrorString(code)));
    }
    if (final) break;
  }
  return Ok();
}

std::vector<std::string> NugetConfigInfo::LocalFeeds() const {
  return EnabledFeeds(*this, FeedPlace::kLocal);
}

std::vector<std::string> NugetConfigInfo::RemoteFeeds() const {
  return EnabledFeeds(*this, FeedPlace::kRemote);
}

}  // namespace tw::nuget
