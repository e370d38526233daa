#include "maven/java_model.h"

#include <optional>
#include <set>

#include "maven/java_model_internal.h"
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

namespace {

// ArtifactText, appended to `text` (which has room for `more` bytes after it).
void AppendArtifactText(std::string& text, std::string_view group_id, std::string_view artifact_id,
                        std::string_view type, std::string_view classifier,
                        std::string_view version, size_t more) {
  const ArtifactType* known = FindArtifactType(type);
  const std::string_view type_id = known != nullptr ? std::string_view(known->Id) : type;
  text.reserve(text.size() + group_id.size() + artifact_id.size() + type_id.size() +
               classifier.size() + version.size() + 4 + more);
  text.append(group_id).append(":").append(artifact_id).append(":").append(type_id);
  if (!classifier.empty()) text.append(":").append(classifier);
  text.append(":").append(version);
}

}  // namespace

std::string JavaDependency::String() const {
  static const JavaCoordinates kNone;
  const JavaCoordinates& c = Coordinates ? *Coordinates : kNone;
  // Made for every identifier: grown once, the scope and the shading jar included.
  std::string text;
  AppendArtifactText(text, c.GroupId, c.ArtifactId, c.Type, Classifier, c.Version,
                     Scope.size() + 1 + (ShadedBy.empty() ? 0 : ShadedBy.size() + 10));
  if (!Scope.empty()) text.append(":").append(Scope);
  if (!ShadedBy.empty()) text.append("-shadedBy:").append(ShadedBy);
  return text;
}

std::string JavaDependency::Uuid() const { return StringToUniqueID(String()); }

SettingsInfo NewSettingsInfo() { return SettingsInfo{}; }

const std::map<std::string, ArtifactType>& MavenArtifactTypeRegistry() {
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
  const auto& registry = MavenArtifactTypeRegistry();
  // Nearly every dependency is a jar or a POM.
  static const ArtifactType* const kJar = &registry.at("jar");
  static const ArtifactType* const kPom = &registry.at("pom");
  if (type.empty() || type == "jar") return kJar;
  if (type == "pom") return kPom;
  auto it = registry.find(std::string(type));
  return it != registry.end() ? &it->second : nullptr;
}

std::string ArtifactText(std::string_view group_id, std::string_view artifact_id,
                         std::string_view type, std::string_view classifier,
                         std::string_view version) {
  std::string text;
  AppendArtifactText(text, group_id, artifact_id, type, classifier, version, 0);
  return text;
}

ArtifactType LookupArtifactType(std::string_view type) {
  if (const ArtifactType* known = FindArtifactType(type)) return *known;
  std::string name(type);
  return ArtifactType{name, name, "", false, false};
}

RepositoryList ShareRepositories(std::vector<JavaRepository> repositories) {
  return std::make_shared<const std::vector<JavaRepository>>(std::move(repositories));
}

namespace {

// The bytes a layout segment keeps as they are; every other byte is percent-encoded.
struct KeptBytes {
  bool Keep[256];
  constexpr KeptBytes() : Keep() {
    for (int c = 0; c < 256; ++c) {
      Keep[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '~' || c == '$' || c == '&' || c == '+' ||
                c == ':' || c == '=' || c == '@';
    }
  }
};
constexpr KeptBytes kKept;

void AppendEscapedSegment(std::string& out, std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t start = 0;
  for (size_t i = 0; i < segment.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(segment[i]);
    if (kKept.Keep[c]) continue;
    out.append(segment.substr(start, i - start));
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
    start = i + 1;
  }
  out.append(segment.substr(start));
}

// A repository layout path made a segment at a time: segments are encoded and joined with "/",
// empty ones vanish, and a "." or ".." segment (which would take the path out of the layout)
// is refused.
class LayoutPath {
 public:
  LayoutPath() = default;
  // With room for a path of about `expected` bytes (grown once, not at every segment).
  explicit LayoutPath(size_t expected) { path_.reserve(expected); }

