// NuGet configuration files (NuGet.Config): the feeds they name, in order of first mention, with
// later files overriding the location of a key and "clear" dropping what farther files added.
// Only packageSources and disabledPackageSources are read. A feed folder given by a relative
// path is taken from the folder of the file that names it, as NuGet does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "util/error.h"

namespace tw::nuget {

struct NugetConfigInfo {
  std::vector<std::string> FeedNames;  // keys in order of first addition
  // key -> http(s) URL or folder path (a relative one joined to its file's folder)
  std::map<std::string, std::string> FeedLocations;
  std::map<std::string, bool> FeedExcludes;  // keys listed as disabled

  // Reads one configuration file into the record. A missing file returns its not-found error
  // unchanged (IsNotFound holds); other failures read "NugetConfigInfo: AddConfigFile: error
  // opening config file '%s'" or "... error parsing config file '%s'", and what the file added
  // before a syntax error stays.
  Status AddConfigFile(const std::string& path);

  // The enabled feeds whose location is not an http(s) URL, in feedNames order.
  std::vector<std::string> LocalFeeds() const;
  // The enabled feeds whose location is an http(s) URL (`^https?:`), in feedNames order.
  std::vector<std::string> RemoteFeeds() const;
};

// An open file for reading; closed when it goes away.
class OpenedFile {
 public:
  OpenedFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~OpenedFile();
  OpenedFile(OpenedFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
  }
  OpenedFile& operator=(OpenedFile&&) = delete;
  OpenedFile(const OpenedFile&) = delete;
  int fd() const { return fd_; }
  // The path that was opened (its last element may differ in case from the one asked for).
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

}  // namespace tw::nuget
