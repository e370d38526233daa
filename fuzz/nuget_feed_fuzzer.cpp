// Reads arbitrary bytes as the JSON documents of a NuGet v3 feed: the service index, a
// package's version listing (flat container or registration index) and the registration pages
// it links to, each answer the next piece of the input (pieces separated by a line holding
// "----"). The versions listed are then fetched, the archive answer being the next piece too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "net/downloader.h"
#include "nuget/remote_package_source.h"
#include "support/fake_environment.h"
#include "util/environment.h"
#include "util/format.h"

namespace {

// Answers every request with the next piece of the input, and a 404 once they are used up.
class PiecesDownloader : public tw::net::Downloader {
 public:
  explicit PiecesDownloader(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

  std::shared_ptr<tw::net::DownloaderConnectionInfo> ConnectionInfo() override { return info_; }
  tw::Result<std::string> DownloadData(const std::string& url, const std::string&,
                                       const std::optional<tw::net::DownloaderProxy>&) override {
    if (next_ >= pieces_.size()) return tw::Errorf("GET %s: 404", url);
    return pieces_[next_++];
  }
  tw::Status DownloadFile(const std::string& url, const std::string& target, const std::string&,
                          const std::optional<tw::net::DownloaderProxy>&) override {
    TW_TRY(std::string body, DownloadData(url, "", std::nullopt));
    FILE* f = std::fopen(target.c_str(), "wb");
    if (f == nullptr) return tw::Errorf("open %s", target);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
    return tw::Ok();
  }

 private:
  std::vector<std::string> pieces_;
  size_t next_ = 0;
  std::shared_ptr<tw::net::DownloaderConnectionInfo> info_ = tw::net::NewDownloaderConnectionInfo();
};

std::vector<std::string> Pieces(std::string_view input) {
  std::vector<std::string> pieces;
  constexpr std::string_view kSeparator = "\n----\n";
  while (true) {
    size_t at = input.find(kSeparator);
    pieces.emplace_back(input.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    input.remove_prefix(at + kSeparator.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tw::testing::FakeEnvironment* env = [] {
    auto* made = new tw::testing::FakeEnvironment;
    made->Home = tw::fuzz::InputDir();
    return made;
  }();
  const std::string cache = tw::fuzz::InputDir() + "/packages";
  std::error_code ec;
  std::filesystem::remove_all(cache, ec);
  std::filesystem::create_directories(cache, ec);

  auto downloader = std::make_shared<PiecesDownloader>(
      Pieces(std::string_view(reinterpret_cast<const char*>(data), size)));
  // The first byte picks a service index or a flat container URL.
  const char* feed = size > 0 && (data[0] & 1) != 0 ? "https://feed.example/v3/index.json"
                                                    : "https://feed.example/v3/flat/";
  auto source = tw::nuget::NewNugetPackagesSourceRemote(*env, cache, feed, downloader);
  if (!source.ok()) {
    (void)source.error().Text();
    return 0;
  }
  auto versions = (*source)->GetAvailableVersions("Fuzz.Package");
  if (!versions.ok()) {
    (void)versions.error().Text();
    return 0;
  }
  size_t fetched = 0;
  for (const auto& version : *versions) {
    if (++fetched > 2) break;
    auto dir = (*source)->GetDependencyDir("Fuzz.Package", version);
    if (!dir.ok()) (void)dir.error().Text();
  }
  std::filesystem::remove_all(cache, ec);
  return 0;
}
