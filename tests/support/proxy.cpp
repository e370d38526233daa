#include "support/proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tw::testing {

namespace {

constexpr const char* kTinyProxy = "/usr/bin/tinyproxy";

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int ConnectTo(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd;
}

// Copies bytes both ways until one side closes.
void Relay(int a, int b) {
  char chunk[16384];
  while (true) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      int from = i == 0 ? a : b;
      int to = i == 0 ? b : a;
      ssize_t n = ::recv(from, chunk, sizeof(chunk), 0);
      if (n <= 0) return;
      if (!SendAll(to, std::string(chunk, static_cast<size_t>(n)))) return;
    }
  }
}

bool SplitHostPortText(const std::string& text, std::string* host, std::string* port) {
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return false;
    }
    *host = text.substr(1, close - 1);
    *port = text.substr(close + 2);
    return true;
  }
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  *host = text.substr(0, colon);
  *port = text.substr(colon + 1);
  return true;
}

}  // namespace

int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// ---- TinyProxy ----

TinyProxy::TinyProxy(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {}

TinyProxy::~TinyProxy() {
  Stop();
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string TinyProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string TinyProxy::Log() const {
  if (dir_.empty()) return "";
  return ReadWhole(dir_ + "/tinyproxy.log") + ReadWhole(dir_ + "/output.txt");
}

void TinyProxy::Start() {
  if (dir_.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tw-tinyproxy-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
  }
  // The port is chosen free just before the start; a lost race shows as a failed start and the
  // start is tried again on another port.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeLoopbackPort();
    std::string conf = dir_ + "/tinyproxy.conf";
    {
      std::ofstream out(conf, std::ios::trunc);
      out << "Port " << port_ << "\n"
          << "Listen 127.0.0.1\n"
          << "Timeout 30\n"
          << "LogFile \"" << dir_ << "/tinyproxy.log\"\n"
          << "LogLevel Info\n"
          << "MaxClients 50\n"
          << "Allow 127.0.0.1\n"
          << "DisableViaHeader Yes\n";
      // No ConnectPort line: CONNECT is allowed to every port.
      if (!user_.empty()) out << "BasicAuth " << user_ << " " << password_ << "\n";
    }
    std::string output = dir_ + "/output.txt";
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      int null_fd = ::open("/dev/null", O_RDONLY);
      if (null_fd >= 0) ::dup2(null_fd, 0);
      ::execl(kTinyProxy, kTinyProxy, "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pid_ = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      int fd = ConnectTo("127.0.0.1", std::to_string(port_));
      if (fd >= 0) {
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
  }
  throw std::runtime_error("tinyproxy did not start: " + Log());
}

void TinyProxy::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

// ---- CapturingProxy ----

CapturingProxy::CapturingProxy(ConnectMode mode)
    : mode_(mode), listener_([this](int fd) { Handle(fd); }) {}

CapturingProxy::~CapturingProxy() { Stop(); }

void CapturingProxy::Start() { listener_.Start(); }

void CapturingProxy::Stop() { listener_.Stop(); }

std::string CapturingProxy::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

std::vector<RecordedRequest> CapturingProxy::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

void CapturingProxy::Handle(int fd) {
  std::string buffer;
  auto request = ReadRequestHead(fd, &buffer);
  if (!request) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(*request);
  }
  if (request->Method == "CONNECT") {
    if (!SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n")) return;
    if (mode_ == ConnectMode::kAnswerThenClose) return;
    std::string host;
    std::string port;
    if (!SplitHostPortText(request->Target, &host, &port)) return;
    int upstream = ConnectTo(host, port);
    if (upstream < 0) return;
    if (!buffer.empty()) SendAll(upstream, buffer);
    Relay(fd, upstream);
    ::close(upstream);
    return;
  }
  // Absolute form: "GET http://host:port/path HTTP/1.1".
  std::string target = request->Target;
  size_t scheme = target.find("://");
  if (scheme == std::string::npos) {
    SendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  size_t slash = target.find('/', scheme + 3);
  std::string authority = target.substr(
      scheme + 3, slash == std::string::npos ? std::string::npos : slash - scheme - 3);
  std::string host;
  std::string port;
  if (!SplitHostPortText(authority, &host, &port)) {
    host = authority;
    port = "80";
  }
  int upstream = ConnectTo(host, port);
  if (upstream < 0) {
    SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  std::ostringstream head;
  head << request->Method << " " << request->Target << " HTTP/1.1\r\n";
  for (const auto& [name, value] : request->Headers) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "connection" || lower == "proxy-connection") continue;
    head << name << ": " << value << "\r\n";
  }
  head << "Connection: close\r\n\r\n";
  if (SendAll(upstream, head.str() + buffer)) Relay(fd, upstream);
  ::close(upstream);
}

}  // namespace tw::testing