  LayoutPath& Add(std::string_view raw) {
    if (!error_.ok()) return *this;
    const size_t mark = path_.size();
    if (mark > 0) path_ += '/';
    const size_t start = path_.size();
    AppendEscapedSegment(path_, raw);
    std::string_view segment(path_.data() + start, path_.size() - start);
    if (segment == "." || segment == "..") {
      error_ = Errorf("path segment %q is not allowed in a repository path", std::string(segment));
    }
    if (segment.empty() || !error_.ok()) path_.resize(mark);
    return *this;
  }
  // The group's dot-separated parts, one segment each.
  LayoutPath& AddGroup(std::string_view group_id) {
    size_t start = 0;
    while (true) {
      size_t dot = group_id.find('.', start);
      Add(group_id.substr(start, dot == std::string_view::npos ? dot : dot - start));
      if (dot == std::string_view::npos) return *this;
      start = dot + 1;
    }
  }
  Result<std::string> Finish() {
    TW_RETURN_IF_ERROR(error_);
    return std::move(path_);
  }

 private:
  std::string path_;
  Status error_;  // the first refused segment
};

Result<std::string> MetadataPath(const JavaCoordinates& c, std::string_view file) {
  if (c.GroupId.empty()) return Error("group id is empty");
  if (c.ArtifactId.empty()) return Error("artifact id is empty");
  LayoutPath path;
  path.AddGroup(c.GroupId).Add(c.ArtifactId).Add(file);
  return path.Finish();
}

}  // namespace

std::string EscapeLayoutSegment(std::string_view segment) {
  std::string out;
  AppendEscapedSegment(out, segment);
  return out;
}

namespace {

Result<std::string> ArtifactPath(const JavaCoordinates& c, std::string_view type,
                                 const std::string& own_classifier) {
  if (c.GroupId.empty()) return Error("group id is empty");
  if (c.ArtifactId.empty()) return Error("artifact id is empty");
  if (c.Version.empty()) return Error("version is empty");
  const ArtifactType* known = FindArtifactType(type);
  static const std::string kNoClassifier;
  const std::string& classifier = !own_classifier.empty() ? own_classifier
                                  : known != nullptr      ? known->Classifier
                                                          : kNoClassifier;
  const std::string_view extension = known != nullptr ? std::string_view(known->Extension) : type;
  std::string file;
  file.reserve(c.ArtifactId.size() + c.Version.size() + classifier.size() + extension.size() + 3);
  file.append(c.ArtifactId).append("-").append(c.Version);
  if (!classifier.empty()) file.append("-").append(classifier);
  file.append(".").append(extension);
  LayoutPath path(c.GroupId.size() + c.ArtifactId.size() + c.Version.size() + file.size() + 8);
  path.AddGroup(c.GroupId).Add(c.ArtifactId).Add(c.Version).Add(file);
  return path.Finish();
}

}  // namespace

Result<std::string> TransformDependencyToPrimaryArtifactPath(const JavaDependency& dependency) {
  static const JavaCoordinates kNone;
  const JavaCoordinates& c = dependency.Coordinates ? *dependency.Coordinates : kNone;
  return ArtifactPath(c, c.Type, dependency.Classifier);
}

Result<std::string> TransformCoordinatesToPomPath(const JavaCoordinates& coordinates) {
  static const std::string kNoClassifier;
  return ArtifactPath(coordinates, "pom", kNoClassifier);
}

Result<std::string> TransformDependencyToRemoteMetadataPath(const JavaCoordinates& coordinates) {
  return MetadataPath(coordinates, "maven-metadata.xml");
}

Result<std::string> TransformDependencyToLocalMetadataPath(const JavaCoordinates& coordinates,
                                                           const std::string& repository_id) {
  return MetadataPath(coordinates, "maven-metadata-" + repository_id + ".xml");
}

std::shared_ptr<JavaCoordinates> CloneCoordinates(const std::shared_ptr<JavaCoordinates>& c) {
  return c ? std::make_shared<JavaCoordinates>(*c) : nullptr;
}

std::shared_ptr<JavaDependencyExclusion> CloneDependencyExclusion(
    const std::shared_ptr<JavaDependencyExclusion>& e) {
  return e ? std::make_shared<JavaDependencyExclusion>(*e) : nullptr;
}

JavaDependencyPtr CopyDependency(const JavaDependency& dependency) {
  auto copy = std::make_shared<JavaDependency>(dependency);
  copy->Coordinates = CloneCoordinates(dependency.Coordinates);
  for (auto& e : copy->Exclusions) e = CloneDependencyExclusion(e);
  return copy;
}

JavaDependencyPtr CloneDependency(const ConstJavaDependencyPtr& dependency) {
  return dependency ? CopyDependency(*dependency) : nullptr;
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
