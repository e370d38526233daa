#include "nuget/nuget_folders.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "nuget/package_source.h"
#include "util/paths.h"
#include "util/xml_decoder.h"

namespace tw::nuget {

std::string SystemNugetFolders::SystemPath(const std::string& path) const {
  if (options_.SystemRoot.empty()) return path;
  return CleanPath(options_.SystemRoot + "/" + path);
}

std::string SystemNugetFolders::DotnetRoot() {
  if (dotnet_root_path_ && !dotnet_root_path_->empty()) return *dotnet_root_path_;
  std::string root = env_.GetEnv("DOTNET_ROOT").value_or("");
  if (root.empty()) {
    Result<std::string> location = ReadWholeFile(SystemPath("/etc/dotnet/install_location"));
    if (location.ok()) root = location->substr(0, location->find('\n'));
  }
  if (root.empty()) root = SystemPath("/usr/share/dotnet");
  dotnet_root_path_ = root;
  return root;
}

Result<std::string> SystemNugetFolders::NupkgsDir() {
  if (options_.ExecutablePath.empty()) return Error("defaultNupkgsDir: executable path unknown");
  return JoinPath(PathDir(options_.ExecutablePath), "nupkgs");
}

std::string SystemNugetFolders::FallbackPackagesDir() {
  return JoinPath(DotnetRoot(), "sdk/NuGetFallbackFolder");
}

std::vector<std::string> SystemNugetFolders::TargetingPacksDirs() {
  return {JoinPath(DotnetRoot(), "packs")};
}

std::vector<std::string> SystemNugetFolders::ReferenceAssembliesDirs() { return {}; }

std::vector<std::string> SystemNugetFolders::NugetConfigPaths(const std::string& start_dir) {
  std::vector<std::string> paths;
  Result<std::string> home = env_.UserHome();
  const std::string xdg = env_.GetEnv("XDG_DATA_HOME").value_or("");
  if (!xdg.empty()) {
    paths.push_back(JoinPath(xdg, "NuGetDefaults.Config"));
    paths.push_back(JoinPath(xdg, "NuGet.Config"));
  } else {
    paths.push_back(SystemPath("/usr/local/share/NuGetDefaults.Config"));
    if (home.ok()) paths.push_back(JoinPath(*home, ".local/share/NuGetDefaults.Config"));
    paths.push_back(SystemPath("/usr/local/share/NuGet.Config"));
    if (home.ok()) paths.push_back(JoinPath(*home, ".local/share/NuGet.Config"));
  }
  if (home.ok()) {
    paths.push_back(JoinPath(*home, ".config/NuGet/NuGet.Config"));
    paths.push_back(JoinPath(*home, ".nuget/NuGet/NuGet.Config"));
  }
  if (!start_dir.empty()) {
    std::vector<std::string> chain;
    std::string dir = CleanPath(start_dir);
    while (true) {
      chain.push_back(dir);
      std::string parent = PathDir(dir);
      if (parent == dir) break;
      dir = parent;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      paths.push_back(JoinPath(*it, "NuGet.Config"));
    }
  }
  return paths;
}

}  // namespace tw::nuget
