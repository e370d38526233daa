#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "support/temp_dir.h"

extern char** environ;

namespace tw::testing {
namespace {

const char* const kDroppedVariables[] = {"HOME",        "http_proxy",  "HTTP_PROXY",
                                         "https_proxy", "HTTPS_PROXY", "all_proxy",
                                         "ALL_PROXY",   "no_proxy",    "NO_PROXY"};

std::vector<std::string> BuildEnvironment(const RunOptions& options, const std::string& home) {
  std::map<std::string, std::optional<std::string>> vars;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const char* name : kDroppedVariables) vars.erase(name);
  vars["HOME"] = home;
  for (const auto& [name, value] : options.Env) vars[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) {
    if (value.has_value()) out.push_back(name + "=" + *value);
  }
  return out;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Feeds the child's standard input, reads its outputs until both are closed and waits for it.
RunResult Collect(pid_t pid, int in_fd, int out_fd, int err_fd, const std::string& stdin_text,
                  int timeout_seconds) {
  // Feed standard input without blocking the reading of the outputs.
  size_t in_written = 0;
  if (stdin_text.empty()) {
    CloseFd(in_fd);
  } else {
    ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);
  }
  // A child that exits without reading must not kill us with SIGPIPE.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  char buf[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    std::vector<pollfd> fds;
    if (out_fd >= 0) fds.push_back({out_fd, POLLIN, 0});
    if (err_fd >= 0) fds.push_back({err_fd, POLLIN, 0});
    if (in_fd >= 0) fds.push_back({in_fd, POLLOUT, 0});
    int wait_ms = 1000;
    if (timeout_seconds > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) {
        ::kill(pid, SIGKILL);
        result.TimedOut = true;
        break;
      }
      if (left < wait_ms) wait_ms = static_cast<int>(left);
    }
    int n = ::poll(fds.data(), fds.size(), wait_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in_fd) {
        ssize_t w = ::write(in_fd, stdin_text.data() + in_written, stdin_text.size() - in_written);
        if (w > 0) in_written += static_cast<size_t>(w);
        if (w < 0 && errno != EAGAIN && errno != EINTR) in_written = stdin_text.size();
        if (in_written >= stdin_text.size()) CloseFd(in_fd);
        continue;
      }
      ssize_t r = ::read(p.fd, buf, sizeof(buf));
      if (r > 0) {
        (p.fd == out_fd ? result.Out : result.Err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        if (p.fd == out_fd) {
          CloseFd(out_fd);
        } else {
          CloseFd(err_fd);
        }
      }
    }
  }
  CloseFd(in_fd);
  CloseFd(out_fd);
  CloseFd(err_fd);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  if (WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.ExitCode = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace

std::string ProgramPath() { return TW_BINARY; }

RunResult RunProgram(const std::vector<std::string>& args) {
  RunOptions options;
  options.Args = args;
  return RunProgram(options);
}

RunResult RunProgram(const RunOptions& options) {
  std::unique_ptr<TempDir> own_home;
  std::string home = options.Home;
  if (home.empty()) {
    own_home = std::make_unique<TempDir>("tw-home-");
    home = own_home->path();
  }
  const std::string program = options.Program.empty() ? ProgramPath() : options.Program;

  std::vector<std::string> argv_s;
  argv_s.push_back(program);
  argv_s.insert(argv_s.end(), options.Args.begin(), options.Args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = BuildEnvironment(options, home);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Child: only async-signal-safe calls from here on.
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    if (!options.Cwd.empty() && ::chdir(options.Cwd.c_str()) != 0) {
      const char msg[] = "run_program: cannot change to the working directory\n";
      ssize_t r = ::write(2, msg, sizeof(msg) - 1);
      (void)r;
      ::_exit(127);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    const char msg[] = "run_program: cannot execute the program\n";
    ssize_t r = ::write(2, msg, sizeof(msg) - 1);
    (void)r;
    ::_exit(127);
  }

  CloseFd(in_pipe[0]);
  CloseFd(out_pipe[1]);
  CloseFd(err_pipe[1]);
  return Collect(pid, in_pipe[1], out_pipe[0], err_pipe[0], options.StdinText,
                 options.TimeoutSeconds);
}

RunResult RunInChild(const std::function<int()>& body) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    int code = 0;
    try {
      code = body();
    } catch (...) {
      code = 125;
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  CloseFd(out_pipe[1]);
  CloseFd(err_pipe[1]);
  return Collect(pid, -1, out_pipe[0], err_pipe[0], "", 600);
}

}  // namespace tw::testing
