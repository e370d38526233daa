// Where the machine keeps NuGet and .NET files: the configuration files that apply to a
// folder, the .NET installation (DotnetRoot) with its fallback folder and targeting packs, and
// the package folder delivered beside the program. NugetFolders is the interface the source
// list is built from; SystemNugetFolders reads the machine, with every fixed system path taken
// below a root prefix so that tests can lay out their own machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/environment.h"
#include "util/error.h"

namespace tw::nuget {

class NugetFolders {
 public:
  virtual ~NugetFolders() = default;
  // The folder of packages (.nupkg files) delivered with the program, or an error.
  virtual Result<std::string> NupkgsDir() = 0;
  // The fallback package folder(s), ";"-separated.
  virtual std::string FallbackPackagesDir() = 0;
  virtual std::vector<std::string> TargetingPacksDirs() = 0;
  virtual std::vector<std::string> ReferenceAssembliesDirs() = 0;
  // The configuration files that apply to a folder, lowest precedence first.
  virtual std::vector<std::string> NugetConfigPaths(const std::string& start_dir) = 0;
};

class SystemNugetFolders : public NugetFolders {
 public:
  struct Options {
    // Prefix of the fixed system paths (/etc/dotnet/install_location, /usr/share/dotnet,
    // /usr/local/share); empty for the machine's own root.
    std::string SystemRoot;
    // The running program's executable; empty when it is unknown (NupkgsDir then fails).
    std::string ExecutablePath;
  };

  SystemNugetFolders(const Environment& env, Options options)
      : env_(env), options_(std::move(options)) {}

  // executable folder/nupkgs.
  Result<std::string> NupkgsDir() override;
  // DotnetRoot()/sdk/NuGetFallbackFolder.
  std::string FallbackPackagesDir() override;
  // DotnetRoot()/packs.
  std::vector<std::string> TargetingPacksDirs() override;
  // None on this platform.
  std::vector<std::string> ReferenceAssembliesDirs() override;
  // XDG_DATA_HOME's (or /usr/local/share's and ~/.local/share's) NuGetDefaults.Config and
  // NuGet.Config, ~/.config/NuGet/NuGet.Config, ~/.nuget/NuGet/NuGet.Config, then NuGet.Config
  // in every folder from the root down to startDir.
  std::vector<std::string> NugetConfigPaths(const std::string& start_dir) override;

  // The .NET installation: DOTNET_ROOT, else the first line of /etc/dotnet/install_location,
  // else /usr/share/dotnet. Found once and kept for the life of this object.
  std::string DotnetRoot();

 private:
  std::string SystemPath(const std::string& path) const;

  const Environment& env_;
  const Options options_;
  std::optional<std::string> dotnet_root_path_;
};

}  // namespace tw::nuget
