#include "maven/maven_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "maven/maven_settings_internal.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/secrets.h"
#include "util/strings.h"
#include "util/xml_decoder.h"
#include "util/xml_record.h"

namespace tw::maven {
namespace {

std::string ShownDotMvnTokens(const std::vector<std::string>& tokens);

enum class FileKind { kAbsent, kRegular, kDirectory, kOther };

// What the path names; a failure of stat(2) other than a missing entry is an error.
Result<FileKind> StatPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileKind::kAbsent;
    return Errorf("stat %s: %s", path, std::strerror(errno));
  }
  if (S_ISREG(st.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(st.st_mode)) return FileKind::kDirectory;
  return FileKind::kOther;
}

bool IsKind(const std::string& path, FileKind kind) {
  Result<FileKind> found = StatPath(path);
  return found.ok() && *found == kind;
}

bool IsConfSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

void SetDefaultValues(const Environment& env, MavenSettings* settings) {
  if (settings->LocalRepository.empty()) {
    settings->LocalRepository = CalcDefaultMavenCacheLocation(env);
  }
  for (MirrorXml& m : settings->Mirrors) {
    if (m.Id.empty()) m.Id = "default";
  }
  for (ProxyXml& p : settings->Proxies) {
    if (p.Id.empty()) p.Id = "default";
    if (p.Active.empty()) p.Active = "true";
    if (p.Protocol.empty()) p.Protocol = "http";
    if (p.Port.empty()) p.Port = "8080";
  }
}

const XmlRecord<MavenSettings>& SettingsBinding() {
  static const auto* binding = [] {
    XmlRecord<ProxyXml> proxy;
    proxy.Text("id", &ProxyXml::Id)
        .Text("active", &ProxyXml::Active)
        .Text("protocol", &ProxyXml::Protocol)
        .TextList("username", &ProxyXml::Username)
        .TextList("password", &ProxyXml::Password)
        .Text("port", &ProxyXml::Port)
        .Text("host", &ProxyXml::Host)
        .Text("nonProxyHosts", &ProxyXml::NonProxyHosts);
    XmlRecord<MirrorXml> mirror;
    mirror.Text("id", &MirrorXml::Id)
        .Text("mirrorOf", &MirrorXml::MirrorOf)
        .Text("url", &MirrorXml::Url);
    for (auto [path, member] :
         {std::pair{"releases>updatePolicy", &MavenRepositoryXml::ReleasesUpdatePolicy},
          std::pair{"releases>checksumPolicy", &MavenRepositoryXml::ReleasesChecksumPolicy},
          std::pair{"snapshots>updatePolicy", &MavenRepositoryXml::SnapshotsUpdatePolicy},
          std::pair{"snapshots>checksumPolicy", &MavenRepositoryXml::SnapshotsChecksumPolicy}}) {
      mirror.Custom(path, [member = member](const XmlElement& e, MirrorXml& r) {
        r.Policies.*member = e.Text;
        return Ok();
      });
    }
    XmlRecord<MavenRepositoryXml> repository;
    repository.Text("id", &MavenRepositoryXml::Id)
        .Text("name", &MavenRepositoryXml::Name)
        .Text("url", &MavenRepositoryXml::Url);
    AddRepositoryPolicies(repository);
    auto* b = new XmlRecord<MavenSettings>();
    b->Text("localRepository", &MavenSettings::LocalRepository)
        .RecordList("proxies>proxy", &MavenSettings::Proxies, proxy)
        .RecordList("mirrors>mirror", &MavenSettings::Mirrors, mirror)
        .RecordList("profiles>profile>repositories>repository", &MavenSettings::Repositories,
                    repository);
    return b;
  }();
  return *binding;
}

}  // namespace

std::string CalcDefaultMavenHomeDir(const Environment& env) {
  auto home = GetUserHome(env);
  if (!home.ok()) return "";
  return JoinPath(*home, ".m2");
}

