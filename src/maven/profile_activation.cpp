#include "maven/profile_activation.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "maven/profile_activation_internal.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::maven {
namespace {

constexpr const char* kDefaultJavaVersion = "17";

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Splits at any of the separator characters, dropping empty trailing parts as Java's split does.
std::vector<std::string> Split(const std::string& text, std::string_view separators) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

long long Number(const std::string& token) {
  long long value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > 1000000000LL) return value;
  }
  return value;
}

struct RangeBound {
  std::string Value;
  bool Closed = false;
};

// Compares the version with one bound of a jdk range on its first three numeric parts.
int RelationOrder(const std::string& version, const RangeBound& bound, bool left) {
  if (bound.Value.empty()) return left ? 1 : -1;
  std::string cleaned;
  for (char c : version) {
    if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_') cleaned += c;
  }
  std::vector<std::string> value_tokens = Split(cleaned, ".-_");
  std::vector<std::string> bound_tokens = Split(bound.Value, ".");
  value_tokens.resize(std::max<size_t>(value_tokens.size(), 3), "0");
  bound_tokens.resize(std::max<size_t>(bound_tokens.size(), 3), "0");
  for (size_t i = 0; i < 3; ++i) {
    long long x = Number(value_tokens[i]);
    long long y = Number(bound_tokens[i]);
    if (x < y) return -1;
    if (x > y) return 1;
  }
  if (!bound.Closed) return left ? -1 : 1;
  return 0;
}

bool InRange(const std::string& version, const std::string& range) {
  std::vector<RangeBound> bounds;
  auto strip = [](std::string token, char c) {
    token.erase(std::remove(token.begin(), token.end(), c), token.end());
    return token;
  };
  for (const std::string& token : Split(range, ",")) {
    if (token.starts_with("[")) {
      bounds.push_back({strip(token, '['), true});
    } else if (token.starts_with("(")) {
      bounds.push_back({strip(token, '('), false});
    } else if (!token.empty() && token.back() == ']') {
      bounds.push_back({strip(token, ']'), true});
    } else if (!token.empty() && token.back() == ')') {
      bounds.push_back({strip(token, ')'), false});
    } else if (token.empty()) {
      bounds.push_back({"", false});
    }
  }
  if (bounds.empty()) return false;
  if (bounds.size() < 2) bounds.push_back({"99999999", false});
  int left = RelationOrder(version, bounds[0], true);
  if (left == 0) return true;
  if (left < 0) return false;
  return RelationOrder(version, bounds[1], false) <= 0;
}

// A condition text with an optional leading "!": whether `matches` holds, negated by the "!".
template <class Fn>
bool Negatable(const std::string& condition, Fn matches) {
  if (condition.starts_with("!")) return !matches(condition.substr(1));
  return matches(condition);
}

std::string Lookup(const ProfileActivationContext& context, const std::string& name) {
  if (auto found = context.UserProperties.find(name); found != context.UserProperties.end()) {
    return found->second;
  }
  if (auto found = context.SystemProperties.find(name); found != context.SystemProperties.end()) {
    return found->second;
  }
  return "";
}

bool OsConditionHolds(const PomXmlActivation& a, const ProfileActivationContext& context) {
  const std::string name = LowerAscii(Lookup(context, "os.name"));
  const std::string arch = LowerAscii(Lookup(context, "os.arch"));
  const std::string version = LowerAscii(Lookup(context, "os.version"));
  const std::string family = TrimUnicodeSpace(a.OsFamily);
  if (!family.empty() && !Negatable(LowerAscii(family), [&](const std::string& f) {
        // The families Maven's operating system check knows that include Linux.
        return f == "unix";
      })) {
    return false;
  }
  const std::string os_name = TrimUnicodeSpace(a.OsName);
  if (!os_name.empty() &&
      !Negatable(LowerAscii(os_name), [&](const std::string& n) { return n == name; })) {
    return false;
  }
  const std::string os_arch = TrimUnicodeSpace(a.OsArch);
  if (!os_arch.empty() &&
      !Negatable(LowerAscii(os_arch), [&](const std::string& n) { return n == arch; })) {
    return false;
  }
  const std::string os_version = TrimUnicodeSpace(a.OsVersion);
  if (!os_version.empty() &&
      !Negatable(LowerAscii(os_version), [&](const std::string& n) { return n == version; })) {
    return false;
  }
  return true;
}

