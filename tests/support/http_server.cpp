#include "support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tw::testing {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

std::string ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 407:
      return "Proxy Authentication Required";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

std::string Head(int status, size_t length, bool close,
                 const std::vector<std::string>& extra = {}) {
  std::ostringstream out;
  out << "HTTP/1.1 " << status << " " << ReasonPhrase(status) << "\r\n";
  out << "Content-Length: " << length << "\r\n";
  out << "Content-Type: application/octet-stream\r\n";
  for (const auto& line : extra) out << line << "\r\n";
  if (close) out << "Connection: close\r\n";
  out << "\r\n";
  return out.str();
}

// The path of a request target: origin form as is, absolute form without scheme and
// authority; the query is dropped.
std::string PathOf(const std::string& target) {
  std::string path = target;
  size_t scheme = path.find("://");
  if (scheme != std::string::npos && path.front() != '/') {
    size_t slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  size_t query = path.find_first_of("?#");
  if (query != std::string::npos) path.erase(query);
  return path;
}

bool HasDotDotSegment(const std::string& path) {
  std::stringstream parts(path);
  std::string segment;
  while (std::getline(parts, segment, '/')) {
    if (segment == "..") return true;
  }
  return false;
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  std::string wanted = Lower(name);
  for (const auto& [key, value] : Headers) {
    if (Lower(key) == wanted) return value;
  }
  return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  std::string wanted = Lower(name);
  return std::any_of(Headers.begin(), Headers.end(),
                     [&](const auto& header) { return Lower(header.first) == wanted; });
}

// ---- LoopbackListener ----

LoopbackListener::LoopbackListener(Handler handler) : handler_(std::move(handler)) {}

LoopbackListener::~LoopbackListener() { Stop(); }

void LoopbackListener::Start() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    throw std::runtime_error("bind/listen on 127.0.0.1 failed");
  }
  socklen_t len = sizeof(addr);
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = false;
  }
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

void LoopbackListener::AcceptLoop() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] {
      handler_(fd);
      std::lock_guard<std::mutex> inner(mu_);
      open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
      ::close(fd);
    });
  }
}

void LoopbackListener::Stop() {
  if (listen_fd_ < 0) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    // Wakes every handler blocked on its connection.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  cv_.notify_all();
  char byte = 'x';
  ssize_t w = ::write(wake_pipe_[1], &byte, 1);
  (void)w;
  if (accept_thread_.joinable()) accept_thread_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
  listen_fd_ = -1;
  wake_pipe_[0] = wake_pipe_[1] = -1;
}

bool LoopbackListener::stopping() const {
  std::lock_guard<std::mutex> lock(mu_);
  return stopping_;
}

bool LoopbackListener::WaitForStop(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, limit, [this] { return stopping_; });
}

// ---- request reading ----

std::optional<RecordedRequest> ReadRequestHead(int fd, std::string* buffer) {
  size_t end;
  while ((end = buffer->find("\r\n\r\n")) == std::string::npos) {
    if (buffer->size() > 1 << 20) return std::nullopt;
    // Not a request line (a TLS handshake, say): give up at once rather than wait for more.
    if (!buffer->empty() && !std::isupper(static_cast<unsigned char>(buffer->front()))) {
      return std::nullopt;
    }
    char chunk[4096];
    ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer->append(chunk, static_cast<size_t>(n));
  }
  std::string head = buffer->substr(0, end);
  buffer->erase(0, end + 4);
  std::istringstream lines(head);
  std::string line;
  RecordedRequest request;
  if (!std::getline(lines, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream first(line);
  std::string version;
  if (!(first >> request.Method >> request.Target >> version)) return std::nullopt;
  if (version.rfind("HTTP/", 0) != 0) return std::nullopt;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    request.Headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
  }
  request.Path = PathOf(request.Target);
  return request;
}

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// ---- HttpServer ----

HttpServer::HttpServer(std::string root)
    : root_(std::move(root)), listener_([this](int fd) { Serve(fd); }) {}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Start() { listener_.Start(); }

void HttpServer::Stop() { listener_.Stop(); }

std::string HttpServer::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

void HttpServer::SetBehaviour(const std::string& path, Behaviour behaviour) {
  std::lock_guard<std::mutex> lock(mu_);
  behaviours_[path] = std::move(behaviour);
}

void HttpServer::SetStatus(const std::string& path, int status, std::string body) {
  Behaviour b;
  b.Mode = Behaviour::Kind::kStatus;
  b.StatusCode = status;
  b.Body = std::move(body);
  SetBehaviour(path, std::move(b));
}

void HttpServer::SetContent(const std::string& path, std::string body) {
  Behaviour b;
  b.Mode = Behaviour::Kind::kContent;
  b.Body = std::move(body);
  SetBehaviour(path, std::move(b));
}

void HttpServer::SetStall(const std::string& path) {
  Behaviour b;
  b.Mode = Behaviour::Kind::kStall;
  SetBehaviour(path, std::move(b));
}

void HttpServer::SetStallBody(const std::string& path, std::string first_part,
                              size_t declared_length) {
  Behaviour b;
  b.Mode = Behaviour::Kind::kStallBody;
  b.Body = std::move(first_part);
  b.DeclaredLength = declared_length;
  SetBehaviour(path, std::move(b));
}

void HttpServer::SetShortBody(const std::string& path, std::string body, size_t declared_length) {
  Behaviour b;
  b.Mode = Behaviour::Kind::kShortBody;
  b.Body = std::move(body);
  b.DeclaredLength = declared_length;
  SetBehaviour(path, std::move(b));
}

void HttpServer::DropAfter(size_t served) {
  std::lock_guard<std::mutex> lock(mu_);
  drop_after_ = served;
}

void HttpServer::StallEverything() {
  std::lock_guard<std::mutex> lock(mu_);
  stall_everything_ = true;
}

void HttpServer::SetEndlessBody(const std::string& path) {
  Behaviour b;
  b.Mode = Behaviour::Kind::kEndlessBody;
  SetBehaviour(path, std::move(b));
}

void HttpServer::SetRedirect(const std::string& path, std::string location, int status) {
  Behaviour b;
  b.Mode = Behaviour::Kind::kRedirect;
  b.StatusCode = status;
  b.Location = std::move(location);
  SetBehaviour(path, std::move(b));
}

void HttpServer::SetDrop(const std::string& path) {
  Behaviour b;
  b.Mode = Behaviour::Kind::kDrop;
  SetBehaviour(path, std::move(b));
}

void HttpServer::ClearBehaviour(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  behaviours_.erase(path);
}

std::vector<RecordedRequest> HttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

size_t HttpServer::CountRequests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                           [&](const auto& r) { return r.Path == path; }));
}

void HttpServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(mu_);
  requests_.clear();
}

void HttpServer::Serve(int fd) {
  std::string buffer;
  int connection;
  {
    std::lock_guard<std::mutex> lock(mu_);
    connection = ++connections_;
  }
  while (!listener_.stopping()) {
    auto request = ReadRequestHead(fd, &buffer);
    if (!request) return;
    // A request body (not expected with GET) is read and dropped.
    std::string length = request->Header("Content-Length");
    if (!length.empty()) {
      if (length.find_first_not_of("0123456789") != std::string::npos || length.size() > 9) {
        return;
      }
      size_t want = std::stoul(length);
      while (buffer.size() < want) {
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<size_t>(n));
      }
      buffer.erase(0, want);
    }
    request->Connection = connection;
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(*request);
    }
    if (!Answer(fd, *request)) return;
  }
}

void HttpServer::HoldAnswers(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  held_.insert(path);
}

void HttpServer::ReleaseAnswers(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  held_.erase(path);
}

bool HttpServer::Answer(int fd, const RecordedRequest& request) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (held_.count(request.Path) == 0) break;
    }
    if (listener_.WaitForStop(std::chrono::milliseconds(5))) return false;
  }
  bool close = Lower(request.Header("Connection")) == "close";
  bool head_only = request.Method == "HEAD";
  std::optional<Behaviour> behaviour;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = behaviours_.find(request.Path);
    if (it != behaviours_.end()) behaviour = it->second;
    if (stall_everything_) {
      behaviour = Behaviour{};
      behaviour->Mode = Behaviour::Kind::kStall;
    }
    if (drop_after_.has_value() && requests_.size() > *drop_after_) {
      behaviour = Behaviour{};
      behaviour->Mode = Behaviour::Kind::kDrop;
    }
  }
  auto reply = [&](int status, const std::string& body, const std::vector<std::string>& extra) {
    std::string out = Head(status, body.size(), close, extra);
    if (!head_only) out += body;
    return SendAll(fd, out) && !close;
  };

  if (!behaviour) {
    std::string body;
    bool found = false;
    if (!root_.empty() && !HasDotDotSegment(request.Path)) {
      std::filesystem::path file = root_ + request.Path;
      std::error_code ec;
      if (std::filesystem::is_regular_file(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        body = content.str();
        const std::string token = "@SERVER_URL@";
        for (size_t at = 0; (at = body.find(token, at)) != std::string::npos;) {
          body.replace(at, token.size(), url());
          at += url().size();
        }
        found = true;
      }
    }
    return found ? reply(200, body, {}) : reply(404, "Not Found", {});
  }

  using Kind = Behaviour::Kind;
  switch (behaviour->Mode) {
    case Kind::kStatus:
      return reply(behaviour->StatusCode, behaviour->Body, {});
    case Kind::kContent:
      return reply(200, behaviour->Body, {});
    case Kind::kRedirect:
      return reply(behaviour->StatusCode, "", {"Location: " + behaviour->Location});
    case Kind::kDrop:
      return false;
    case Kind::kStall:
      listener_.WaitForStop(std::chrono::minutes(2));
      return false;
    case Kind::kStallBody:
      SendAll(fd, Head(200, behaviour->DeclaredLength, false) + behaviour->Body);
      listener_.WaitForStop(std::chrono::minutes(2));
      return false;
    case Kind::kShortBody:
      SendAll(fd, Head(200, behaviour->DeclaredLength, true) + behaviour->Body);
      ::shutdown(fd, SHUT_WR);
      return false;
    case Kind::kEndlessBody: {
      if (!SendAll(fd,
                   "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                   "Connection: close\r\n\r\n")) {
        return false;
      }
      const std::string chunk(64 * 1024, 'x');
      while (!listener_.stopping() && SendAll(fd, chunk)) {
      }
      return false;
    }
  }
  return false;
}

}  // namespace tw::testing
