// Repository access: gets a dependency's main file, a POM or an artifact's metadata onto the
// local disk. The local cache is looked at first, then each repository in turn: a file repository
// is read in place, an http or https repository is downloaded into the local cache. Mirrors,
// blessed repository URLs and proxies are applied once, when the downloader is made.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maven/java_model.h"
#include "maven/update_check.h"
#include "net/downloader.h"
#include "util/error.h"
#include "util/stat_cache.h"

namespace tw::maven {

// Where a file came from: "CACHED", "FILE" or "REMOTE". A file that could not be had is an
// error of the operation (counted as missing).
using MavenDownloadSource = std::string;
inline constexpr const char* kMavenDownloadCached = "CACHED";
inline constexpr const char* kMavenDownloadFile = "FILE";
inline constexpr const char* kMavenDownloadRemote = "REMOTE";

// What one operation hands back when it has the file: the local path and where it came from.
struct MavenDownload {
  std::string Path;
  MavenDownloadSource Source;
};

class RepositoryAccess {
 public:
  virtual ~RepositoryAccess() = default;
  // The POM of the coordinates.
  virtual Result<MavenDownload> DownloadArtifactDescriptor(const JavaCoordinates& coordinates) = 0;
  // The metadata file of the coordinates' group and artifact; nullptr stands for no coordinates.
  virtual Result<MavenDownload> DownloadArtifactMetadata(const JavaCoordinates* coordinates) = 0;
  // The dependency's main file; records ExpectedLocationInRep and ResolvedPath on it.
  virtual Result<MavenDownload> DownloadMavenDependency(JavaDependency& dependency) = 0;

  // The repositories the operations ask, in order, as prepared (mirrors and blessed URLs
  // applied); none when not known.
  virtual const std::vector<JavaRepository>* PreparedRepositories() const { return nullptr; }

  // Whether hints to fetch ahead are taken (callers skip working hints out when they are not).
  virtual bool CanPrefetch() const { return false; }
  // Whether hints could be taken at all (before the run's first download, a walk about to
  // fetch its first POMs hints its direct dependencies, so that slow or stalling repositories
  // are waited for together).
  virtual bool FetchesAhead() const { return false; }
  // PrefetchArtifactDescriptor for a walk's direct dependency, taken also before the run's
  // first download.
  virtual void PrefetchDirectDescriptor(const JavaCoordinates& /*coordinates*/) {}
  // Hints that the POM of the coordinates will be asked for soon: unless the local cache has
  // it, it is fetched ahead from the repositories in the order a download asks them, and the
  // POMs it names after it (its parent, the BOMs it imports). What the download later does is
  // unchanged: it only finds the answers waiting. A POM a download fetched itself has the POMs
  // it names hinted as well.
  virtual void PrefetchArtifactDescriptor(const JavaCoordinates& /*coordinates*/) {}
  // Hints that the dependency's main file will be asked for soon.
  virtual void PrefetchMavenDependency(const JavaDependency& /*dependency*/) {}
};

// One repository's failure inside a RepositoryAccessError.
struct RepositoryAccessFailure {
  std::string Repository;  // the repository's URL
  Error Err;
};

// The failures of every repository asked, in the order asked. Its text is
// "error downloading from repositories", followed, when there are entries, by ":" and one
// "\n - <url> => <error>" line per repository.
class RepositoryAccessError : public ErrorNode {
 public:
  explicit RepositoryAccessError(std::vector<RepositoryAccessFailure> errors);
  const std::vector<RepositoryAccessFailure>& errors() const { return errors_; }

 private:
  static std::string Compose(const std::vector<RepositoryAccessFailure>& errors);
  std::vector<RepositoryAccessFailure> errors_;
};

// The id the local repository records for files had from the repository (the mirror's where
// one stands in for it).
const std::string& OriginId(const JavaRepository& repository);
// The proxy of each repository (by Id) that has one.
std::map<std::string, net::DownloaderProxy> MatchProxies(
    const std::vector<JavaRepository>& repositories,
    const std::vector<MavenRepositoryProxy>& proxies);

class CachingRepositoryAccess : public RepositoryAccess {
 public:
  CachingRepositoryAccess(std::shared_ptr<net::Downloader> downloader,
                          std::optional<std::vector<JavaRepository>> repositories,
                          std::map<std::string, net::DownloaderProxy> proxies,
                          std::string local_cache, StatCache* stats,
                          const UpdateCheck* updates = nullptr);