bool PropertyConditionHolds(const PomXmlActivation& a, const ProfileActivationContext& context) {
  std::string name = TrimUnicodeSpace(a.PropertyName);
  bool reverse_name = false;
  if (name.starts_with("!")) {
    reverse_name = true;
    name = name.substr(1);
  }
  if (name.empty()) return false;
  auto user = context.UserProperties.find(name);
  auto system = context.SystemProperties.find(name);
  const std::string* actual = user != context.UserProperties.end()       ? &user->second
                              : system != context.SystemProperties.end() ? &system->second
                                                                         : nullptr;
  std::string expected = TrimUnicodeSpace(a.PropertyValue);
  if (!expected.empty()) {
    bool reverse_value = false;
    if (expected.starts_with("!")) {
      reverse_value = true;
      expected = expected.substr(1);
    }
    bool equal = actual != nullptr && *actual == expected;
    return reverse_value ? !equal : equal;
  }
  bool set = actual != nullptr && !actual->empty();
  return reverse_name ? !set : set;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A file condition's path: ${basedir} and ${project.basedir} are the POM's directory, a
// relative path is taken from there.
std::string FileConditionPath(std::string path, const std::string& pom_dir) {
  for (const std::string reference : {"${basedir}", "${project.basedir}"}) {
    for (size_t at = path.find(reference); at != std::string::npos; at = path.find(reference)) {
      path.replace(at, reference.size(), pom_dir);
    }
  }
  if (!IsAbsPath(path)) path = JoinPath(pom_dir, path);
  return path;
}

bool FileConditionHolds(const PomXmlActivation& a, const std::string& pom_dir) {
  const std::string exists = TrimUnicodeSpace(a.FileExists);
  const std::string missing = TrimUnicodeSpace(a.FileMissing);
  if (!exists.empty()) return Exists(FileConditionPath(exists, pom_dir));
  if (!missing.empty()) return !Exists(FileConditionPath(missing, pom_dir));
  return false;
}

// Whether the profile has conditions and all of them hold.
bool ConditionsHold(const PomXmlProfile& profile, const ProfileActivationContext& context,
                    const std::string& pom_dir) {
  if (!profile.HasActivation) return false;
  const PomXmlActivation& a = profile.Activation;
  bool present = false;
  bool holds = true;
  if (a.HasJdk && !TrimUnicodeSpace(a.Jdk).empty()) {
    present = true;
    holds = holds && JdkConditionHolds(TrimUnicodeSpace(a.Jdk), Lookup(context, "java.version"));
  }
  if (a.HasOs) {
    present = true;
    holds = holds && OsConditionHolds(a, context);
  }
  if (a.HasProperty) {
    present = true;
    holds = holds && PropertyConditionHolds(a, context);
  }
  if (a.HasFile &&
      (!TrimUnicodeSpace(a.FileExists).empty() || !TrimUnicodeSpace(a.FileMissing).empty())) {
    present = true;
    holds = holds && FileConditionHolds(a, pom_dir);
  }
  return present && holds;
}

std::string KeyOf(const PomXmlDependency& d) {
  std::string type = TrimUnicodeSpace(d.Type());
  return TrimUnicodeSpace(d.GroupId) + ":" + TrimUnicodeSpace(d.ArtifactId) + ":" +
         (type.empty() ? std::string("jar") : type) + ":" + TrimUnicodeSpace(d.Classifier());
}

// The profile's entry merged over the model's: the fields the profile sets win, exclusions are
// joined.
void MergeDependency(PomXmlDependency& target, const PomXmlDependency& source) {
  if (!source.Version.empty()) target.Version = source.Version;
  for (auto field : {&PomXmlDependencyDetails::Scope, &PomXmlDependencyDetails::FilePath,
                     &PomXmlDependencyDetails::Optional}) {
    if (!(source.Details().*field).empty()) target.Set(field, source.Details().*field);
  }
  for (const PomXmlDependencyExclusion& e : source.Exclusions) {
    bool known = false;
    for (const PomXmlDependencyExclusion& have : target.Exclusions) {
      known = known || (have.GroupId == e.GroupId && have.ArtifactId == e.ArtifactId);
    }
    if (!known) target.Exclusions.push_back(e);
  }
}

void MergeDependencies(std::vector<PomXmlDependency>& target,
                       const std::vector<PomXmlDependency>& source) {
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < target.size(); ++i) index.emplace(KeyOf(target[i]), i);
  for (const PomXmlDependency& d : source) {
    auto [slot, added] = index.emplace(KeyOf(d), target.size());
    if (added) {
      target.push_back(d);
    } else {
      MergeDependency(target[slot->second], d);
    }
  }
}

}  // namespace

