/*
 * Turns gradle.properties entries into one proxy record. The functions form a chain that the
 * caller drives: the path list feeds the loader, and the merged set feeds the conversion, which
 * handles one protocol per call. The project's file comes first in the list and later files win,
 * so a value in the GRADLE_USER_HOME file overrides the project's. No state is kept between calls.
 */
#include "gradle/gradle_properties.h"

#include <limits>
#include <optional>
#include <utility>

#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"

namespace tw::gradle {
namespace {

constexpr char kPropertiesFileName[] = "gradle.properties";
constexpr int kDefaultProxyPort = 8080;

// Parses a decimal integer (optional sign, digits only, within the range of int).
bool ParseDecimal(const std::string& text, int* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size()) return false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps value far from the long long limit, however many digits follow. The
    // bound is one above the int maximum so that -2147483648 gets through; 2147483648 without a
    // minus sign is refused by the range check below.
    if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return false;
  }
  *out = static_cast<int>(value);
  return true;
}

// The result points into the set, so it holds only while the set lives unchanged.
const std::string* Find(const PropertySet& properties, const std::string& key) {
  auto it = properties.find(key);
  return it == properties.end() ? nullptr : &it->second;
}

}  // namespace

std::vector<std::string> FindGradleProperties(const Environment& env,
                                              const std::string& project_dir) {
  std::vector<std::string> paths{JoinPath(project_dir, kPropertiesFileName)};
  if (std::optional<std::string> user_home = env.GetEnv("GRADLE_USER_HOME")) {
    paths.push_back(JoinPath(*user_home, kPropertiesFileName));
  }
  return paths;
}

Result<PropertySet> ParseJavaPropertiesFiles(const std::vector<std::string>& paths) {
  const auto note = [](std::string_view message) { logging::Debug(message); };
  Result<PropertySet> utf8 = LoadPropertiesFiles(paths, PropertiesEncoding::kUtf8, true, note);
  if (utf8.ok()) return utf8;
  // Any failure of the first read leads here, not just a wrong encoding, and the caller then gets
  // this second read's result.
  return LoadPropertiesFiles(paths, PropertiesEncoding::kIso88591, true, note);
}

Result<maven::MavenRepositoryProxy> PropertiesToProxy(const PropertySet& properties,
                                                      const ProxyProtocol& protocol) {
  auto key = [&](const char* setting) { return Sprintf("systemProp.%s.%s", protocol, setting); };
  const std::string* host = Find(properties, key("proxyHost"));
  if (host == nullptr) return Errorf("No proxy defined for protocol %s", protocol);

  maven::MavenRepositoryProxy proxy;
  proxy.Id = Sprintf("gradle.properties-%s", protocol);
  proxy.Active = true;
  proxy.Protocol = protocol;
  proxy.Host = *host;
  proxy.Port = kDefaultProxyPort;
  if (const std::string* port = Find(properties, key("proxyPort")); port != nullptr) {
    int value;
    // ParseDecimal writes value only on success, so a text such as "80a" leaves the default port
    // in place.
    if (ParseDecimal(*port, &value)) proxy.Port = value;
  }
  const std::string* user = Find(properties, key("proxyUser"));
  const std::string* password = Find(properties, key("proxyPassword"));
  // A user without a password, or the reverse, leaves the proxy without credentials.
  if (user != nullptr && password != nullptr) {
    proxy.Username = *user;
    proxy.Password = *password;
    proxy.HasCredentials = true;
  }
  if (const std::string* hosts = Find(properties, key("nonProxyHosts")); hosts != nullptr) {
    size_t start = 0;
    for (;;) {
      size_t bar = hosts->find('|', start);
      // For the last piece bar is npos and substr stops at the end of the text. "a|b" gives "a"
      // and "b"; an empty value gives one empty pattern.
      proxy.NonProxyHostsPatterns.push_back(hosts->substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  return proxy;
}

}  // namespace tw::gradle