  Result<MavenDownload> DownloadArtifactDescriptor(const JavaCoordinates& coordinates) override;
  Result<MavenDownload> DownloadArtifactMetadata(const JavaCoordinates* coordinates) override;
  Result<MavenDownload> DownloadMavenDependency(JavaDependency& dependency) override;
  const std::vector<JavaRepository>* PreparedRepositories() const override {
    return repositories_ ? &*repositories_ : nullptr;
  }
  bool CanPrefetch() const override;
  bool FetchesAhead() const override;
  void PrefetchArtifactDescriptor(const JavaCoordinates& coordinates) override;
  void PrefetchDirectDescriptor(const JavaCoordinates& coordinates) override;
  void PrefetchMavenDependency(const JavaDependency& dependency) override;

  // The prepared repositories (nullopt: no list at all) and proxies, as the operations use them.
  const std::optional<std::vector<JavaRepository>>& repositories() const { return repositories_; }
  const std::map<std::string, net::DownloaderProxy>& proxies() const { return proxies_; }

  // What hints need after this object is gone.
  struct PrefetchSource;

 private:
  struct LogTexts;
  // Asks the repositories in order for `relative_path`; the first that has it ends the walk
  // (nullopt: none had it).
  // `cache_target` gives the cache file a download from a repository goes to; `before_asking`
  // may answer for a repository without asking it (a cached copy). Errors are collected.
  std::optional<MavenDownload> AskRepositories(
      const std::string& relative_path, const std::string& subject, const LogTexts& texts,
      const std::function<Result<std::string>(const JavaRepository&)>& cache_target,
      const std::function<std::optional<MavenDownload>(const JavaRepository&)>& before_asking,
      std::vector<RepositoryAccessFailure>* errors);

  // Compares the downloaded file at `path` with the repository's checksum of `url` (.sha1, else
  // .md5) under `policy`: a mismatch fails under "fail" and is a WARN under "warn".
  Status VerifyChecksum(const std::string& path, const std::string& url,
                        const std::string& server_key,
                        const std::optional<net::DownloaderProxy>& proxy,
                        const std::string& policy);
  // Fetches `relative_path` ahead unless the cache has it.
  void PrefetchPath(const std::string& relative_path);
  // Hints `relative_path` to the repository at `index` (and, should it be slow, to the next).
  void HintFromRepository(size_t index, const std::string& relative_path);
  // What hints need, made at the first one.
  const std::shared_ptr<const PrefetchSource>& Prefetcher();

  std::shared_ptr<net::Downloader> downloader_;
  // What hints need after this object is gone (made at the first hint).
  std::shared_ptr<const PrefetchSource> prefetch_;
  std::optional<std::vector<JavaRepository>> repositories_;
  std::map<std::string, net::DownloaderProxy> proxies_;
  std::string local_cache_;
  StatCache* stats_;  // the run's, or none
  // The run's rules for what repositories did not have (.lastUpdated records), or none: then
  // nothing is remembered between runs.
  const UpdateCheck* updates_;
};

// Makes the repository access: (downloader, repositories or nullopt, mirrors, proxies, local
// cache directory, blessed repository URLs, the run's stat cache or none, the run's update rules
// or none).
std::shared_ptr<RepositoryAccess> NewRepositoryAccess(
    std::shared_ptr<net::Downloader> downloader,
    std::optional<std::vector<JavaRepository>> repositories,
    const std::vector<MavenRepositoryMirror>& mirrors,
    const std::vector<MavenRepositoryProxy>& proxies, const std::string& local_cache,
    const std::vector<std::string>& blessed_urls, StatCache* stats,
    const UpdateCheck* updates = nullptr);

}  // namespace tw::maven
