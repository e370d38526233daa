#include "net/downloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "net/url_parts.h"
#include "util/format.h"
#include "util/logging.h"

namespace tw::net {
namespace {

HttpClientConf GetHttpClientConf(const std::optional<DownloaderProxy>& proxy);

constexpr int kHttpOk = 200;

// The answer to one GET as the download operations see it: err is the failure of the request
// (carrying the HTTP status when an answer other than 200 came). For a 200 answer the body has
// gone to the caller's sink and body_err tells whether all of it arrived.
struct FetchResult {
  Status Err;
  Status BodyErr;
};

// The error of a download that had an answer with this HTTP status.
Error WithHttpStatus(const Error& error, int status_code) {
  return Error(std::make_shared<HttpStatusError>(error, status_code));
}

// A client error says the file is not there (or the request named something that cannot be
// there): the server itself is fine. Refused credentials (401, 403, 407) and rate limiting (429)
// do say the server cannot serve us, as do server errors and every other answer.
bool CountsAsServerFailure(int status) {
  if (status == kHttpOk) return false;
  if (status >= 400 && status < 500) {
    return status == 401 || status == 403 || status == 407 || status == 429;
  }
  return true;
}

// What makes two GETs the same request: the URL and the proxy it goes through.
std::string RequestKey(const std::string& url, const std::optional<DownloaderProxy>& proxy) {
  if (!proxy) return url;
  std::string key = url + "\n" + proxy->ProxyUrl;
  if (proxy->HasCredentials) key += "\n" + proxy->Username + "\n" + proxy->Password;
  return key;
}

std::string ServerKeyOf(const std::string& url, const std::string& server_key) {
  if (!server_key.empty()) return server_key;
  auto parts = SplitUrl(url);
  return parts ? parts->Hostport : std::string();
}

bool SkippedIn(const DownloaderConnectionInfo& info, const std::string& key, int max_failures) {
  auto known = info.ConnectionFailures.find(key);
  int64_t count =
      known == info.ConnectionFailures.end() ? 0 : static_cast<int64_t>(known->second.size());
  return count >= max_failures;
}

// The error of an answer other than 200, with its status.
Error NonSuccess(int status) {
  return WithHttpStatus(Errorf("Download: Non-Success http code (%d) received", status), status);
}

// Sends the GET unless the server has failed too often, and does the failure accounting.
FetchResult SendGet(CurlDownloader& d, const std::string& url, const std::string& server_key,
                    const std::optional<DownloaderProxy>& proxy, const HttpBodySink& sink) {
  const std::string key = ServerKeyOf(url, server_key);
  auto& failures = d.SharedConnectionInfo->ConnectionFailures;
  if (SkippedIn(*d.SharedConnectionInfo, key, d.MaxConnectionFailures)) {
    std::string message =
        Sprintf("Maximum connection failures exceeded, skipping server \"%s\"", key);
    logging::Debug(message);
    return {Error(message), Ok()};
  }

  const std::string shown = RedactUrl(url);
  const std::string request = RequestKey(url, proxy);
  // The server said before that the file is not there: the same answer, without asking again.
  if (auto known = d.SharedConnectionInfo->NotHere.find(request);
      known != d.SharedConnectionInfo->NotHere.end()) {
    const int status = known->second;
    logging::Debugf("Not asking again for %s: answered %d earlier in this run", shown, status);
    logging::Debugf("Download failed: %s. Code (%d)", shown, status);
    return {NonSuccess(status), Ok()};
  }

  HttpClientConf conf = GetHttpClientConf(proxy);
  conf.Connections = d.Connections;
  logging::Debugf("Http GET: %s", shown);
  Result<HttpAnswer> answer = HttpAnswer{};
  if (ParallelFetcher* fetcher = d.Http.Fetcher()) {
    answer = fetcher->Get(url, conf, sink);
  } else {
    answer = d.Http.NewClient(conf)->Get(url, sink);
  }
  if (!answer.ok()) {
    logging::Debugf("Failed to download file %s with error: %s", shown, answer.error());
    failures[key].push_back(answer.error().Text());
    return {Error::Wrap(answer.error(), Sprintf("Download: Couldn't download file \"%s\"", shown)),
            Ok()};
  }
  int status = answer->StatusCode;
  if (CountsAsServerFailure(status)) {
    failures[key].push_back(Sprintf("Http code \"%d\" received", status));
  } else if (status != kHttpOk) {
    d.SharedConnectionInfo->NotHere.emplace(request, status);
  }
  // A body that stalled into the time limit: the server is failing us, as when no answer came.
  if (status == kHttpOk && answer->TimedOut) {
    failures[key].push_back(answer->BodyError.ok() ? std::string("time limit exceeded")
                                                   : answer->BodyError.error().Text());
  }
  if (status == kHttpOk) return {Ok(), answer->BodyError};
  logging::Debugf("Download failed: %s. Code (%d)", shown, status);
  return {NonSuccess(status), Ok()};
}

Error SystemError(const std::string& op, const std::string& path, int err) {
  return Errorf("%s %s: %s", op, path, std::strerror(err));
}

// Creates the directory and its missing parents, owner-only; the directories it made are added
// to `made` (when given), the outermost first.
Status MakeDirs(const std::string& dir, std::vector<std::string>* made = nullptr) {
  if (dir.empty()) return Ok();
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return SystemError("mkdir", dir, ENOTDIR);
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    size_t parent_end = slash;
    while (parent_end > 0 && dir[parent_end - 1] == '/') --parent_end;
    if (parent_end > 0) TW_RETURN_IF_ERROR(MakeDirs(dir.substr(0, parent_end), made));
  }
  if (::mkdir(dir.c_str(), 0700) != 0) {
    int err = errno;
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return SystemError("mkdir", dir, err);
  }
  if (made != nullptr) made->push_back(dir);
  return Ok();
}

// The directories a download made for its target, removed again (innermost first, each only
// while empty) unless the download placed its file: a failed download leaves no empty
// group/artifact/version folders behind.
class MadeDirs {
 public:
  MadeDirs() = default;
  MadeDirs(const MadeDirs&) = delete;
  MadeDirs& operator=(const MadeDirs&) = delete;
  ~MadeDirs() {
    for (auto dir = Dirs.rbegin(); dir != Dirs.rend(); ++dir) {
      if (::rmdir(dir->c_str()) != 0) break;
    }
  }
  void Keep() { Dirs.clear(); }

