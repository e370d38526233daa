#include "maven/repository_access.h"

#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "maven/pom_xml.h"
#include "maven/repository_access_internal.h"
#include "maven/repository_url.h"
#include "net/admission.h"
#include "net/url_parts.h"
#include "util/file_error.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/stat_cache.h"
#include "util/strings.h"
#include "util/xml_decoder.h"

namespace tw::maven {
namespace {

// The root element a downloaded file must have to be cached: "project" for a POM, "metadata"
// for a repository metadata file; nullopt for other files (archives), which are not checked.
std::optional<std::string> ExpectedDocumentRoot(const std::string& relative_path) {
  auto ends_with = [&](std::string_view end) {
    return relative_path.size() >= end.size() &&
           relative_path.compare(relative_path.size() - end.size(), end.size(), end) == 0;
  };
  if (ends_with(".pom")) return std::string("project");
  const std::string base = PathBase(relative_path);
  if (base.rfind("maven-metadata", 0) == 0 && ends_with(".xml")) return std::string("metadata");
  return std::nullopt;
}

net::DocumentCheck DocumentCheckFor(const std::string& root_name) {
  net::DocumentCheck check;
  check.Accept = [root_name](const std::string& path) -> Status {
    TW_TRY(XmlDecoder decoder, NewXmlFileDecoder(path));
    TW_TRY(const XmlElement* root, decoder.Root());
    if (root->Local != root_name) {
      return Errorf("the document's root element is %q, not %q", root->Local, root_name);
    }
    return Ok();
  };
  return check;
}

// `relative` below `base`, cleaned. The result must stay inside `base`: a relative path that
// climbs out of it (or is absolute) is refused, so no repository data can place a file elsewhere.
Result<std::string> JoinInside(const std::string& base, const std::string& relative) {
  // Layout paths below a clean cache directory: nothing to clean.
  if (!relative.empty() && relative[0] != '/' && IsCleanPath(relative) && IsCleanPath(base)) {
    std::string joined;
    joined.reserve(base.size() + 1 + relative.size());
    joined.append(base);
    if (base != "/") joined += '/';
    return joined.append(relative);
  }
  std::string rel = CleanPath(relative);
  if (rel == ".." || rel.rfind("../", 0) == 0 || (!rel.empty() && rel[0] == '/')) {
    return Errorf("path %q leaves the directory %q", relative, base);
  }
  if (base.empty()) return rel;
  return CleanPath(base + "/" + rel);
}

// Text of the coordinates for messages; absent coordinates print as empty ones.
std::string CoordinatesText(const JavaCoordinates* coordinates) {
  if (coordinates == nullptr) return JavaCoordinates{}.String();
  return coordinates->String();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Errors

RepositoryAccessError::RepositoryAccessError(std::vector<RepositoryAccessFailure> errors)
    : ErrorNode(Compose(errors), nullptr), errors_(std::move(errors)) {}

std::string RepositoryAccessError::Compose(const std::vector<RepositoryAccessFailure>& errors) {
  std::string text = "error downloading from repositories";
  if (errors.empty()) return text;
  text += ":";
  for (const RepositoryAccessFailure& e : errors) {
    text += Sprintf("\n - %s => %s", net::RedactUrl(e.Repository), e.Err.Text());
  }
  return text;
}

Status FindLocally(StatCache* stats, const std::string& path) {
  if (path.empty()) return Error("FindLocally: artifact path is empty");
  Result<unsigned> mode = StatCache::Mode(stats, path);
  if (!mode.ok()) {
    if (IsNotFound(mode.error())) {
      return Errorf("FindLocally: Artifact \"%s\" does not exist", path);
    }
    return mode.error();
  }
  if (!S_ISREG(*mode)) {
    return Errorf("FindLocally: Artifact path is not a regular file: \"%s\"", path);
  }
  return Ok();
}

// ---------------------------------------------------------------------------------------------
// Mirrors

const std::string& OriginId(const JavaRepository& repository) {
  return repository.MirrorId.empty() ? repository.Id : repository.MirrorId;
}

namespace {

// Whether a URL points at this machine (localhost, 127.0.0.1 or a file URL).
bool IsLocalUrl(const std::string& url) {
  Result<ParsedUrl> parsed = ParseUrl(url);
  if (!parsed.ok()) {
    logging::Debugf("Mirror external url %s couldn't be parsed: %s", net::RedactUrl(url),
                    parsed.error().Text());
    return false;
  }
  return parsed->Host == "localhost" || parsed->Host == "127.0.0.1" || parsed->Scheme == "file";
}

// The mirror whose pattern list takes the repository, or nullptr.
const MavenRepositoryMirror* GetMirrorPatternMatch(
    const JavaRepository& repository, const std::vector<MavenRepositoryMirror>& mirrors) {
  const std::string id = TrimUnicodeSpace(repository.Id);
  if (id.empty()) return nullptr;
  for (const MavenRepositoryMirror& mirror : mirrors) {
    bool excluded = false;
    bool matched = false;
    std::string_view rest = mirror.MirrorOf;
    while (true) {
      size_t comma = rest.find(',');
      std::string part = TrimUnicodeSpace(rest.substr(0, comma));
      if (!part.empty()) {
        if (part[0] == '!' && part.substr(1) == id) {
          logging::Debugf("Mirror %s excludes repository %s, skipping.", mirror.Id, id);
          excluded = true;
          break;
        }
        if (part == id) return &mirror;
        if (part == "external:*") {
          if (!IsLocalUrl(repository.Url)) matched = true;
        } else if (part == "*") {
          matched = true;
        }
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (!excluded && matched) return &mirror;
  }
  return nullptr;
}

// The repository reached through the mirror: its URL, and the policies the mirror sets.
void TakeMirror(JavaRepository& repository, const MavenRepositoryMirror& mirror) {
  repository.Url = mirror.Url;
  repository.MirrorId = mirror.Id;
  for (auto [into, from] : {std::pair{&repository.Releases, &mirror.Releases},
                            std::pair{&repository.Snapshots, &mirror.Snapshots}}) {
    if (!from->UpdatePolicy.empty()) into->UpdatePolicy = from->UpdatePolicy;
    if (!from->ChecksumPolicy.empty()) into->ChecksumPolicy = from->ChecksumPolicy;
  }
}

}  // namespace

std::vector<JavaRepository> ApplyMirrors(const std::vector<JavaRepository>& repositories,
                                         const std::vector<MavenRepositoryMirror>& mirrors) {
  std::vector<JavaRepository> result = repositories;
  if (mirrors.empty() || repositories.empty()) return result;
  std::vector<bool> mirrored(result.size(), false);
  // First pass: a mirror naming a repository's id exactly. With several repositories of one id,
  // the last of them is the one found.
  for (const MavenRepositoryMirror& mirror : mirrors) {
    size_t found = result.size();
    for (size_t i = 0; i < result.size(); ++i) {
      if (result[i].Id == mirror.MirrorOf) found = i;
    }
    if (found == result.size() || mirrored[found]) continue;
    logging::Debugf("Repository %s, overridden by mirror %s", result[found].Id, mirror.Id);
    TakeMirror(result[found], mirror);
    mirrored[found] = true;
  }
  // Second pass: patterns.
  for (size_t i = 0; i < result.size(); ++i) {
    if (mirrored[i]) continue;
    const MavenRepositoryMirror* mirror = GetMirrorPatternMatch(result[i], mirrors);
    if (mirror == nullptr) continue;
    logging::Debugf("Repository %s, overridden by mirror %s", result[i].Id, mirror->Id);
    TakeMirror(result[i], *mirror);
    mirrored[i] = true;
  }
  return result;
}

namespace {

// The file repositories, then one "__blessedRepoUrl<i>" repository per blessed URL.
std::vector<JavaRepository> ApplyBlessedRepoUrls(const std::vector<JavaRepository>& repositories,
                                                 const std::vector<std::string>& blessed_urls) {
  std::vector<JavaRepository> result;
  for (const JavaRepository& repository : repositories) {
    if (repository.Url.rfind("file://", 0) == 0) result.push_back(repository);
  }
  for (size_t i = 0; i < blessed_urls.size(); ++i) {
    JavaRepository blessed;
    blessed.Id = Sprintf("__blessedRepoUrl%d", i);
    blessed.Name = blessed.Id;
    blessed.Url = blessed_urls[i];
    result.push_back(std::move(blessed));
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Proxies

std::string ProxyPatternToRegexp(const std::string& pattern) {
  std::string expression = "^";
  for (char c : TrimUnicodeSpace(pattern)) {
    if (c == '.') {
      expression += "\\.";
    } else if (c == '*') {
      expression += ".*";
    } else {
      expression += c;
    }
  }
  expression += "$";
  return expression;
}

namespace {

// The downloader's form of a settings proxy, or nullopt (after a warning) when its URL is bad.
std::optional<net::DownloaderProxy> ToDownloaderProxy(const MavenRepositoryProxy& proxy) {
  std::string text = Sprintf("%s://%s:%d", proxy.Protocol, proxy.Host, proxy.Port);
  Result<ParsedUrl> parsed = ParseUrlStrict(text);
  if (!parsed.ok()) {
    logging::Warnf("Invalid proxy with id \"%s\" won't be used. err: %s", proxy.Id,
                   parsed.error().Text());
    return std::nullopt;
  }
  logging::Infof("Using proxy %s with id %s", parsed->Text, proxy.Id);
  net::DownloaderProxy out;
  out.ProxyUrl = parsed->Text;
  out.Username = proxy.Username;
  out.Password = proxy.Password;
  out.HasCredentials = proxy.HasCredentials;
  return out;
}

}  // namespace

std::map<std::string, net::DownloaderProxy> MatchProxies(
    const std::vector<JavaRepository>& repositories,
    const std::vector<MavenRepositoryProxy>& proxies) {
  std::map<std::string, net::DownloaderProxy> result;
  if (proxies.empty() || repositories.empty()) return result;

  // Repository ids by host (without port), in the order of the repositories.
  std::map<std::string, std::vector<std::string>> ids_by_host;
  for (const JavaRepository& repository : repositories) {
    Result<ParsedUrl> parsed = ParseUrl(repository.Url);
    if (!parsed.ok()) continue;
    ids_by_host[parsed->Host].push_back(repository.Id);
  }

  std::map<std::string, const MavenRepositoryProxy*> proxy_by_host;
  for (const MavenRepositoryProxy& proxy : proxies) {
    if (!proxy.Active) {
      logging::Debugf("Proxy with id %s found, marked as inactive", proxy.Id);
      continue;
    }
    std::vector<std::unique_ptr<RE2>> patterns;
    for (const std::string& pattern : proxy.NonProxyHostsPatterns) {
      std::string expression = ProxyPatternToRegexp(pattern);
      RE2::Options options;
      options.set_log_errors(false);
      auto re = std::make_unique<RE2>(expression, options);
      if (!re->ok()) {
        logging::Debugf("Error parsing escaped nonProxyHosts pattern (%s)", expression);
        continue;
      }
      patterns.push_back(std::move(re));
    }
    for (const auto& [host, ids] : ids_by_host) {
      (void)ids;
      if (proxy_by_host.count(host) != 0) continue;
      bool bypass = false;
      for (const auto& re : patterns) {
        if (RE2::FullMatch(host, *re)) {
          bypass = true;
          break;
        }
      }
      if (!bypass) proxy_by_host[host] = &proxy;
    }
  }

  for (const auto& [host, proxy] : proxy_by_host) {
    for (const std::string& id : ids_by_host[host]) {
      std::optional<net::DownloaderProxy> converted = ToDownloaderProxy(*proxy);
      if (!converted.has_value()) continue;
      result[id] = *converted;
      logging::Debugf("Proxy with id %s will be used for repository with id %s", proxy->Id, id);
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Downloads

struct CachingRepositoryAccess::LogTexts {
  const char* ParseFailed;  // URL, id, subject, reason
  const char* UrlFailed;    // subject, error
  const char* Downloaded;   // subject, URL
  bool ParseFailedHasReason;
};

namespace {

// The version folder of a layout path ("g/a/1.0/a-1.0.jar": "1.0").
std::string VersionOfPath(const std::string& relative_path) {
  return PathBase(PathDir(relative_path));
}

// Whether a lookup of the file at `cache_path` in the repository is skipped: the repository
// said it did not have it, and its update policy does not ask again yet. Metadata files are
// always asked (their cached copies are kept per repository).
bool KnownAbsent(const UpdateCheck* updates, const JavaRepository& repository,
                 const std::string& relative_path, const std::string& cache_path) {
  if (updates == nullptr || updates->ForceUpdate ||
      ExpectedDocumentRoot(relative_path) == std::optional<std::string>("metadata")) {
    return false;
  }
  std::optional<int64_t> when =
      RecordedAbsence(UpdateRecordPath(cache_path), UpdateRecordKey(repository));
  if (!when.has_value()) return false;
  if (updates->RunStartMillis.has_value() && *when >= *updates->RunStartMillis) return false;
  return !UpdateDue(UpdatePolicyFor(repository, VersionOfPath(relative_path)), *when,
                    updates->Clock->Now());
}

// Whether a failed download's status says the file is not in the repository (as opposed to a
// failure of the transfer or of the server, which Maven asks again by default).
bool SaysNotFound(int status) {
  return status >= 400 && status < 500 && status != 401 && status != 403 && status != 407 &&
         status != 429;
}

}  // namespace

CachingRepositoryAccess::CachingRepositoryAccess(
    std::shared_ptr<net::Downloader> downloader,
    std::optional<std::vector<JavaRepository>> repositories,
    std::map<std::string, net::DownloaderProxy> proxies, std::string local_cache, StatCache* stats,
    const UpdateCheck* updates)
    : downloader_(std::move(downloader)),
      repositories_(std::move(repositories)),
      proxies_(std::move(proxies)),
      local_cache_(std::move(local_cache)),
      stats_(stats),
      updates_(updates != nullptr && updates->Clock != nullptr ? updates : nullptr) {}

namespace {

// The checksum policy that applies to a version: "fail", "warn" or "ignore" (anything else,
// and nothing, is Maven's default, warn).
std::string ChecksumPolicyFor(const JavaRepository& repository, const std::string& version) {
  const bool snapshot =
      version.size() >= 9 && version.compare(version.size() - 9, 9, "-SNAPSHOT") == 0;
  std::string policy = AsciiLower(TrimUnicodeSpace(snapshot ? repository.Snapshots.ChecksumPolicy
                                                            : repository.Releases.ChecksumPolicy));
  return policy == "fail" || policy == "ignore" ? policy : "warn";
}

}  // namespace

Status CachingRepositoryAccess::VerifyChecksum(const std::string& path, const std::string& url,
                                               const std::string& server_key,
                                               const std::optional<net::DownloaderProxy>& proxy,
                                               const std::string& policy) {
  const std::string shown = net::RedactUrl(url);
  for (const char* algorithm : {"sha1", "md5"}) {
    Result<std::string> published =
        downloader_->DownloadData(url + "." + algorithm, server_key, proxy);
    if (!published.ok()) continue;
    std::string_view text = TrimAsciiSpace(*published);
    std::string expected = AsciiLower(text.substr(0, text.find_first_of(" \t\r\n")));
    if (expected.empty()) continue;
    TW_TRY(std::string actual, net::FileDigestHex(path, algorithm));
    if (expected == actual) {
      logging::Debugf("Checksum (%s) of %s verified", algorithm, shown);
      return Ok();
    }
    if (policy == "fail") {
      return Errorf("checksum validation failed: the repository's %s is %s, the file's is %s",
                    algorithm, expected, actual);
    }
    logging::Warnf(
        "Checksum validation failed for \"%s\": the repository's %s is %s, the file's is %s", shown,
        algorithm, expected, actual);
    return Ok();
  }
  if (policy == "fail") return Error("checksum validation failed, no checksums available");
  logging::Debugf("No checksum available for %s", shown);
  return Ok();
}

std::optional<MavenDownload> CachingRepositoryAccess::AskRepositories(
    const std::string& relative_path, const std::string& subject, const LogTexts& texts,
    const std::function<Result<std::string>(const JavaRepository&)>& cache_target,
    const std::function<std::optional<MavenDownload>(const JavaRepository&)>& before_asking,
    std::vector<RepositoryAccessFailure>* errors) {
  for (JavaRepository& repository : *repositories_) {
    if (before_asking) {
      std::optional<MavenDownload> answer = before_asking(repository);
      if (answer.has_value()) return answer;
    }
    if (repository.Url.empty() || repository.Url.back() != '/') repository.Url += "/";
    const std::string shown_url = net::RedactUrl(repository.Url);

    Result<ParsedUrl> base = ParseUrl(repository.Url);
    if (!base.ok()) {
      if (texts.ParseFailedHasReason) {
        logging::Debugf(texts.ParseFailed, shown_url, repository.Id, subject, base.error().Text());
      } else {
        logging::Debugf(texts.ParseFailed, shown_url, repository.Id, subject);
      }
      errors->push_back({repository.Url, base.error()});
      continue;
    }
    Result<ParsedUrl> resolved = ResolveUrlReference(*base, relative_path);
    if (!resolved.ok()) {
      logging::Debugf(texts.UrlFailed, subject, resolved.error().Text());
      errors->push_back({repository.Url, resolved.error()});
      continue;
    }
    const std::string shown_resolved = net::RedactUrl(resolved->Text);

    if (resolved->Scheme == "file") {
      Result<std::string> path = FileUrlToLocalPath(*resolved);
      if (!path.ok()) {
        errors->push_back({repository.Url, path.error()});
        continue;
      }
      Status found = FindLocally(stats_, *path);
      if (!found.ok()) {
        errors->push_back({repository.Url, found.error()});
        continue;
      }
      logging::Debugf(texts.Downloaded, subject, shown_resolved);
      return MavenDownload{*path, kMavenDownloadFile};
    }
    if (resolved->Scheme == "http" || resolved->Scheme == "https") {
      Result<std::string> target = cache_target(repository);
      if (!target.ok()) {
        errors->push_back({repository.Url, target.error()});
        continue;
      }
      std::optional<net::DownloaderProxy> proxy;
      auto it = proxies_.find(repository.Id);
      if (it != proxies_.end()) proxy = it->second;
      // The repository's URL is the server key; a password in it is masked, because the key
      // appears in messages ("Maximum connection failures exceeded, skipping server ...").
      // A POM or metadata file enters the cache only as the XML document it should be: an HTML
      // page answered with 200 or a document cut short is a failed download from this
      // repository.
      // An archive (jar, aar, war, ...) enters it only as a readable zip archive, and any
      // other file only up to the size limit of binaries.
      // What the repository said it has not got is not asked again before its update policy
      // allows (a record of an earlier run).
      if (KnownAbsent(updates_, repository, relative_path, *target)) {
        logging::Debugf("Not asking %s for %s: not found there before, update policy %s", shown_url,
                        relative_path,
                        UpdatePolicyFor(repository, VersionOfPath(relative_path)).Text());
        errors->push_back(
            {repository.Url,
             Errorf("Failure to find %s in %s was cached in the local repository, resolution "
                    "will not be reattempted until the update interval of %s has elapsed or "
                    "updates are forced",
                    relative_path, shown_url, repository.Id)});
        continue;
      }
      std::optional<std::string> root = ExpectedDocumentRoot(relative_path);
      // A POM is fetched as a hint taken at once: should its server stall, the next
      // repository is asked meanwhile.
      if (root == std::optional<std::string>("project") && downloader_->FetchesAhead()) {
        HintFromRepository(static_cast<size_t>(&repository - repositories_->data()), relative_path);
      }
      net::DocumentCheck check =
          root ? DocumentCheckFor(*root) : net::BinaryCheckFor(relative_path);
      // The repository's checksum of the file is fetched alongside it and compared before the
      // file is placed, under the repository's checksum policy (Maven's: warn by default).
      const std::string policy = ChecksumPolicyFor(repository, VersionOfPath(relative_path));
      if (policy != "ignore") {
        if (downloader_->FetchesAhead()) {
          downloader_->Prefetch(resolved->Text + ".sha1", shown_url, proxy, nullptr,
                                net::PrefetchOrder::kFirst);
        }
        check.Accept = [kind = std::move(check.Accept), this, url = resolved->Text, shown_url,
                        proxy, policy](const std::string& path) -> Status {
          if (kind) TW_RETURN_IF_ERROR(kind(path));
          return VerifyChecksum(path, url, shown_url, proxy, policy);
        };
      }
      Status status =
          downloader_->DownloadDocument(resolved->Text, *target, shown_url, proxy, check);
      if (!status.ok()) {
        if (updates_ != nullptr && root != std::optional<std::string>("metadata") &&
            SaysNotFound(net::HttpStatusOf(status.error()))) {
          Status recorded = RecordAbsence(UpdateRecordPath(*target), UpdateRecordKey(repository),
                                          updates_->NowMillis());
          if (!recorded.ok()) {
            logging::Debugf("Could not record that %s has not got %s: %s", shown_url, relative_path,
                            recorded.error().Text());
          }
        }
        errors->push_back({repository.Url, status.error()});
        continue;
      }
      // Found: the record of earlier misses has served its purpose, as Maven drops it; where
      // the file came from is recorded beside it (not for metadata, kept per repository).
      if (updates_ != nullptr) {
        ::unlink(UpdateRecordPath(*target).c_str());
        if (root != std::optional<std::string>("metadata")) {
          Status recorded = RecordOrigin(*target, OriginId(repository), updates_->Clock->Now());
          if (!recorded.ok()) {
            logging::Debugf("Could not record that %s came from %s: %s", *target, shown_url,
                            recorded.error().Text());
          }
        }
      }
      logging::Debugf(texts.Downloaded, subject, shown_resolved);
      return MavenDownload{*target, kMavenDownloadRemote};
    }
    logging::Debugf("URL Scheme \"%s\" not supported. Repository \"%s\".", resolved->Scheme,
                    shown_url);
    errors->push_back(
        {repository.Url, Errorf("URL Scheme \"%s\" not supported", resolved->Scheme)});
  }
  return std::nullopt;
}

Result<MavenDownload> CachingRepositoryAccess::DownloadMavenDependency(JavaDependency& dependency) {
  // The coordinates text is only made for a message.
  auto coordinates = [&dependency] { return CoordinatesText(dependency.Coordinates.get()); };

  if (!dependency.ResolvedPath.empty()) {
    if (FindLocally(stats_, dependency.ResolvedPath).ok()) {
      logging::Debugf("Found dependency \"%s\" locally: \"%s\".", coordinates(),
                      dependency.ResolvedPath);
      return MavenDownload{dependency.ResolvedPath, kMavenDownloadCached};
    }
  }
  dependency.ResolvedPath.clear();

  if (!dependency.SystemDependencyPath.empty() &&
      FindLocally(stats_, dependency.SystemDependencyPath).ok()) {
    dependency.ResolvedPath = dependency.SystemDependencyPath;
    logging::Debugf("Found system dependency \"%s\" locally: \"%s\".", coordinates(),
                    dependency.ResolvedPath);
    return MavenDownload{dependency.ResolvedPath, kMavenDownloadFile};
  }

  if (dependency.ExpectedLocationInRep.empty()) {
    Result<std::string> location = TransformDependencyToPrimaryArtifactPath(dependency);
    if (!location.ok()) {
      logging::Debugf("Unable to determine the expected location for dependency \"%s\". err: %s",
                      coordinates(), location.error().Text());
      return WrapErrorf(location.error(),
                        "DownloadMavenDependency: No expected location in repository for "
                        "dependency \"%s\": %w",
                        coordinates(), location.error());
    }
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Determined expected location \"%s\" for dependency \"%s\"", *location,
                      coordinates());
    }
    dependency.ExpectedLocationInRep = *location;
  }

  Result<std::string> cache_path = JoinInside(local_cache_, dependency.ExpectedLocationInRep);
  if (!cache_path.ok()) {
    return WrapErrorf(cache_path.error(),
                      "DownloadMavenDependency: No expected location in repository for "
                      "dependency \"%s\": %w",
                      coordinates(), cache_path.error());
  }
  if (FindLocally(stats_, *cache_path).ok()) {
    dependency.ResolvedPath = *cache_path;
    if (logging::IsDebugEnabled()) {
      logging::Debugf("Found dependency \"%s\" in cache: \"%s\".", coordinates(), *cache_path);
    }
    return MavenDownload{*cache_path, kMavenDownloadCached};
  }

  if (!repositories_.has_value()) {
    logging::Debugf("Dependency \"%s\" couldn't be downloaded, no repositories registered.",
                    coordinates());
    return Errorf("DownloadMavenDependency: Failed to download dependency %s", coordinates());
  }

  static const LogTexts kTexts = {
      "Failed to parse repository URL \"%s\" with id \"%s\" for dependency \"%s\". Reason: %s",
      "Dependency url for \"%s\" couldn't be created. %s",
      "Dependency \"%s\" downloaded from \"%s\".", true};
  std::vector<RepositoryAccessFailure> errors;
  const std::string target = *cache_path;
  std::optional<MavenDownload> hit = AskRepositories(
      dependency.ExpectedLocationInRep, coordinates(), kTexts,
      [&](const JavaRepository&) -> Result<std::string> { return target; }, nullptr, &errors);
  if (hit.has_value()) {
    dependency.ResolvedPath = hit->Path;
    return *std::move(hit);
  }
  Error all(std::make_shared<RepositoryAccessError>(std::move(errors)));
  return WrapErrorf(all, "DownloadMavenDependency: Failed to download dependency: %w", all);
}

namespace {
void PrefetchNamedPoms(const std::shared_ptr<const CachingRepositoryAccess::PrefetchSource>& source,
                       std::string_view pom);
}  // namespace

Result<MavenDownload> CachingRepositoryAccess::DownloadArtifactDescriptor(
    const JavaCoordinates& coordinates) {
  if (logging::IsDebugEnabled()) {
    logging::Debugf("Retrieving artifact descriptor for \"%s\"", coordinates.String());
  }
  // Most POMs are in the local cache already: that answer is had without a dependency record.
  Result<std::string> location = TransformCoordinatesToPomPath(coordinates);
  if (location.ok()) {
    Result<std::string> cache_path = JoinInside(local_cache_, *location);
    if (cache_path.ok() && FindLocally(stats_, *cache_path).ok()) {
      if (logging::IsDebugEnabled()) {
        JavaCoordinates pom = coordinates;
        pom.Type = "pom";
        logging::Debugf("Determined expected location \"%s\" for dependency \"%s\"", *location,
                        pom.String());
        logging::Debugf("Found dependency \"%s\" in cache: \"%s\".", pom.String(), *cache_path);
      }
      return MavenDownload{*cache_path, kMavenDownloadCached};
    }
  }
  JavaDependency pom;
  pom.Coordinates = std::make_shared<JavaCoordinates>();
  pom.Coordinates->GroupId = coordinates.GroupId;
  pom.Coordinates->ArtifactId = coordinates.ArtifactId;
  pom.Coordinates->Version = coordinates.Version;
  pom.Coordinates->Type = "pom";
  pom.Type = "EXTERNAL";
  Result<MavenDownload> got = DownloadMavenDependency(pom);
  // A POM the walk fetched itself: the POMs it names are hinted now, before the builder reads
  // it and asks for them one by one.
  if (got.ok() && got->Source == kMavenDownloadRemote && CanPrefetch()) {
    if (Result<std::string> text = ReadWholeFile(got->Path); text.ok()) {
      PrefetchNamedPoms(Prefetcher(), *text);
    }
  }
  return got;
}

Result<MavenDownload> CachingRepositoryAccess::DownloadArtifactMetadata(
    const JavaCoordinates* coordinates) {
  if (coordinates == nullptr) {
    return Error("DownloadArtifactMetadata: Failed to download metadata.");
  }
  const std::string text = coordinates->String();

  Result<std::string> local_relative =
      TransformDependencyToLocalMetadataPath(*coordinates, "local");
  // A path the coordinates cannot make fails the lookup with the reason.
  auto unusable = [](const Error& cause) {
    return Error::Wrap(cause, "DownloadArtifactMetadata: Failed to download metadata.");
  };
  if (!local_relative.ok()) return unusable(local_relative.error());
  Result<std::string> local_path = JoinInside(local_cache_, *local_relative);
  if (!local_path.ok()) return unusable(local_path.error());
  if (FindLocally(stats_, *local_path).ok()) {
    logging::Debugf("Found artifact metadata for \"%s\" in cache: \"%s\".", text, *local_path);
    return MavenDownload{*local_path, kMavenDownloadCached};
  }

  if (!repositories_.has_value()) {
    logging::Debugf("Artifact metadata \"%s\" couldn't be downloaded, no repositories registered.",
                    text);
    return Errorf("DownloadArtifactMetadata: Failed to download metadata %s", text);
  }

  Result<std::string> remote_path = TransformDependencyToRemoteMetadataPath(*coordinates);
  if (!remote_path.ok()) return unusable(remote_path.error());

  // The cache file of one repository: maven-metadata-<id>.xml.
  auto repository_cache_file = [&](const JavaRepository& repository) -> Result<std::string> {
    TW_TRY(std::string relative,
           TransformDependencyToLocalMetadataPath(*coordinates, repository.Id));
    return JoinInside(local_cache_, relative);
  };

  static const LogTexts kTexts = {
      "Failed to parse repository URL \"%s\" with id \"%s\" for artifact metadata \"%s\"",
      "Artifact metadata url for \"%s\" couldn't be created. %s",
      "Artifact metadata \"%s\" downloaded from \"%s\".", false};
  std::vector<RepositoryAccessFailure> errors;
  std::optional<MavenDownload> hit = AskRepositories(
      *remote_path, text, kTexts, repository_cache_file,
      [&](const JavaRepository& repository) -> std::optional<MavenDownload> {
        Result<std::string> cached = repository_cache_file(repository);
        if (!cached.ok() || !FindLocally(stats_, *cached).ok()) return std::nullopt;
        logging::Debugf("Found artifact metadata for \"%s\" in cache: \"%s\".", text, *cached);
        return MavenDownload{*cached, kMavenDownloadCached};
      },
      &errors);
  if (hit.has_value()) return *std::move(hit);
  Error all(std::make_shared<RepositoryAccessError>(std::move(errors)));
  return WrapErrorf(all, "DownloadArtifactMetadata: Failed to download metadata: %w", all);
}

// ---------------------------------------------------------------------------------------------
// Fetching ahead

// The repositories as a download asks them, kept for hints whose answers arrive later.
struct CachingRepositoryAccess::PrefetchSource {
  std::shared_ptr<net::Downloader> Downloader;
  std::vector<JavaRepository> Repositories;  // URLs ending in "/"
  std::map<std::string, net::DownloaderProxy> Proxies;
  std::string LocalCache;
  StatCache* Stats = nullptr;            // the run's
  const UpdateCheck* Updates = nullptr;  // the run's, or none
};

namespace {

using PrefetchSourcePtr = std::shared_ptr<const CachingRepositoryAccess::PrefetchSource>;

void PrefetchFrom(const PrefetchSourcePtr& source, size_t first, const std::string& relative_path);

// The text of the first <name> element in `xml`, trimmed; empty when there is none.
std::string_view ElementText(std::string_view xml, std::string_view name) {
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  size_t start = xml.find(open);
  if (start == std::string_view::npos) return {};
  start += open.size();
  size_t end = xml.find(close, start);
  if (end == std::string_view::npos) return {};
  return TrimAsciiSpace(xml.substr(start, end - start));
}

// Hints the POM of the coordinates unless they are not settled (a property, a range) or the
// local cache has it.
void PrefetchPom(const PrefetchSourcePtr& source, JavaCoordinates coordinates) {
  coordinates.Type = "pom";
  for (const std::string* part :
       {&coordinates.GroupId, &coordinates.ArtifactId, &coordinates.Version}) {
    if (part->empty() || part->find_first_of("$<>[](),") != std::string::npos) return;
  }
  Result<std::string> location = TransformCoordinatesToPomPath(coordinates);
  if (!location.ok()) return;
  Result<std::string> cached = JoinInside(source->LocalCache, *location);
  if (!cached.ok() || FindLocally(source->Stats, *cached).ok()) return;
  PrefetchFrom(source, 0, *location);
}

// The text with its ${name} references to the POM's own properties replaced; one naming
// anything else is left as written (and leaves the coordinates unsettled).
std::string WithOwnProperties(std::string_view text, std::string_view properties) {
  std::string out(text);
  for (size_t at = out.find("${"); at != std::string::npos; at = out.find("${", at)) {
    size_t close = out.find('}', at + 2);
    if (close == std::string::npos) break;
    std::string_view value = ElementText(properties, out.substr(at + 2, close - at - 2));
    if (value.empty() || value.find('$') != std::string_view::npos) {
      at = close;
      continue;
    }
    out.replace(at, close + 1 - at, value);
  }
  return out;
}

// The POMs a POM's text names, hinted as soon as the text is known (a POM fetched ahead, or
// one the walk fetched itself): its parent, and the BOMs its dependency management imports
// whose coordinates the text settles (literal, or from the POM's own properties). A quick look
// at the text is enough for a guess; the project builder reads the POM properly later, and a
// wrong guess costs a request, nothing else.
void PrefetchNamedPoms(const PrefetchSourcePtr& source, std::string_view pom) {
  if (size_t start = pom.find("<parent>"); start != std::string_view::npos) {
    size_t end = pom.find("</parent>", start);
    if (end != std::string_view::npos) {
      std::string_view parent = pom.substr(start, end - start);
      JavaCoordinates coordinates;
      coordinates.GroupId = ElementText(parent, "groupId");
      coordinates.ArtifactId = ElementText(parent, "artifactId");
      coordinates.Version = ElementText(parent, "version");
      PrefetchPom(source, std::move(coordinates));
    }
  }
  size_t managed = pom.find("<dependencyManagement>");
  if (managed == std::string_view::npos) return;
  size_t managed_end = pom.find("</dependencyManagement>", managed);
  if (managed_end == std::string_view::npos) return;
  std::string_view properties;
  if (size_t start = pom.find("<properties>"); start != std::string_view::npos) {
    size_t end = pom.find("</properties>", start);
    if (end != std::string_view::npos) properties = pom.substr(start, end - start);
  }
  std::string_view list = pom.substr(managed, managed_end - managed);
  for (size_t at = list.find("<dependency>"); at != std::string_view::npos;
       at = list.find("<dependency>", at + 1)) {
    size_t end = list.find("</dependency>", at);
    if (end == std::string_view::npos) return;
    std::string_view entry = list.substr(at, end - at);
    if (ElementText(entry, "scope") != "import" || ElementText(entry, "type") != "pom") continue;
    JavaCoordinates coordinates;
    coordinates.GroupId = WithOwnProperties(ElementText(entry, "groupId"), properties);
    coordinates.ArtifactId = WithOwnProperties(ElementText(entry, "artifactId"), properties);
    coordinates.Version = WithOwnProperties(ElementText(entry, "version"), properties);
    PrefetchPom(source, std::move(coordinates));
  }
}

// Hints the file to the first repository from `first` on that a download would ask and that
// could have it; when that one does not answer with the file, the next is hinted.
// The checksums a download of a file compares (its .sha1, else its .md5) are asked for as soon
// as the file is found, beside the walk, instead of one after the other when the download takes
// the file.
void PrefetchChecksums(const PrefetchSourcePtr& source, const std::string& url,
                       const std::string& server_key,
                       const std::optional<net::DownloaderProxy>& proxy) {
  source->Downloader->Prefetch(
      url + ".sha1", server_key, proxy,
      [source, url, server_key, proxy](bool found, std::string_view) {
        if (!found) {
          source->Downloader->Prefetch(url + ".md5", server_key, proxy, nullptr,
                                       net::PrefetchOrder::kFirst);
        }
      },
      net::PrefetchOrder::kFirst);
}

void PrefetchFrom(const PrefetchSourcePtr& source, size_t first, const std::string& relative_path) {
  for (size_t i = first; i < source->Repositories.size(); ++i) {
    const JavaRepository& repository = source->Repositories[i];
    Result<ParsedUrl> base = ParseUrl(repository.Url);
    if (!base.ok()) continue;
    Result<ParsedUrl> resolved = ResolveUrlReference(*base, relative_path);
    if (!resolved.ok()) continue;
    if (resolved->Scheme == "file") {
      Result<std::string> path = FileUrlToLocalPath(*resolved);
      if (path.ok() && FindLocally(source->Stats, *path).ok()) return;
      continue;
    }
    if (resolved->Scheme != "http" && resolved->Scheme != "https") continue;
    // Known not to be there: a download would not ask either.
    if (source->Updates != nullptr) {
      Result<std::string> cached = JoinInside(source->LocalCache, relative_path);
      if (cached.ok() && KnownAbsent(source->Updates, repository, relative_path, *cached)) {
        continue;
      }
    }
    std::optional<net::DownloaderProxy> proxy;
    if (auto it = source->Proxies.find(repository.Id); it != source->Proxies.end()) {
      proxy = it->second;
    }
    const std::optional<std::string> document = ExpectedDocumentRoot(relative_path);
    const bool pom = document == std::optional<std::string>("project");
    const bool checked = ChecksumPolicyFor(repository, VersionOfPath(relative_path)) != "ignore";
    // POMs and metadata first: the walk waits for them; the dependencies' files after.
    net::PrefetchStart started = source->Downloader->Prefetch(
        resolved->Text, net::RedactUrl(repository.Url), proxy,
        [source, i, relative_path, pom, checked, url = resolved->Text,
         server_key = net::RedactUrl(repository.Url), proxy](bool found, std::string_view body) {
          if (!found) {
            PrefetchFrom(source, i + 1, relative_path);
            return;
          }
          if (checked) PrefetchChecksums(source, url, server_key, proxy);
          if (pom) PrefetchNamedPoms(source, body);
        },
        document ? net::PrefetchOrder::kFirst : net::PrefetchOrder::kLater,
        // A document slow to come (its server may be stalling) is asked of the next
        // repository at the same time, so that stalling servers run into their time limits
        // together rather than one after another; its answer waits for a download that needs
        // it, as any other.
        document ? net::ParallelFetcher::Slow(
                       [source, i, relative_path] { PrefetchFrom(source, i + 1, relative_path); })
                 : nullptr);
    // A server skipped for its failures is not asked by a download either, and one that said
    // it has not got the file is not asked again: the download goes on to the next repository.
    if (started != net::PrefetchStart::kSkipped && started != net::PrefetchStart::kNotHere) {
      return;
    }
  }
}

}  // namespace

void CachingRepositoryAccess::HintFromRepository(size_t index, const std::string& relative_path) {
  PrefetchFrom(Prefetcher(), index, relative_path);
}

bool CachingRepositoryAccess::CanPrefetch() const {
  return repositories_.has_value() && downloader_->CanPrefetch();
}

void CachingRepositoryAccess::PrefetchPath(const std::string& relative_path) {
  Result<std::string> cached = JoinInside(local_cache_, relative_path);
  if (!cached.ok() || FindLocally(stats_, *cached).ok()) return;
  PrefetchFrom(Prefetcher(), 0, relative_path);
}

const std::shared_ptr<const CachingRepositoryAccess::PrefetchSource>&
CachingRepositoryAccess::Prefetcher() {
  if (!prefetch_) {
    auto source = std::make_shared<PrefetchSource>();
    source->Downloader = downloader_;
    source->Repositories = *repositories_;
    for (JavaRepository& repository : source->Repositories) {
      if (repository.Url.empty() || repository.Url.back() != '/') repository.Url += "/";
    }
    source->Proxies = proxies_;
    source->LocalCache = local_cache_;
    source->Stats = stats_;
    source->Updates = updates_;
    prefetch_ = std::move(source);
  }
  return prefetch_;
}

void CachingRepositoryAccess::PrefetchArtifactDescriptor(const JavaCoordinates& coordinates) {
  if (!CanPrefetch()) return;
  Result<std::string> location = TransformCoordinatesToPomPath(coordinates);
  if (location.ok()) PrefetchPath(*location);
}

bool CachingRepositoryAccess::FetchesAhead() const {
  return repositories_.has_value() && downloader_->FetchesAhead();
}

void CachingRepositoryAccess::PrefetchDirectDescriptor(const JavaCoordinates& coordinates) {
  if (!FetchesAhead()) return;
  Result<std::string> location = TransformCoordinatesToPomPath(coordinates);
  if (location.ok()) PrefetchPath(*location);
}

void CachingRepositoryAccess::PrefetchMavenDependency(const JavaDependency& dependency) {
  if (!CanPrefetch()) return;
  if (!dependency.ResolvedPath.empty() && FindLocally(stats_, dependency.ResolvedPath).ok()) return;
  if (!dependency.SystemDependencyPath.empty() &&
      FindLocally(stats_, dependency.SystemDependencyPath).ok()) {
    return;
  }
  if (!dependency.ExpectedLocationInRep.empty()) {
    PrefetchPath(dependency.ExpectedLocationInRep);
    return;
  }
  Result<std::string> location = TransformDependencyToPrimaryArtifactPath(dependency);
  if (location.ok()) PrefetchPath(*location);
}

// ---------------------------------------------------------------------------------------------
// Construction

std::shared_ptr<RepositoryAccess> NewRepositoryAccess(
    std::shared_ptr<net::Downloader> downloader,
    std::optional<std::vector<JavaRepository>> repositories,
    const std::vector<MavenRepositoryMirror>& mirrors,
    const std::vector<MavenRepositoryProxy>& proxies, const std::string& local_cache,
    const std::vector<std::string>& blessed_urls, StatCache* stats, const UpdateCheck* updates) {
  if (repositories.has_value()) repositories = ApplyMirrors(*repositories, mirrors);
  std::map<std::string, net::DownloaderProxy> proxy_table;
  if (!blessed_urls.empty()) {
    repositories =
        ApplyBlessedRepoUrls(repositories.value_or(std::vector<JavaRepository>{}), blessed_urls);
  } else if (repositories.has_value()) {
    proxy_table = MatchProxies(*repositories, proxies);
  }
  return std::make_shared<CachingRepositoryAccess>(std::move(downloader), std::move(repositories),
                                                   std::move(proxy_table), local_cache, stats,
                                                   updates);
}

}  // namespace tw::maven
