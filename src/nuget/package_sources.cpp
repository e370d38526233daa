#include "nuget/package_sources.h"

#include <re2/re2.h>

#include "net/url_parts.h"
#include "nuget/local_package_source.h"
#include "nuget/nuget_config.h"
#include "nuget/remote_package_source.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::nuget {
namespace {
std::string MaskFeedCredentials(const std::string& text, const std::string& feed);
}  // namespace

const char* const kStandardNugetFeed = "https://api.nuget.org/v3/index.json";

namespace {

bool IsRemoteLocation(const std::string& location) {
  static const RE2 kRemote("^https?:");
  return RE2::PartialMatch(location, kRemote);
}

void WarnIgnored(const char* format, const std::string& feed, const Error& error) {
  logging::Warnf(format, net::RedactUrl(feed), MaskFeedCredentials(error.Text(), feed));
}

class SourceListBuilder {
 public:
  SourceListBuilder(const NugetSourcesContext& context, std::string packagesFolder)
      : context_(context), packagesFolder_(std::move(packagesFolder)) {}

  void AddDirect(const std::string& dir, bool mixedCase) {
    sources_.push_back(
        std::make_shared<NugetPackagesSourceDirect>(dir, mixedCase, context_.listings));
  }

  void AddInstalledFrameworks(const std::string& dir) {
    sources_.push_back(std::make_shared<NugetPackagesSourceInstalledFrameworks>(dir));
  }

  Status AddLocal(const std::string& dir) {
    TW_TRY(auto source,
           NewNugetPackagesSourceLocal(context_.env, packagesFolder_, dir, context_.listings));
    sources_.push_back(std::move(source));
    return Ok();
  }

  Status AddRemote(const std::string& feed) {
    const std::string key = packagesFolder_ + "\n" + feed;
    if (context_.remoteSources != nullptr) {
      if (auto made = context_.remoteSources->find(key); made != context_.remoteSources->end()) {
        sources_.push_back(made->second);
        return Ok();
      }
    }
    TW_TRY(auto source, NewNugetPackagesSourceRemote(context_.env, packagesFolder_, feed,
                                                     context_.downloader, context_.listings));
    if (context_.remoteSources != nullptr) (*context_.remoteSources)[key] = source;
    sources_.push_back(std::move(source));
    return Ok();
  }

  // RestoreSources and RestoreAdditionalProjectSources.
  void AddPropertyFeeds(const std::string& value, bool remoteAllowed, const char* warning) {
    for (std::string_view raw : SplitAt(value, ';')) {
      const std::string entry(TrimAsciiSpace(raw));
      if (entry.empty()) continue;
      Status added = Ok();
      if (!IsRemoteLocation(entry)) {
        added = AddLocal(entry);
      } else if (remoteAllowed) {
        added = AddRemote(entry);
      }
      if (!added.ok()) WarnIgnored(warning, entry, added.error());
    }
  }

  std::vector<NugetPackagesSourcePtr> Take() { return std::move(sources_); }

 private:
  const NugetSourcesContext& context_;
  const std::string packagesFolder_;
  std::vector<NugetPackagesSourcePtr> sources_;
};

// The text with every user information of `feed` holding a password shown masked; for
// messages that may quote a feed URL.
std::string MaskFeedCredentials(const std::string& text, const std::string& feed) {
  auto parts = net::SplitUrl(feed);
  if (!parts || !parts->has_userinfo || parts->userinfo.find(':') == std::string::npos) {
    return text;
  }
  const std::string& secret = parts->userinfo;
  const std::string shown = secret.substr(0, secret.find(':')) + ":xxxxx";
  std::string out = text;
  for (size_t at = 0; (at = out.find(secret + "@", at)) != std::string::npos;) {
    out.replace(at, secret.size(), shown);
    at += shown.size();
  }
  return out;
}

}  // namespace