  std::vector<std::string> Dirs;
};

// The temporary file of one download. Unless released, it is closed and deleted when it goes
// away, so that no partial file is ever left behind.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  Status Create(const std::string& dir, const std::string& base) {
    static std::mt19937_64 random{std::random_device{}()};
    std::string prefix = dir.empty() ? "" : (dir == "/" ? "/" : dir + "/");
    int err = 0;
    std::string path;
    for (int attempt = 0; attempt < 10000; ++attempt) {
      path = prefix + base + kDownloadTempMarker + std::to_string(random() % 10000000000ULL);
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        fd_ = fd;
        path_ = path;
        return Ok();
      }
      err = errno;
      if (err != EEXIST) break;
    }
    return SystemError("open", path, err);
  }

  Status Write(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return SystemError("write", path_, errno);
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return Ok();
  }

  Status Close() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return SystemError("close", path_, errno);
    return Ok();
  }

  // Renames the closed file to `target`, replacing what is there; on success the file is no
  // longer this object's to delete.
  Status RenameTo(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      return Errorf("rename %s %s: %s", path_, target, std::strerror(errno));
    }
    path_.clear();
    return Ok();
  }

  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

void SplitTarget(const std::string& target, std::string* dir, std::string* base) {
  size_t slash = target.find_last_of('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *base = target;
    return;
  }
  *base = target.substr(slash + 1);
  size_t end = slash;
  while (end > 0 && target[end - 1] == '/') --end;
  *dir = end == 0 ? "/" : target.substr(0, end);
}

// Runs the document check over a complete download.
Status CheckDocument(const std::string& path, const std::string& url, const DocumentCheck& check) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) > check.MaxSize) {
    return Errorf("DownloadFile: the answer from \"%s\" is larger than %d bytes", RedactUrl(url),
                  check.MaxSize);
  }
  if (!check.Accept) return Ok();
  Status accepted = check.Accept(path);
  if (accepted.ok()) return accepted;
  return Error::Wrap(accepted.error(),
                     Sprintf("DownloadFile: the answer from \"%s\" is not usable", RedactUrl(url)));
}

Status DownloadChecked(CurlDownloader& d, const std::string& url, const std::string& target_path,
                       const std::string& server_key, const std::optional<DownloaderProxy>& proxy,
                       const DocumentCheck* check);

// Removes the temporary files of downloads into `dir` that a killed run left behind: those
// named for this marker and older than kStaleDownloadAge next to `fresh`, a file just made.
void RemoveStaleTempFiles(const std::string& dir, const std::string& fresh) {
  struct stat now {};
  if (::stat(fresh.c_str(), &now) != 0) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (name.find(kDownloadTempMarker) == std::string::npos) continue;
    const std::string path = it->path().string();
    struct stat st {};
    if (path == fresh || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now.st_mtime - st.st_mtime > kStaleDownloadAge.count()) {
      logging::Debugf("Removing stale temporary download file %s", path);
      ::unlink(path.c_str());
    }
  }
}

}  // namespace

