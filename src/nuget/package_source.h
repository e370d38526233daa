// The package source abstraction of the NuGet side: a place that can say which versions of a
// package it has and deliver the unpacked folder of one of them. The kinds are the local ones
// (nuget/local_package_source.h) and the remote v3 feed (nuget/remote_package_source.h); the
// ordered list of a project's sources is built by nuget/package_sources.h.
//
// The not-found convention: an error whose innermost cause is a not-found file-system error
// (FileError with ENOENT or ENOTDIR) means "this source does not have the package". Callers
// pass over such sources; any other error is a real failure.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nuget/versions.h"
#include "util/error.h"

namespace tw::nuget {

class NugetPackagesSource {
 public:
  virtual ~NugetPackagesSource() = default;
  // The versions of the package (id in any case), sorted ascending by ComparePkgVersions.
  virtual Result<std::vector<PkgVersionPtr>> GetAvailableVersions(const std::string& id) = 0;
  // The folder holding the unpacked package; `version` comes from this source's own list.
  virtual Result<std::string> GetDependencyDir(const std::string& id,
                                               const PkgVersionPtr& version) = 0;
  // True for the local kinds, false for a remote feed.
  virtual bool IsLocal() const = 0;
  // A text naming the source for log lines; a password in a feed URL is masked.
  virtual std::string String() const = 0;
};

using NugetPackagesSourcePtr = std::shared_ptr<NugetPackagesSource>;

// The error node of a failed file-system call: it keeps the errno value so that callers can
// tell a missing file from other failures through any number of wrapping levels.
class FileErrorNode : public ErrorNode {
 public:
  FileErrorNode(std::string text, int code) : ErrorNode(std::move(text), nullptr), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// "<op> <path>: <reason>" with the errno value kept (for example "open /x/y: no such file or
// directory").
Error FileError(std::string_view op, std::string_view path, int code);

// The plain not-found error, "file does not exist" (ENOENT), for a package a source does not
// have when there is no file operation to report.
Error ErrNotExist();

// Whether the innermost cause of the error is a not-found file-system error (ENOENT or
// ENOTDIR).
bool IsNotFound(const Error& error);

// ASCII lower case, as package ids and configuration keys are compared.
std::string ToLowerAscii(std::string_view text);

}  // namespace tw::nuget
