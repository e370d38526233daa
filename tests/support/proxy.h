// Proxies for tests: Debian's tinyproxy run on a free loopback port with a generated
// configuration, and a minimal capturing proxy that records the exact request heads it receives
// (CONNECT tunnels included).
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/http_server.h"

namespace tw::testing {

// tinyproxy in the foreground, listening on 127.0.0.1, allowing 127.0.0.1 only, CONNECT to any
// port, logging to a file of its own temporary directory. With a user name, BasicAuth is
// required (tinyproxy then answers 407 to requests without credentials).
class TinyProxy {
 public:
  explicit TinyProxy(std::string user = "", std::string password = "");
  ~TinyProxy();
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;

  // Starts tinyproxy and waits until it accepts connections; throws std::runtime_error when it
  // does not come up.
  void Start();
  // Stops the process started by Start (and only that one). Idempotent.
  void Stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string url() const;
  // tinyproxy's log so far (its log file and what it printed).
  std::string Log() const;

 private:
  std::string user_;
  std::string password_;
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Records every request head. A CONNECT is answered with 200 and then either closed or relayed
// to the named host and port; any other request (absolute form) is forwarded to its origin with
// "Connection: close" and the answer relayed back.
class CapturingProxy {
 public:
  enum class ConnectMode { kAnswerThenClose, kAnswerThenRelay };
  explicit CapturingProxy(ConnectMode mode = ConnectMode::kAnswerThenClose);
  ~CapturingProxy();
  CapturingProxy(const CapturingProxy&) = delete;
  CapturingProxy& operator=(const CapturingProxy&) = delete;

  void Start();
  void Stop();
  int port() const { return listener_.port(); }
  std::string url() const;
  std::vector<RecordedRequest> Requests() const;

 private:
  void Handle(int fd);

  ConnectMode mode_;
  LoopbackListener listener_;
  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
};

// A port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();

}  // namespace tw::testing
