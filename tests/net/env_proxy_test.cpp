#include "net/env_proxy.h"

#include <gtest/gtest.h>

#include <string>

#include "net/net_test_util.h"
#include "support/fake_environment.h"

namespace tw::net {
namespace {

const char kHttp[] = "http://proxy.corp:3128";
const char kHttps[] = "http://secure-proxy.corp:3129";

struct ChoiceCase {
  std::string NoProxy;
  std::string Url;
  std::string Expected;  // "" for direct, "HTTP" / "HTTPS" for the two proxies
};

class ProxyChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ProxyChoiceTest, Chooses) {
  const ChoiceCase& c = GetParam();
  EnvProxyConfig config{kHttp, kHttps, c.NoProxy};
  auto chosen = ProxyForUrl(config, c.Url);
  ASSERT_TRUE(chosen.ok()) << chosen.error().Text();
  std::string expected = c.Expected == "HTTP" ? kHttp : c.Expected == "HTTPS" ? kHttps : "";
  EXPECT_EQ(chosen.value(), expected) << "NO_PROXY=" << c.NoProxy << " url=" << c.Url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyChoiceTest,
    ::testing::Values(
        // Scheme picks the variable.
        ChoiceCase{"", "http://repo.example.com/a.pom", "HTTP"},
        ChoiceCase{"", "https://repo.example.com/a.pom", "HTTPS"},
        ChoiceCase{"", "HTTPS://repo.example.com/a.pom", "HTTPS"},
        ChoiceCase{"", "ftp://repo.example.com/a.pom", ""},
        // localhost and loopback addresses are always direct.
        ChoiceCase{"", "http://localhost:8080/a", ""}, ChoiceCase{"", "http://LOCALHOST/a", ""},
        ChoiceCase{"", "http://127.0.0.1:8081/a", ""}, ChoiceCase{"", "https://127.10.20.30/a", ""},
        ChoiceCase{"", "http://[::1]:8080/a", ""},
        ChoiceCase{"", "http://[::ffff:127.0.0.1]/a", ""},
        ChoiceCase{"", "http://localhost.example.com/a", "HTTP"},
        ChoiceCase{"", "http://128.0.0.1/a", "HTTP"},
        // "*" matches everything.
        ChoiceCase{"*", "https://repo.example.com/a", ""},
        ChoiceCase{"other.org, *", "http://repo.example.com/a", ""},
        // A host name matches itself and its subdomains.
        ChoiceCase{"example.com", "http://example.com/a", ""},
        ChoiceCase{"example.com", "http://repo.example.com/a", ""},
        ChoiceCase{"example.com", "http://badexample.com/a", "HTTP"},
        ChoiceCase{"Example.COM", "http://REPO.example.com/a", ""},
        // A leading dot or "*." matches subdomains only.
        ChoiceCase{".example.com", "http://repo.example.com/a", ""},
        ChoiceCase{".example.com", "http://example.com/a", "HTTP"},
        ChoiceCase{"*.example.com", "http://a.b.example.com/a", ""},
        ChoiceCase{"*.example.com", "http://example.com/a", "HTTP"},
        // Entries with a port match that port only; the scheme's default port counts.
        ChoiceCase{"example.com:8080", "http://example.com:8080/a", ""},
        ChoiceCase{"example.com:8080", "http://example.com/a", "HTTP"},
        ChoiceCase{"example.com:80", "http://example.com/a", ""},
        ChoiceCase{"example.com:443", "https://example.com/a", ""},
        ChoiceCase{"example.com:443", "http://example.com/a", "HTTP"},
        ChoiceCase{".example.com:8443", "https://repo.example.com:8443/a", ""},
        // Lists: blanks around entries and empty entries are ignored.
        ChoiceCase{" foo.org ,, example.com ", "https://example.com/a", ""},
        ChoiceCase{"foo.org,bar.org", "https://example.com/a", "HTTPS"},
        ChoiceCase{":8080", "http://example.com:8080/a", "HTTP"},
        // IP addresses, with and without port.
        ChoiceCase{"10.1.2.3", "http://10.1.2.3:8081/a", ""},
        ChoiceCase{"10.1.2.3", "http://10.1.2.4/a", "HTTP"},
        ChoiceCase{"10.1.2.3:8081", "http://10.1.2.3:8081/a", ""},
        ChoiceCase{"10.1.2.3:8081", "http://10.1.2.3:8082/a", "HTTP"},
        ChoiceCase{"2001:db8::1", "http://[2001:db8::1]/a", ""},
        ChoiceCase{"[2001:db8::1]:8080", "http://[2001:db8::1]:8080/a", ""},
        ChoiceCase{"[2001:db8::1]:8080", "http://[2001:db8::1]/a", "HTTP"},
        // An IP entry is no domain suffix.
        ChoiceCase{"10.1.2.3", "http://x.10.1.2.3.example/a", "HTTP"},
        // CIDR ranges match IP literals only.
        ChoiceCase{"10.0.0.0/8", "http://10.200.3.4/a", ""},
        ChoiceCase{"10.0.0.0/8", "http://11.0.0.1/a", "HTTP"},
        ChoiceCase{"192.168.4.0/22", "http://192.168.7.255/a", ""},
        ChoiceCase{"192.168.4.0/22", "http://192.168.8.0/a", "HTTP"},
        ChoiceCase{"2001:db8::/32", "https://[2001:db8:ffff::2]/a", ""},
        ChoiceCase{"2001:db8::/32", "https://[2001:db9::2]/a", "HTTPS"},
        ChoiceCase{"10.0.0.0/8", "http://ten.example.com/a", "HTTP"},
        ChoiceCase{"0.0.0.0/0", "http://8.8.8.8/a", ""}));

TEST(EnvProxyTest, EmptyVariablesMeanDirect) {
  EnvProxyConfig config{"", "", ""};
  EXPECT_EQ(ProxyForUrl(config, "http://repo.example.com/a").value(), "");
  EXPECT_EQ(ProxyForUrl(config, "https://repo.example.com/a").value(), "");
}

TEST(EnvProxyTest, ProxyValues) {
  struct Case {
    std::string Value;
    std::string Expected;
  };
  for (const Case& c : {Case{"proxy.corp:3128", "http://proxy.corp:3128"},
                        Case{"10.0.0.1:8080", "http://10.0.0.1:8080"},
                        Case{"https://proxy.corp", "https://proxy.corp"},
                        Case{"socks5://proxy.corp:1080", "socks5://proxy.corp:1080"},
                        Case{"http://u:p@proxy.corp:3128", "http://u:p@proxy.corp:3128"}}) {
    EnvProxyConfig config{c.Value, "", ""};
    auto chosen = ProxyForUrl(config, "http://repo.example.com/a");
    ASSERT_TRUE(chosen.ok()) << c.Value;
    EXPECT_EQ(chosen.value(), c.Expected);
  }
  EnvProxyConfig bad{"http://user:pw@:3128", "", ""};
  auto chosen = ProxyForUrl(bad, "http://repo.example.com/a");
  ASSERT_FALSE(chosen.ok());
  EXPECT_EQ(chosen.error().Text(), "invalid proxy address \"http://user:xxxxx@:3128\"");
}

TEST(EnvProxyTest, ReadsUpperCaseFirst) {
  tw::testing::FakeEnvironment env;
  env.Vars = {{"HTTP_PROXY", "upper:1"},
              {"http_proxy", "lower:1"},
              {"https_proxy", "lower:2"},
              {"NO_PROXY", "upper.org"},
              {"no_proxy", "lower.org"}};
  EnvProxyConfig config = EnvProxyConfigFromEnvironment(env);
  EXPECT_EQ(config.HttpProxy, "upper:1");
  EXPECT_EQ(config.HttpsProxy, "lower:2");
  EXPECT_EQ(config.NoProxy, "upper.org");

  // An empty upper-case value does not hide the lower-case one.
  env.Vars = {{"HTTPS_PROXY", ""}, {"https_proxy", "lower:2"}};
  EXPECT_EQ(EnvProxyConfigFromEnvironment(env).HttpsProxy, "lower:2");
}

}  // namespace
}  // namespace tw::net
