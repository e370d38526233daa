#include "maven/java_model.h"

#include <set>

#include "util/format.h"
#include "util/paths.h"

namespace tw::maven {

std::string JavaCoordinates::String() const {
  return Sprintf("%s:%s:%s:%s", GroupId, ArtifactId, Type.empty() ? std::string("jar") : Type,
                 Version);
}

std::string JavaCoordinates::ConflictId() const { return GroupId + ":" + ArtifactId; }

bool HasConflictId(const JavaCoordinates* coordinates) {
  return coordinates != nullptr && !coordinates->GroupId.empty() &&
         !coordinates->ArtifactId.empty();
}

bool EqualConflictId(const JavaCoordinates& a, const JavaCoordinates& b) {
  return a.GroupId == b.GroupId && a.ArtifactId == b.ArtifactId;
}

std::string JavaDependency::String() const {
  static const JavaCoordinates kNone;
  const JavaCoordinates& c = Coordinates ? *Coordinates : kNone;
  const ArtifactType* known = FindArtifactType(c.Type);
  const std::string& type_id = known != nullptr ? known->Id : c.Type;
  std::string text;
  text.reserve(c.GroupId.size() + c.ArtifactId.size() + type_id.size() + Classifier.size() +
               c.Version.size() + Scope.size() + (ShadedBy.empty() ? 0 : ShadedBy.size() + 10) +
               6);
  text.append(c.GroupId).append(":").append(c.ArtifactId).append(":").append(type_id);
  if (!Classifier.empty()) text.append(":").append(Classifier);
  text.append(":").append(c.Version);
  if (!Scope.empty()) text.append(":").append(Scope);
  if (!ShadedBy.empty()) text.append("-shadedBy:").append(ShadedBy);
  return text;
}

std::string JavaDependency::Uuid() const { return StringToUniqueID(String()); }

SettingsInfo NewSettingsInfo() { return SettingsInfo{}; }

const std::map<std::string, ArtifactType>& mavenArtifactTypeRegistry() {
  static const auto* registry = [] {
    auto* m = new std::map<std::string, ArtifactType>();
    const ArtifactType types[] = {
        {"pom", "pom", "", false, false},
        {"maven-plugin", "jar", "", false, false},
        {"jar", "jar", "", false, true},
        {"ejb", "jar", "", false, true},
        {"ejb-client", "jar", "client", false, true},
        {"test-jar", "jar", "tests", false, true},
        {"javadoc", "jar", "javadoc", false, true},
        {"java-source", "jar", "sources", false, false},
        {"war", "war", "", true, false},
        {"ear", "ear", "", true, false},
        {"rar", "rar", "", true, false},
        {"par", "par", "", true, false},
    };
    for (const ArtifactType& t : types) (*m)[t.Id] = t;
    return m;
  }();
  return *registry;
}

const ArtifactType* FindArtifactType(std::string_view type) {
  const auto& registry = mavenArtifactTypeRegistry();
  auto it = registry.find(type.empty() ? std::string("jar") : std::string(type));
  return it != registry.end() ? &it->second : nullptr;
}

ArtifactType LookupArtifactType(std::string_view type) {
  if (const ArtifactType* known = FindArtifactType(type)) return *known;
  std::string name(type);
  return ArtifactType{name, name, "", false, false};
}

RepositoryList ShareRepositories(std::vector<JavaRepository> repositories) {
  return std::make_shared<const std::vector<JavaRepository>>(std::move(repositories));
}

std::string EscapeLayoutSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '~' || c == '$' || c == '&' ||
                c == '+' || c == ':' || c == '=' || c == '@';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

namespace {

// Joins encoded segments with "/"; empty segments vanish. A "." or ".." segment would take
// the path out of the repository layout and is refused.
Result<std::string> JoinLayoutSegments(const std::vector<std::string>& raw) {
  std::string path;
  for (const std::string& s : raw) {
    std::string segment = EscapeLayoutSegment(s);
    if (segment.empty()) continue;
    if (segment == "." || segment == "..") {
      return Errorf("path segment %q is not allowed in a repository path", segment);
    }
    if (!path.empty()) path += "/";
    path += segment;
  }
  return path;
}

std::vector<std::string> GroupSegments(const std::string& group_id) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (true) {
    size_t dot = group_id.find('.', start);
    segments.push_back(group_id.substr(start, dot == std::string::npos ? dot : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return segments;
}

Result<std::vector<std::string>> MetadataDirSegments(const JavaCoordinates& c) {
  if (c.GroupId.empty()) return Error("group id is empty");
  if (c.ArtifactId.empty()) return Error("artifact id is empty");
  std::vector<std::string> segments = GroupSegments(c.GroupId);
  segments.push_back(c.ArtifactId);
  return segments;
}

}  // namespace

Result<std::string> TransformDependencyToPrimaryArtifactPath(const JavaDependency& dependency) {
  static const JavaCoordinates kNone;
  const JavaCoordinates& c = dependency.Coordinates ? *dependency.Coordinates : kNone;
  if (c.GroupId.empty()) return Error("group id is empty");
  if (c.ArtifactId.empty()) return Error("artifact id is empty");
  if (c.Version.empty()) return Error("version is empty");
  std::vector<std::string> segments = GroupSegments(c.GroupId);
  segments.push_back(c.ArtifactId);
  segments.push_back(c.Version);
  ArtifactType type = LookupArtifactType(c.Type);
  std::string classifier = !dependency.Classifier.empty() ? dependency.Classifier : type.Classifier;
  std::string file = c.ArtifactId + "-" + c.Version;
  if (!classifier.empty()) file += "-" + classifier;
  file += "." + type.Extension;
  segments.push_back(file);
  return JoinLayoutSegments(segments);
}

Result<std::string> TransformDependencyToRemoteMetadataPath(const JavaCoordinates& coordinates) {
  TW_TRY(std::vector<std::string> segments, MetadataDirSegments(coordinates));
  segments.push_back("maven-metadata.xml");
  return JoinLayoutSegments(segments);
}

Result<std::string> TransformDependencyToLocalMetadataPath(const JavaCoordinates& coordinates,
                                                           const std::string& repository_id) {
  TW_TRY(std::vector<std::string> segments, MetadataDirSegments(coordinates));
  segments.push_back(Sprintf("maven-metadata-%s.xml", repository_id));
  return JoinLayoutSegments(segments);
}

std::shared_ptr<JavaCoordinates> CloneCoordinates(const std::shared_ptr<JavaCoordinates>& c) {
  return c ? std::make_shared<JavaCoordinates>(*c) : nullptr;
}

std::shared_ptr<JavaDependencyExclusion> CloneDependencyExclusion(
    const std::shared_ptr<JavaDependencyExclusion>& e) {
  return e ? std::make_shared<JavaDependencyExclusion>(*e) : nullptr;
}

JavaDependencyPtr CloneDependency(const JavaDependencyPtr& dependency) {
  if (!dependency) return nullptr;
  auto copy = std::make_shared<JavaDependency>(*dependency);
  copy->Coordinates = CloneCoordinates(dependency->Coordinates);
  for (auto& e : copy->Exclusions) e = CloneDependencyExclusion(e);
  return copy;
}

std::shared_ptr<JavaRepository> CloneRepository(const std::shared_ptr<JavaRepository>& r) {
  return r ? std::make_shared<JavaRepository>(*r) : nullptr;
}

JavaDependencyList CloneDependencies(const JavaDependencyList& dependencies) {
  JavaDependencyList out;
  out.reserve(dependencies.size());
  for (const auto& d : dependencies) out.push_back(CloneDependency(d));
  return out;
}

JavaDependencyList AggregateDependencies(const JavaDependencyList& dominant,
                                         const JavaDependencyList& recessive) {
  if (recessive.empty()) return dominant;
  static const JavaCoordinates kNone;
  auto text = [](const JavaDependencyPtr& d) {
    return (d && d->Coordinates ? *d->Coordinates : kNone).String();
  };
  JavaDependencyList out;
  std::set<std::string> seen;
  for (const auto& d : dominant) {
    out.push_back(d);
    seen.insert(text(d));
  }
  for (const auto& d : recessive) {
    if (seen.insert(text(d)).second) out.push_back(d);
  }
  return out;
}

}  // namespace tw::maven
