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
#include "util/file_error.h"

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

}  // namespace tw::nuget