HttpStatusError::HttpStatusError(const Error& error, int status_code)
    : ErrorNode(error.Text(), error.node().cause()), status_code_(status_code) {}

int HttpStatusOf(const Error& error) {
  for (std::optional<Error> level = error; level.has_value(); level = level->Cause()) {
    if (const auto* answered = level->As<HttpStatusError>()) return answered->StatusCode();
  }
  return -1;
}

std::shared_ptr<DownloaderConnectionInfo> NewDownloaderConnectionInfo() {
  return std::make_shared<DownloaderConnectionInfo>();
}

namespace {

// The client configuration of one request: the 15-second limit and, with a proxy, a transport
// for it (logged at DEBUG without credentials).
HttpClientConf GetHttpClientConf(const std::optional<DownloaderProxy>& proxy) {
  HttpClientConf conf;
  conf.HttpTimeout = std::chrono::seconds(15);
  if (proxy) {
    std::string proxy_url = UrlWithoutUserInfo(proxy->ProxyUrl);
    logging::Debugf("Setting up proxy %s", proxy_url);
    HttpTransport transport;
    transport.ProxyUrl = proxy_url;
    if (proxy->HasCredentials) {
      transport.ProxyConnectAuthorization = BasicAuthorization(proxy->Username, proxy->Password);
    }
    conf.Transport = transport;
  }
  return conf;
}

}  // namespace

CurlDownloader::CurlDownloader(HttpClientFactory& http,
                               std::shared_ptr<DownloaderConnectionInfo> info, int max_failures)
    : Http(http),
      SharedConnectionInfo(info ? std::move(info) : NewDownloaderConnectionInfo()),
      MaxConnectionFailures(max_failures),
      Connections(http.SharedConnections()) {
  if (!Connections) Connections = NewHttpConnectionCache();
}

PrefetchStart Downloader::Prefetch(const std::string&, const std::string&,
                                   const std::optional<DownloaderProxy>&,
                                   ParallelFetcher::Completion, PrefetchOrder,
                                   ParallelFetcher::Slow) {
  return PrefetchStart::kUnsupported;
}

PrefetchStart CurlDownloader::Prefetch(const std::string& url, const std::string& server_key,
                                       const std::optional<DownloaderProxy>& proxy,
                                       ParallelFetcher::Completion done, PrefetchOrder order,
                                       ParallelFetcher::Slow slow) {
  ParallelFetcher* fetcher = Http.Fetcher();
  if (fetcher == nullptr) return PrefetchStart::kUnsupported;
  const std::string key = ServerKeyOf(url, server_key);
  if (SkippedIn(*SharedConnectionInfo, key, MaxConnectionFailures)) return PrefetchStart::kSkipped;
  if (SharedConnectionInfo->NotHere.count(RequestKey(url, proxy)) != 0)
    return PrefetchStart::kNotHere;
  HttpClientConf conf = GetHttpClientConf(proxy);
  conf.Connections = Connections;
  // A server given up while the hint waits its turn is not asked by the hint either.
  ParallelFetcher::Wanted wanted = [info = SharedConnectionInfo, key, max = MaxConnectionFailures] {
    return !SkippedIn(*info, key, max);
  };
  if (!fetcher->Prefetch(url, conf, std::move(done), order, std::move(wanted), std::move(slow))) {
    return PrefetchStart::kKnown;
  }
  logging::Debugf("Prefetching %s", RedactUrl(url));
  return PrefetchStart::kQueued;
}

Result<std::string> CurlDownloader::DownloadData(const std::string& url,
                                                 const std::string& server_key,
                                                 const std::optional<DownloaderProxy>& proxy) {
  CurlDownloader& d = *this;
  std::string data;
  FetchResult fetched = SendGet(d, url, server_key, proxy, [&](std::string_view chunk) {
    if (data.size() + chunk.size() > kMaxDocumentSize) {
      return Status(Errorf("the answer is larger than %d bytes", kMaxDocumentSize));
    }
    data.append(chunk);
    return Ok();
  });
  TW_RETURN_IF_ERROR(fetched.Err);
  const std::string shown = RedactUrl(url);
  if (!fetched.BodyErr.ok()) {
    logging::Debugf("Download failed: %s. err: %s", shown, fetched.BodyErr.error());
    return WithHttpStatus(
        Error::Wrap(fetched.BodyErr.error(), "DownloadData: Couldn't read downloaded data"),
        kHttpOk);
  }
  logging::Debugf("Downloaded: %s", shown);
  return data;
}

