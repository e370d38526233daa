// An in-process HTTP/1.1 server for tests: it listens on 127.0.0.1 at a free port, serves a
// fixture directory by path (a Maven repository or a NuGet feed is plain GETs of files), records
// every request, and can be told per path to answer with a given status, to stall, to send a
// short body, to redirect or to drop the connection. It runs on its own threads, so a program
// under test may be a separate process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tw::testing {

// One request as it arrived.
struct RecordedRequest {
  std::string Method;
  std::string Target;  // as written on the request line
  std::string Path;    // the target's path, without scheme, authority and query
  std::vector<std::pair<std::string, std::string>> Headers;  // in order, names as sent
  int Connection = 0;  // HttpServer: number of the connection it came on (1, 2, ...)

  // The value of the first header with this name (case-insensitive); "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// A TCP listener on 127.0.0.1 (free port) that hands each accepted connection to `handler` on
// a thread of its own. Stop() shuts every open connection down, wakes WaitForStop and joins all
// threads. The base of the test servers and proxies.
class LoopbackListener {
 public:
  using Handler = std::function<void(int fd)>;
  explicit LoopbackListener(Handler handler);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  void Start();  // throws std::runtime_error when the socket cannot be set up
  void Stop();   // idempotent
  int port() const { return port_; }
  bool stopping() const;
  // Sleeps until Stop() or until `limit` passed; true when stopping.
  bool WaitForStop(std::chrono::milliseconds limit);

 private:
  void AcceptLoop();

  Handler handler_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread accept_thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::vector<int> open_fds_;
};

// Reads one request head (through the blank line) from `fd`; `buffer` keeps bytes read past it.
// nullopt when the peer closed or sent something that is not an HTTP request.
std::optional<RecordedRequest> ReadRequestHead(int fd, std::string* buffer);
// Writes all of `data`; false when the peer is gone.
bool SendAll(int fd, const std::string& data);

class HttpServer {
 public:
  // Serves the files below `root`; an empty root serves no files (everything else is 404). In
  // a served file every "@SERVER_URL@" is replaced by url(), so that fixtures such as a NuGet
  // service index can point back at the server.
  explicit HttpServer(std::string root = "");
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void Start();
  void Stop();
  int port() const { return listener_.port(); }
  // "http://127.0.0.1:<port>" (no trailing slash).
  std::string url() const;

  // Per-path behaviour; `path` is the request path ("/org/x/1.0/x-1.0.pom").
  void SetStatus(const std::string& path, int status, std::string body = "");
  void SetContent(const std::string& path, std::string body);
  // Reads the request and answers nothing until the server stops.
  void SetStall(const std::string& path);
  // Sends the headers (Content-Length `DeclaredLength`) and `first_part`, then nothing more
  // until the server stops.
  void SetStallBody(const std::string& path, std::string first_part, size_t declared_length);
  // Sends the headers (Content-Length `DeclaredLength`) and `body` (shorter), then closes.
  void SetShortBody(const std::string& path, std::string body, size_t declared_length);
  // Sends a 200 answer without a length and body bytes without end, until the client goes away
  // or the server stops.
  void SetEndlessBody(const std::string& path);
  void SetRedirect(const std::string& path, std::string location, int status = 302);
  // Closes the connection without answering.
  void SetDrop(const std::string& path);
  void ClearBehaviour(const std::string& path);
  // From the request after the first `served` ones on, every request (whatever its path) is
  // answered by closing the connection: a server that goes away part-way through a run.
  void DropAfter(size_t served);
  // Every request (whatever its path) is read and never answered.
  void StallEverything();
  // Requests for `path` are read and their answers held back until ReleaseAnswers(path) (or
  // the server stops): a transfer that is certainly under way while the test acts.
  void HoldAnswers(const std::string& path);
  void ReleaseAnswers(const std::string& path);

  std::vector<RecordedRequest> Requests() const;
  // Number of requests recorded for this path.
  size_t CountRequests(const std::string& path) const;
  void ClearRequests();

 private:
  struct Behaviour {
    enum class Kind {
      kStatus,
      kContent,
      kStall,
      kStallBody,
      kShortBody,
      kEndlessBody,
      kRedirect,
      kDrop
    };
    Kind Mode = Kind::kStatus;
    int StatusCode = 200;
    std::string Body;
    size_t DeclaredLength = 0;
    std::string Location;
  };

  void Serve(int fd);
  // Answers one request; false when the connection is to be closed afterwards.
  bool Answer(int fd, const RecordedRequest& request);
  void SetBehaviour(const std::string& path, Behaviour behaviour);

  std::string root_;
  LoopbackListener listener_;
  mutable std::mutex mu_;
  std::map<std::string, Behaviour> behaviours_;
  std::vector<RecordedRequest> requests_;
  int connections_ = 0;
  std::optional<size_t> drop_after_;
  bool stall_everything_ = false;
  std::set<std::string> held_;
};

}  // namespace tw::testing