Result<std::vector<NugetPackagesSourcePtr>> GetNugetPackagesSources(
    const NugetSourcesContext& context, const std::string& slnFilename,
    const std::string& projectDir, const msbuild::PropertyMap& properties,
    const std::string& nugetPackagesDir, const std::vector<std::string>& blessedRepoUrls,
    bool projectRefsOnly) {
  // The user's packages folder, also the cache where local and remote feeds are unpacked.
  std::string packagesFolder = nugetPackagesDir;
  if (!packagesFolder.empty()) {
    logging::Infof("Using provided nuget packages directory \"%s\"", packagesFolder);
  } else if (!properties.Get("restorepackagespath").empty()) {
    packagesFolder = properties.Get("restorepackagespath");
  } else if (!properties.Get("nuget_packages").empty()) {
    packagesFolder = properties.Get("nuget_packages");
  } else {
    TW_TRY_WRAP(std::string home, context.env.UserHome(),
                "GetNugetPackagesSources: error getting user home dir");
    packagesFolder = CleanPath(home + "/.nuget/packages");
  }

  SourceListBuilder list(context, packagesFolder);
  // 1.
  list.AddDirect(packagesFolder, false);
  // 2.
  if (Result<std::string> bundled = context.folders.NupkgsDir(); bundled.ok()) {
    if (Status added = list.AddLocal(*bundled); !added.ok()) {
      logging::Warnf("GetNugetPackagesSources: ignoring bundled feed %q: %s", *bundled,
                     added.error().Text());
    }
  }
  // 3.
  std::string fallback = properties.Get("nuget_fallback_packages");
  if (fallback.empty()) fallback = context.folders.FallbackPackagesDir();
  for (std::string_view dir : SplitAt(fallback, ';')) list.AddDirect(std::string(dir), false);
  // 4.
  for (const std::string& dir : context.folders.TargetingPacksDirs()) list.AddDirect(dir, true);
  // 5.
  for (const std::string& dir : context.folders.ReferenceAssembliesDirs()) {
    list.AddInstalledFrameworks(dir);
  }

  const bool remoteFromProperties = !projectRefsOnly && blessedRepoUrls.empty();
  // 6.
  list.AddPropertyFeeds(properties.Get("restoresources"), remoteFromProperties,
                        "GetNugetPackagesSources: ignoring RestoreSources feed %q: %s");

  // 7.
  NugetConfigInfo config;
  std::vector<std::string> configFiles;
  if (const std::string only = properties.Get("restoreconfigfile"); !only.empty()) {
    configFiles.push_back(only);
  } else {
    configFiles =
        context.folders.NugetConfigPaths(slnFilename.empty() ? projectDir : PathDir(slnFilename));
  }
  for (const std::string& file : configFiles) {
    Status applied = config.AddConfigFile(file);
    if (applied.ok()) {
      logging::Debugf("GetNugetPackagesSources: applying config file %s", file);
    } else if (!IsNotFound(applied.error())) {
      logging::Warnf("GetNugetPackagesSources: ignoring private feeds: %s", applied.error().Text());
    }
  }

  // 8.
  const std::vector<std::string> localFeeds = config.LocalFeeds();
  for (const std::string& feed : localFeeds) {
    if (Status added = list.AddLocal(feed); !added.ok()) {
      WarnIgnored("GetNugetPackagesSources: ignoring local feed %q: %s", feed, added.error());
    }
  }

  // 9.
  if (!projectRefsOnly) {
    std::vector<std::string> remoteFeeds = blessedRepoUrls;
    if (remoteFeeds.empty()) {
      remoteFeeds = config.RemoteFeeds();
      if (localFeeds.empty() && remoteFeeds.empty()) remoteFeeds.push_back(context.standardFeed);
    }
    for (const std::string& feed : remoteFeeds) {
      if (Status added = list.AddRemote(feed); !added.ok()) {
        WarnIgnored("GetNugetPackagesSources: ignoring remote feed %q: %s", feed, added.error());
      }
    }
  }

  // 10.
  list.AddPropertyFeeds(
      properties.Get("restoreadditionalprojectsources"), remoteFromProperties,
      "GetNugetPackagesSources: ignoring RestoreAdditionalProjectSources feed %q: %s");

  return list.Take();
}

}  // namespace tw::nuget