Status CurlDownloader::DownloadFile(const std::string& url, const std::string& target_path,
                                    const std::string& server_key,
                                    const std::optional<DownloaderProxy>& proxy) {
  return DownloadChecked(*this, url, target_path, server_key, proxy, nullptr);
}

Status CurlDownloader::DownloadDocument(const std::string& url, const std::string& target_path,
                                        const std::string& server_key,
                                        const std::optional<DownloaderProxy>& proxy,
                                        const DocumentCheck& check) {
  return DownloadChecked(*this, url, target_path, server_key, proxy, &check);
}

Status Downloader::DownloadDocument(const std::string& url, const std::string& target_path,
                                    const std::string& server_key,
                                    const std::optional<DownloaderProxy>& proxy,
                                    const DocumentCheck& check) {
  TW_RETURN_IF_ERROR(DownloadFile(url, target_path, server_key, proxy));
  Status accepted = CheckDocument(target_path, url, check);
  if (!accepted.ok()) {
    ::unlink(target_path.c_str());
    return WithHttpStatus(accepted.error(), kHttpOk);
  }
  return Ok();
}

namespace {

Status DownloadChecked(CurlDownloader& d, const std::string& url, const std::string& target_path,
                       const std::string& server_key, const std::optional<DownloaderProxy>& proxy,
                       const DocumentCheck* check) {
  std::string dir;
  std::string base;
  SplitTarget(target_path, &dir, &base);
  // Declared before the temporary file, so that the file is gone when the folders are removed.
  MadeDirs made_dirs;
  if (Status made = MakeDirs(dir, &made_dirs.Dirs); !made.ok()) {
    return Error::Wrap(made.error(), "DownloadFile: error creating directory for download");
  }
  TempFile temp;
  if (Status created = temp.Create(dir, base); !created.ok()) {
    return Error::Wrap(
        created.error(),
        Sprintf("DownloadFile: Couldn't create file in download location \"%s\"", target_path));
  }

  RemoveStaleTempFiles(dir, temp.path());

  const std::string shown = RedactUrl(url);
  size_t received = 0;
  // Every download to disk is bounded: a document by its check, anything else as a binary.
  const size_t limit = check != nullptr ? check->MaxSize : kMaxBinaryDownloadSize;
  FetchResult fetched = SendGet(d, url, server_key, proxy, [&](std::string_view chunk) {
    received += chunk.size();
    if (received > limit) return Status(Errorf("the answer is larger than %d bytes", limit));
    return temp.Write(chunk);
  });
  if (!fetched.Err.ok()) {
    logging::Debugf("Failed to download file %s with error: %s", shown, fetched.Err.error());
    return fetched.Err;
  }
  if (!fetched.BodyErr.ok()) {
    logging::Debugf("Download failed: %s. err: %s", shown, fetched.BodyErr.error());
    return WithHttpStatus(
        Error::Wrap(
            fetched.BodyErr.error(),
            Sprintf("DownloadFile: Couldn't write downloaded data to the target file \"%s\"",
                    temp.path())),
        kHttpOk);
  }

  const std::string temp_path = temp.path();
  Status placed = temp.Close();
  if (placed.ok() && check != nullptr) {
    Status accepted = CheckDocument(temp_path, url, *check);
    if (!accepted.ok()) {
      logging::Debugf("Download failed: %s. err: %s", shown, accepted.error());
      return WithHttpStatus(accepted.error(), kHttpOk);
    }
  }
  logging::Debugf("Renaming temporary file %s to final location %s", temp_path, target_path);
  if (placed.ok()) placed = temp.RenameTo(target_path);
  if (!placed.ok()) {
    logging::Debugf("Download failed: %s. err: %s", shown, placed.error());
    return WithHttpStatus(
        Error::Wrap(
            placed.error(),
            Sprintf("DownloadFile: Couldn't write file to final location \"%s\"", temp_path)),
        kHttpOk);
  }
  made_dirs.Keep();
  logging::Debugf("Downloaded: %s", shown);
  return Ok();
}

}  // namespace

std::shared_ptr<Downloader> NewDownloader(HttpClientFactory& http,
                                          std::shared_ptr<DownloaderConnectionInfo> info,
                                          int max_connection_failures) {
  return std::make_shared<CurlDownloader>(http, std::move(info), max_connection_failures);
}

}  // namespace tw::net