std::string CalcDefaultMavenCacheLocation(const Environment& env) {
  std::string m2 = CalcDefaultMavenHomeDir(env);
  if (m2.empty()) return "";
  return JoinPath(m2, "repository");
}

MavenRepositoryProxy XmlToMavenRepositoryProxy(const ProxyXml& proxy) {
  MavenRepositoryProxy p;
  const std::string& a = proxy.Active;
  p.Active = a == "1" || a == "t" || a == "T" || a == "TRUE" || a == "true" || a == "True";
  p.Port = 8080;
  {
    const std::string& s = proxy.Port;
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    bool digits = i < s.size();
    for (size_t k = i; k < s.size(); ++k) digits = digits && s[k] >= '0' && s[k] <= '9';
    if (digits) {
      errno = 0;
      long long v = std::strtoll(s.c_str(), nullptr, 10);
      if (errno != ERANGE && v >= INT_MIN && v <= INT_MAX) p.Port = static_cast<int>(v);
    }
  }
  if (!proxy.Username.empty() && !proxy.Password.empty()) {
    p.Username = proxy.Username.front();
    p.Password = proxy.Password.front();
    p.HasCredentials = true;
  }
  p.Id = proxy.Id;
  p.Protocol = proxy.Protocol;
  p.Host = proxy.Host;
  if (!proxy.NonProxyHosts.empty()) {
    size_t start = 0;
    while (true) {
      size_t bar = proxy.NonProxyHosts.find('|', start);
      p.NonProxyHostsPatterns.push_back(proxy.NonProxyHosts.substr(
          start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  return p;
}

Result<std::string> LocateDotMvnDir(const Environment& env, const std::string& dir) {
  auto abs = env.Abs(dir);
  if (!abs.ok()) {
    return Error::Wrap(
        abs.error(),
        Sprintf("locateDotMvnDir: Couldn't get absolute path for directory \"%s\"", dir));
  }
  return LocateDotMvnDirBelow(*abs, GetVolumeName(*abs));
}

Result<std::string> LocateDotMvnDirBelow(const std::string& abs_dir, const std::string& volume) {
  std::string current = abs_dir;
  // The volume root itself is never examined.
  while (current != volume) {
    std::string candidate = JoinPath(current, ".mvn");
    if (IsKind(candidate, FileKind::kDirectory)) return candidate;
    std::string parent = PathDir(current);
    if (parent == current) break;
    current = parent;
  }
  return Error("locateDorMvnDir: Couldn't find .mvn dir for directory");
}

namespace {

std::vector<std::string> GetTokensFromFile(const std::string& path) {
  auto content = ReadWholeFile(path);
  if (!content.ok()) return {};
  std::vector<std::string> tokens;
  std::string token;
  for (char c : *content) {
    if (IsConfSpace(c)) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  if (!tokens.empty()) {
    logging::Debugf("Found tokens in .mvn file \"%s\": %s", path, ShownDotMvnTokens(tokens));
  }
  return tokens;
}

// The tokens as the DEBUG line shows them, joined by blanks, the value of every "-D" property
// whose name says it is secret (IsSecretPropertyName) shown as "***".
std::string ShownDotMvnTokens(const std::vector<std::string>& tokens) {
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (i > 0) out += ' ';
    if (!token.starts_with("-D")) {
      out += token;
      continue;
    }
    // "-Dname=value", or "-Dname" with the value in the next token (as ReadDotMvnInfo reads
    // them): a secret name's value is shown as the other property lines show it.
    const size_t eq = token.find('=');
    const std::string name = token.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    if (!IsSecretPropertyName(name)) {
      out += token;
    } else if (eq != std::string::npos) {
      out += token.substr(0, eq + 1) + ShownPropertyValue(name, token.substr(eq + 1));
    } else {
      out += token;
      if (i + 1 < tokens.size()) {
        out += ' ';
        out += ShownPropertyValue(name, tokens[++i]);
      }
    }
  }
  return out;
}

// The ids of a profile list ("a, !b,-c"), trimmed, empty ones left out.
std::vector<std::string> SplitProfileList(const std::string& list) {
  std::vector<std::string> ids;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string id = TrimUnicodeSpace(std::string_view(list).substr(start, comma - start));
    if (!id.empty() && id != "!" && id != "-" && id != "+") ids.push_back(std::move(id));
    start = comma + 1;
  }
  return ids;
}

}  // namespace

DotMvnInfo ReadDotMvnInfo(const std::string& dot_mvn_dir) {
  std::vector<std::string> tokens;
  std::string jvm_config = JoinPath(dot_mvn_dir, "jvm.config");
  if (IsKind(jvm_config, FileKind::kRegular)) {
    logging::Debug("Found jvm.config file in .mvn directory");
    tokens = GetTokensFromFile(jvm_config);
  }
  std::string maven_config = JoinPath(dot_mvn_dir, "maven.config");
  if (IsKind(maven_config, FileKind::kRegular)) {
    logging::Debug("Found maven.config file in .mvn directory");
    for (auto& t : GetTokensFromFile(maven_config)) tokens.push_back(std::move(t));
  }

  DotMvnInfo info;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    std::string name, value;
    size_t eq = token.find('=');
    if (eq != std::string::npos) {
      name = token.substr(0, eq);
      value = token.substr(eq + 1);
    } else {
      name = token;
      value = i + 1 < tokens.size() ? tokens[i + 1] : "";
    }
    if (token.starts_with("-D")) {
      std::string property = name.substr(2);
      // A property without a name could only ever match "${}", which is never substituted.
      if (property.empty()) continue;
      if (info.JvmProps.count(property) == 0) {
        info.JvmProps[property] = value;
        logging::Debugf("Found .mvn Java property \"%s\" with value \"%s\"", property,
                        ShownPropertyValue(property, value));
      }
    } else if (token.starts_with("-P") || token.starts_with("--activate-profiles")) {
      std::string list = value;
      if (token.starts_with("-P") && token != "-P" && eq == std::string::npos) {
        list = token.substr(2);
      }
      for (std::string id : SplitProfileList(list)) {
        if (id[0] == '!' || id[0] == '-') {
          info.InactiveProfiles.push_back(id.substr(1));
        } else {
          info.ActiveProfiles.push_back(id[0] == '+' ? id.substr(1) : id);
        }
        logging::Debugf("Found .mvn profile selection \"%s\"", id);
      }
    } else if (token.starts_with("--global-settings")) {
      if (info.SystemSettings.empty()) {
        info.SystemSettings = value;
        logging::Debugf("Found .mvn system settings file location \"%s\"", value);
      }
    } else if (token.starts_with("--settings")) {
      if (info.UserSettings.empty()) {
        info.UserSettings = value;
        logging::Debugf("Found .mvn user settings file location \"%s\"", value);
      }
    }
  }
  return info;
}

std::pair<std::string, PropertyMap> GetProjectConf(const Environment& env,
                                                   const std::string& project_dir,
                                                   DotMvnInfo* info_out) {
  DotMvnInfo info;
  auto dot_mvn = LocateDotMvnDir(env, project_dir);
  if (dot_mvn.ok()) {
    logging::Debugf("Found .mvn directory for project dir \"%s\"", project_dir);
    info = ReadDotMvnInfo(*dot_mvn);
  }
  std::string settings = info.UserSettings;
  if (settings.empty()) settings = info.SystemSettings;
  if (settings.empty()) {
    std::string m2 = CalcDefaultMavenHomeDir(env);
    if (!m2.empty()) settings = JoinPath(m2, "settings.xml");
  }
  if (!settings.empty() && !IsAbsPath(settings)) settings = JoinPath(project_dir, settings);
  if (info_out != nullptr) *info_out = info;
  return {settings, info.JvmProps};
}

namespace {

Result<MavenSettings> ParseSettingsFile(const Environment& env, const std::string& content) {
  MavenSettings settings;
  XmlDecoder decoder = XmlDecoder::Over(content);
  Status decoded = SettingsBinding().Decode(decoder, &settings);
  if (!decoded.ok()) {
    return Error::Wrap(decoded.error(), "parseSettingsFile: Settings file couldn't be parsed");
  }
  SetDefaultValues(env, &settings);
  return settings;
}

}  // namespace

Result<MavenSettings> ResolveSettingsFile(const Environment& env, const std::string& path,
                                          const PropertyMap& jvm_props,
                                          const MavenSettings& defaults) {
  logging::Debugf("Parsing settings file \"%s\"", path);
  auto content = ReadWholeFile(path);
  if (!content.ok()) {
    logging::Warnf("An error occurred when reading the Maven settings file \"%s\". %s", path,
                   content.error().Text());
    return Error::Wrap(content.error(), "Error parsing settings file");
  }
  PropertyMap own;
  auto parsed_props = ParseSettingsXmlProperties(*content);
  if (parsed_props.ok()) {
    own = std::move(parsed_props).value();
  } else {
    logging::Debugf("Couldn't parse settings.xml properties: %s", parsed_props.error().Text());
  }
  ResolverProvider provider = NewResolverProvider(env, jvm_props);
  Resolver resolver = provider.NewResolver(own, GetSettingsCalcProperties(env, path));
  std::string substituted = ReplacePomProperties(*content, resolver);
  if (!resolver.Failure.ok()) {
    logging::Warnf("An error occurred when parsing the Maven settings file \"%s\". %s", path,
                   resolver.Failure.error().Text());
    return Error::Wrap(resolver.Failure.error(), "Error parsing settings file");
  }

  auto settings = ParseSettingsFile(env, substituted);
  if (!settings.ok()) {
    logging::Debug(
        "Parsing settings.xml with resolved properties failed. Retrying parsing the original "
        "file.");
    settings = ParseSettingsFile(env, *content);
    if (!settings.ok()) {
      logging::Warnf("An error occurred when parsing the Maven settings file \"%s\". %s", path,
                     settings.error().Text());
      return Error::Wrap(settings.error(), "Error parsing settings file");
    }
  }
  if (!settings->LocalRepository.empty()) {
    logging::Infof("Using settings defined local cache \"%s\"", settings->LocalRepository);
  } else {
    settings->LocalRepository = defaults.LocalRepository;
  }
  return settings;
}

MavenConf LoadConf(const Environment& env, const std::string& project_dir) {
  MavenSettings defaults;
  defaults.LocalRepository = CalcDefaultMavenCacheLocation(env);
  DotMvnInfo info;
  auto [path, properties] = GetProjectConf(env, project_dir, &info);
  if (!path.empty()) {
    logging::Debugf("Using maven settings file \"%s\"", path);
    Result<FileKind> kind = StatPath(path);
    if (!kind.ok()) {
      logging::Debugf("An error occurred accessing the Maven settings file \"%s\". %s", path,
                      kind.error().Text());
    } else if (*kind == FileKind::kAbsent) {
      logging::Debugf("Maven settings file \"%s\" doesn't exist, skipping settings parsing", path);
    } else if (*kind != FileKind::kRegular) {
      logging::Warnf(
          "Identified Maven settings file \"%s\" is not a regular file, skipping settings "
          "parsing",
          path);
    } else {
      auto settings = ResolveSettingsFile(env, path, properties, defaults);
      if (settings.ok()) {
        return MavenConf{std::move(settings).value(), properties, info.ActiveProfiles,
                         info.InactiveProfiles};
      }
    }
  } else {
    logging::Warn("Settings file location couldn't be found");
  }
  return MavenConf{defaults, properties, info.ActiveProfiles, info.InactiveProfiles};
}

}  // namespace tw::maven
