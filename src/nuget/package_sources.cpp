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
  SourceListBuilder(const NugetSourcesContext& context, std::string packages_folder)
      : context_(context), packages_folder_(std::move(packages_folder)) {}

  void AddDirect(const std::string& dir, IdFolderCase id_case) {
    sources_.push_back(
        std::make_shared<NugetPackagesSourceDirect>(dir, id_case, context_.Listings));
  }

  void AddInstalledFrameworks(const std::string& dir) {
    sources_.push_back(std::make_shared<NugetPackagesSourceInstalledFrameworks>(dir));
  }

  Status AddLocal(const std::string& dir) {
    TW_TRY(auto source,
           NewNugetPackagesSourceLocal(context_.Env, packages_folder_, dir, context_.Listings));
    sources_.push_back(std::move(source));
    return Ok();
  }

  Status AddRemote(const std::string& feed) {
    const std::string key = packages_folder_ + "\n" + feed;
    if (context_.RemoteSources != nullptr) {
      if (auto made = context_.RemoteSources->find(key); made != context_.RemoteSources->end()) {
        sources_.push_back(made->second);
        return Ok();
      }
    }
    TW_TRY(auto source, NewNugetPackagesSourceRemote(context_.Env, packages_folder_, feed,
                                                     context_.Downloader, context_.Listings));
    if (context_.RemoteSources != nullptr) (*context_.RemoteSources)[key] = source;
    sources_.push_back(std::move(source));
    return Ok();
  }

  // RestoreSources and RestoreAdditionalProjectSources.
  void AddPropertyFeeds(const std::string& value, bool remote_allowed, const char* warning) {
    for (std::string_view raw : SplitAt(value, ';')) {
      const std::string entry(TrimAsciiSpace(raw));
      if (entry.empty()) continue;
      Status added = Ok();
      if (!IsRemoteLocation(entry)) {
        added = AddLocal(entry);
      } else if (remote_allowed) {
        added = AddRemote(entry);
      }
      if (!added.ok()) WarnIgnored(warning, entry, added.error());
    }
  }

  std::vector<NugetPackagesSourcePtr> Take() { return std::move(sources_); }

 private:
  const NugetSourcesContext& context_;
  const std::string packages_folder_;
  std::vector<NugetPackagesSourcePtr> sources_;
};

// The text with every user information of `feed` holding a password shown masked; for
// messages that may quote a feed URL.
std::string MaskFeedCredentials(const std::string& text, const std::string& feed) {
  auto parts = net::SplitUrl(feed);
  if (!parts || !parts->HasUserinfo || parts->Userinfo.find(':') == std::string::npos) {
    return text;
  }
  const std::string& secret = parts->Userinfo;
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
    const NugetSourcesContext& context, const std::string& sln_filename,
    const std::string& project_dir, const msbuild::PropertyMap& properties,
    const std::string& nuget_packages_dir, const std::vector<std::string>& blessed_repo_urls,
    bool project_refs_only) {
  // The user's packages folder, also the cache where local and remote feeds are unpacked.
  std::string packages_folder = nuget_packages_dir;
  if (!packages_folder.empty()) {
    logging::Infof("Using provided nuget packages directory \"%s\"", packages_folder);
  } else if (!properties.Get("restorepackagespath").empty()) {
    packages_folder = properties.Get("restorepackagespath");
  } else if (!properties.Get("nuget_packages").empty()) {
    packages_folder = properties.Get("nuget_packages");
  } else {
    TW_TRY_WRAP(std::string home, context.Env.UserHome(),
                "GetNugetPackagesSources: error getting user home dir");
    packages_folder = CleanPath(home + "/.nuget/packages");
  }

  SourceListBuilder list(context, packages_folder);
  // 1.
  list.AddDirect(packages_folder, IdFolderCase::kLower);
  // 2.
  if (Result<std::string> bundled = context.Folders.NupkgsDir(); bundled.ok()) {
    if (Status added = list.AddLocal(*bundled); !added.ok()) {
      logging::Warnf("GetNugetPackagesSources: ignoring bundled feed %q: %s", *bundled,
                     added.error().Text());
    }
  }
  // 3.
  std::string fallback = properties.Get("nuget_fallback_packages");
  if (fallback.empty()) fallback = context.Folders.FallbackPackagesDir();
  for (std::string_view dir : SplitAt(fallback, ';'))
    list.AddDirect(std::string(dir), IdFolderCase::kLower);
  // 4.
  for (const std::string& dir : context.Folders.TargetingPacksDirs())
    list.AddDirect(dir, IdFolderCase::kAny);
  // 5.
  for (const std::string& dir : context.Folders.ReferenceAssembliesDirs()) {
    list.AddInstalledFrameworks(dir);
  }

  const bool remote_from_properties = !project_refs_only && blessed_repo_urls.empty();
  // 6.
  list.AddPropertyFeeds(properties.Get("restoresources"), remote_from_properties,
                        "GetNugetPackagesSources: ignoring RestoreSources feed %q: %s");

  // 7.
  NugetConfigInfo config;
  std::vector<std::string> config_files;
  if (const std::string only = properties.Get("restoreconfigfile"); !only.empty()) {
    config_files.push_back(only);
  } else {
    config_files = context.Folders.NugetConfigPaths(sln_filename.empty() ? project_dir
                                                                         : PathDir(sln_filename));
  }
  for (const std::string& file : config_files) {
    Status applied = config.AddConfigFile(file);
    if (applied.ok()) {
      logging::Debugf("GetNugetPackagesSources: applying config file %s", file);
    } else if (!IsNotFound(applied.error())) {
      logging::Warnf("GetNugetPackagesSources: ignoring private feeds: %s", applied.error().Text());
    }
  }

  // 8.
  const std::vector<std::string> local_feeds = config.LocalFeeds();
  for (const std::string& feed : local_feeds) {
    if (Status added = list.AddLocal(feed); !added.ok()) {
      WarnIgnored("GetNugetPackagesSources: ignoring local feed %q: %s", feed, added.error());
    }
  }

  // 9.
  if (!project_refs_only) {
    std::vector<std::string> remote_feeds = blessed_repo_urls;
    if (remote_feeds.empty()) {
      remote_feeds = config.RemoteFeeds();
      if (local_feeds.empty() && remote_feeds.empty()) remote_feeds.push_back(context.StandardFeed);
    }
    for (const std::string& feed : remote_feeds) {
      if (Status added = list.AddRemote(feed); !added.ok()) {
        WarnIgnored("GetNugetPackagesSources: ignoring remote feed %q: %s", feed, added.error());
      }
    }
  }

  // 10.
  list.AddPropertyFeeds(
      properties.Get("restoreadditionalprojectsources"), remote_from_properties,
      "GetNugetPackagesSources: ignoring RestoreAdditionalProjectSources feed %q: %s");

  return list.Take();
}

}  // namespace tw::nuget