ProfileActivationContext NewProfileActivationContext(const PropertyMap& user_properties,
                                                     std::vector<std::string> active_ids,
                                                     std::vector<std::string> inactive_ids) {
  ProfileActivationContext context;
  context.UserProperties = user_properties;
  auto java = user_properties.find("java.version");
  context.SystemProperties = {
      {"java.version", java != user_properties.end() ? java->second : kDefaultJavaVersion},
      {"os.name", "Linux"},
      {"os.arch", "amd64"},
      {"file.separator", "/"},
      {"path.separator", ":"},
      {"line.separator", "\n"},
  };
  context.ActiveProfileIds = std::move(active_ids);
  context.InactiveProfileIds = std::move(inactive_ids);
  return context;
}

ProfileActivationContext WithoutProfileIds(const ProfileActivationContext& context) {
  ProfileActivationContext copy = context;
  copy.ActiveProfileIds.clear();
  copy.InactiveProfileIds.clear();
  return copy;
}

bool JdkConditionHolds(const std::string& jdk, const std::string& java_version) {
  if (jdk.starts_with("!")) return !java_version.starts_with(jdk.substr(1));
  if (jdk.starts_with("[") || jdk.starts_with("(")) return InRange(java_version, jdk);
  return java_version.starts_with(jdk);
}

std::vector<size_t> SelectActiveProfiles(const std::vector<PomXmlProfile>& profiles,
                                         const ProfileActivationContext& context,
                                         const std::string& pom_dir) {
  std::vector<size_t> active;
  std::vector<size_t> by_default;
  for (size_t i = 0; i < profiles.size(); ++i) {
    const PomXmlProfile& profile = profiles[i];
    const std::string id = TrimUnicodeSpace(profile.Id);
    if (Contains(context.InactiveProfileIds, id)) continue;
    if (Contains(context.ActiveProfileIds, id) || ConditionsHold(profile, context, pom_dir)) {
      logging::Debugf("Profile \"%s\" is active", id);
      active.push_back(i);
    } else if (profile.HasActivation &&
               LowerAscii(TrimUnicodeSpace(profile.Activation.ActiveByDefault)) == "true") {
      by_default.push_back(i);
    }
  }
  if (active.empty()) return by_default;
  return active;
}

PomXml InjectProfiles(const PomXml& pom, const std::vector<size_t>& active) {
  if (active.empty()) return pom;
  PomXml merged = pom;
  for (size_t i : active) {
    if (i >= pom.Profiles.size()) continue;
    const PomXmlProfile& profile = pom.Profiles[i];
    MergeDependencies(merged.Dependencies, profile.Dependencies);
    MergeDependencies(merged.DependencyManagement, profile.DependencyManagement);
    for (const MavenRepositoryXml& repository : profile.Repositories) {
      auto same = std::find_if(merged.Repositories.begin(), merged.Repositories.end(),
                               [&](const MavenRepositoryXml& r) {
                                 return TrimUnicodeSpace(r.Id) == TrimUnicodeSpace(repository.Id);
                               });
      if (same != merged.Repositories.end()) {
        *same = repository;
      } else {
        merged.Repositories.push_back(repository);
      }
    }
    merged.Modules.insert(merged.Modules.end(), profile.Modules.begin(), profile.Modules.end());
    merged.Plugins.insert(merged.Plugins.end(), profile.Plugins.begin(), profile.Plugins.end());
  }
  return merged;
}

PropertyMap InjectProfileProperties(const PropertyMap& properties,
                                    const std::vector<PomXmlProfile>& profiles,
                                    const std::vector<size_t>& active) {
  if (active.empty()) return properties;
  PropertyMap merged = properties;
  for (size_t i : active) {
    if (i >= profiles.size()) continue;
    for (const MavenProperty& p : profiles[i].Properties) merged[p.Id] = TrimUnicodeSpace(p.Value);
  }
  return merged;
}

}  // namespace tw::maven
