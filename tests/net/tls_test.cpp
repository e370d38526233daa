// Server certificates are checked: a TLS server with a self-signed certificate is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/downloader.h"
#include "net/net_test_util.h"
#include "support/environment.h"
#include "support/proxy.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tw::net {
namespace {

using tw::testing::FreeLoopbackPort;
using tw::testing::RunOptions;
using tw::testing::RunProgram;
using tw::testing::RunResult;
using tw::testing::TempDir;

constexpr const char* kOpenssl = "/usr/bin/openssl";

// "openssl s_server" on 127.0.0.1 with a fresh self-signed certificate for 127.0.0.1.
class SelfSignedTlsServer {
 public:
  explicit SelfSignedTlsServer(const TempDir& dir) : dir_(dir) {}
  ~SelfSignedTlsServer() { Stop(); }

  // Returns an explanation when the server could not be started.
  std::string Start() {
    RunOptions make;
    make.Program = kOpenssl;
    make.Args = {"req",
                 "-x509",
                 "-newkey",
                 "ec",
                 "-pkeyopt",
                 "ec_paramgen_curve:prime256v1",
                 "-nodes",
                 "-days",
                 "2",
                 "-subj",
                 "/CN=127.0.0.1",
                 "-addext",
                 "subjectAltName=IP:127.0.0.1",
                 "-keyout",
                 dir_.Sub("key.pem"),
                 "-out",
                 dir_.Sub("cert.pem")};
    make.TimeoutSeconds = 60;
    RunResult made = RunProgram(make);
    if (made.ExitCode != 0) return "openssl req failed: " + made.Err;
    port_ = FreeLoopbackPort();
    pid_ = ::fork();
    if (pid_ < 0) return "fork failed";
    if (pid_ == 0) {
      std::string accept = "127.0.0.1:" + std::to_string(port_);
      std::string cert = dir_.Sub("cert.pem");
      std::string key = dir_.Sub("key.pem");
      FILE* null_out = std::freopen("/dev/null", "w", stdout);
      (void)null_out;
      ::execl(kOpenssl, kOpenssl, "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(),
              "-key", key.c_str(), "-www", "-quiet", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "openssl s_server ended";
      }
      std::string probe = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port_);
      RunOptions check;
      check.Program = "/bin/bash";
      check.Args = {"-c", probe};
      if (RunProgram(check).ExitCode == 0) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "openssl s_server did not start";
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  int port() const { return port_; }

 private:
  const TempDir& dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST(TlsTest, UntrustedCertificateIsRefused) {
  TempDir dir("tw-net-tls-");
  SelfSignedTlsServer server(dir);
  std::string problem = server.Start();
  ASSERT_EQ(problem, "");
  auto info = NewDownloaderConnectionInfo();
  auto d = NewDownloader(tw::testing::CurlHttp(), info, 3);
  std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  Result<std::string> r = d->DownloadData(url, "", std::nullopt);
  server.Stop();
  EXPECT_EQ(HttpStatusOf(r), -1);
  std::string text = r.ok() ? "" : r.error().Text();
  EXPECT_EQ(
      text.rfind("Download: Couldn't download file \"" + url + "\": Get \"" + url + "\": ", 0), 0u)
      << text;
  EXPECT_NE(text.find("certificate"), std::string::npos) << text;
  EXPECT_EQ(info->ConnectionFailures["127.0.0.1:" + std::to_string(server.port())].size(), 1u);
}

}  // namespace
}  // namespace tw::net
