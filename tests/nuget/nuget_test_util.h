// Shared pieces of the NuGet tests: version texts, directory listings and the downloader the
// remote sources are given.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/downloader.h"
#include "nuget/versions.h"
#include "support/environment.h"

namespace tw::nuget::testing {

inline std::vector<std::string> VersionTexts(const std::vector<PkgVersionPtr>& versions) {
  std::vector<std::string> out;
  for (const auto& v : versions) out.push_back(v ? v->SourceStr : "<nil>");
  return out;
}

inline PkgVersionPtr V(const std::string& text) {
  auto v = NewVersion(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : nullptr;
}

// Every path below `dir`, relative to it, sorted ("lib/net45/a.dll"; folders end in "/").
inline std::vector<std::string> Tree(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = std::filesystem::relative(it->path(), dir).string();
    if (it->is_directory()) rel += "/";
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline unsigned Mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The run's downloader as the front end makes it: shared failure record, the program's failure
// count per server; its clients come from `http` (libcurl's over the process environment unless
// given, e.g. clients with a shorter time limit).
inline std::shared_ptr<net::Downloader> MakeDownloader(
    std::shared_ptr<net::DownloaderConnectionInfo> info = net::NewDownloaderConnectionInfo(),
    net::HttpClientFactory& http = tw::testing::CurlHttp()) {
  return std::make_shared<net::CurlDownloader>(http, std::move(info), net::kMaxConnectionFailures);
}

}  // namespace tw::nuget::testing
