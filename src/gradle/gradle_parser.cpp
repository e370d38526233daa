#include "gradle/gradle_parser.h"

#include <set>

#include "gradle/file_text.h"
#include "gradle/gradle_regexes.h"
#include "util/format.h"
#include "util/logging.h"

namespace tw::gradle {
namespace {

constexpr char kMavenCentralUrl[] = "https://repo.maven.apache.org/maven2/";
constexpr char kJcenterUrl[] = "https://jcenter.bintray.com/";
constexpr char kGoogleUrl[] = "https://dl.google.com/dl/android/maven2/";

std::shared_ptr<JavaDependency> NewDependency(const std::string& type, std::string_view group,
                                              std::string_view artifact, std::string_view version,
                                              std::string_view classifier) {
  auto coordinates = std::make_shared<JavaCoordinates>();
  coordinates->GroupId = std::string(group);
  coordinates->ArtifactId = std::string(artifact);
  coordinates->Version = std::string(version);
  coordinates->Type = "jar";
  auto dep = std::make_shared<JavaDependency>();
  dep->Coordinates = std::move(coordinates);
  dep->Type = type;
  dep->Classifier = std::string(classifier);
  return dep;
}

JavaRepository NewRepository(std::string id, std::string name, std::string url) {
  JavaRepository repo;
  repo.Id = std::move(id);
  repo.Name = std::move(name);
  repo.Url = std::move(url);
  return repo;
}

std::string WithLeadingColon(std::string_view path) {
  if (!path.empty() && path.front() == ':') return std::string(path);
  return ":" + std::string(path);
}

// The maven::kDependencyTypeProject record of a module, named the settings way (inner colons kept, "(root)" for
// the root module) or the build-script way (inner colons turned into hyphens).
std::shared_ptr<JavaDependency> NewModuleRecord(const std::string& module_path, bool settings_style,
                                                const std::string& location) {
  std::string name = module_path.substr(1);
  if (settings_style) {
    if (module_path == ":") name = "(root)";
  } else {
    for (char& c : name) {
      if (c == ':') c = '-';
    }
  }
  auto dep = NewDependency(maven::kDependencyTypeProject, "module-" + name, "module-" + name, "", "");
  dep->ProjectDependencyFilePath = location;
  return dep;
}

bool IsBlankText(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

bool EndsWithLowered(std::string_view path, std::string_view suffix) {
  if (path.size() < suffix.size()) return false;
  std::string_view tail = path.substr(path.size() - suffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

const std::map<std::string, JavaRepository>& builtInRepositories() {
  static const auto* table = new std::map<std::string, JavaRepository>{
      {"mavenCentral",
       NewRepository("builtIn-mavenCentral", "Maven Central Repository", kMavenCentralUrl)},
      {"jcenter", NewRepository("builtIn-jcenter", "Jcenter Maven Repository", kJcenterUrl)},
      {"google", NewRepository("builtIn-google", "Google's Maven Repository", kGoogleUrl)},
  };
  return *table;
}

const std::map<std::string, std::shared_ptr<JavaDependency>>& builtInDependencies() {
  static const auto* table = new std::map<std::string, std::shared_ptr<JavaDependency>>{
      {"gradle-core-api", NewDependency(maven::kDependencyTypeExternal, "org.gradle", "gradle-core-api", "", "")},
      {"gradle-test-kit", NewDependency(maven::kDependencyTypeExternal, "org.gradle", "gradle-test-kit", "", "")},
  };
  return *table;
}

namespace {
// Both tables are built while the program starts.
[[maybe_unused]] const auto& kBuiltInRepositories = builtInRepositories();
[[maybe_unused]] const auto& kBuiltInDependencies = builtInDependencies();
}  // namespace

JavaDependencyList identifyThirdPartyDependencies(std::string_view text) {
  const GradleRegexes& re = gradleRegexes();
  JavaDependencyList deps;
  for (const Submatches& m : FindAllSubmatches(re.depsRe, text)) {
    // The text before the opening quote, including the "(" or blank that the pattern takes
    // right before it: with group 1 alone, project(':a:b') would pass for external coordinates.
    std::string_view before = m[0].substr(0, m[1].size() + 1);
    if (MatchesAnywhere(re.isProjectRe, before)) continue;
    std::string_view group = m[2], artifact = m[3], version = m[4], classifier = m[5];
    // Coordinates never hold a "/": a quoted URL with a port ('http://host:8081/x') has the
    // pattern's shape but is no dependency.
    if (group.find('/') != std::string_view::npos ||
        artifact.find('/') != std::string_view::npos) {
      continue;
    }
    if (IsBlankText(version)) {
      version = m[5];
      classifier = std::string_view();
    }
    logging::Debugf("GradleParser identified Dependency-> gid:%s aid:%s v:%s, c:%s", group,
                    artifact, version, classifier);
    deps.push_back(NewDependency(maven::kDependencyTypeExternal, group, artifact, version, classifier));
  }
  for (const Submatches& m : FindAllSubmatches(re.depsParamRe, text)) {
    logging::Debugf("GradleParser identified Dependency-> gid:%s aid:%s v:%s, c:%s ", m[1], m[2],
                    m[3], m[4]);
    deps.push_back(NewDependency(maven::kDependencyTypeExternal, m[1], m[2], m[3], m[4]));
  }
  if (MatchesAnywhere(re.pluginDependenciesRe, text)) {
    for (const char* key : {"gradle-core-api", "gradle-test-kit"}) {
      const std::shared_ptr<JavaDependency>& dep = builtInDependencies().at(key);
      logging::Debugf("GradleParser identified Dependency-> gid:%s aid:%s v:%s, c:%s ",
                      dep->Coordinates->GroupId, dep->Coordinates->ArtifactId,
                      dep->Coordinates->Version, dep->Classifier);
      deps.push_back(dep);
    }
  }
  return deps;
}

std::vector<JavaRepository> identifyRepositories(std::string_view text) {
  const GradleRegexes& re = gradleRegexes();
  std::vector<JavaRepository> repos;
  int i = 0;
  for (const Submatches& m : FindAllSubmatches(re.customMavenRepoUrlRe, text)) {
    logging::Debugf("GradleParser identified custom Maven repo -> url: %s", m[1]);
    repos.push_back(NewRepository(Sprintf("customMavenRepo-%d", i),
                                  Sprintf("Gradle Maven Repo %d", i), std::string(m[1])));
    ++i;
  }
  i = 0;
  for (const Submatches& m : FindAllSubmatches(re.customMavenRepoSecUrlsRe, text)) {
    logging::Debugf("GradleParser identified additional custom Maven repo urls -> url: %s", m[1]);
    repos.push_back(NewRepository(Sprintf("secCustomMavenRepo-%d", i),
                                  Sprintf("Gradle Secondary Maven Repo %d", i), std::string(m[1])));
    ++i;
  }
  std::set<std::string, std::less<>> seen;
  for (const Submatches& m : FindAllSubmatches(re.builtInMavenReposRe, text)) {
    logging::Debugf("GradleParser identified built in Maven repo urls -> id: %s", m[1]);
    if (!seen.emplace(m[1]).second) {
      logging::Debugf("Skipping repeated build in repository \"%s\"", m[1]);
      continue;
    }
    repos.push_back(builtInRepositories().at(std::string(m[1])));
  }
  return repos;
}

std::pair<std::map<std::string, std::string>, std::vector<std::string>>
identifyModulesInSettingsFile(std::string_view text) {
  const GradleRegexes& re = gradleRegexes();
  std::map<std::string, std::string> modules;
  for (const Submatches& m : FindAllSubmatches(re.defaultModuleDeclarationRe, text)) {
    std::string path = WithLeadingColon(m[1]);
    logging::Debugf("GradleParser identified declaration for module -> path: %s", path);
    modules[path] = getProjectFilePathFromGradlePath(path);
  }
  std::map<std::string, std::string> renames;
  for (const Submatches& m : FindAllSubmatches(re.customModuleNameRe, text)) {
    std::string old_path = WithLeadingColon(m[1]);
    std::string new_path = WithLeadingColon(m[2]);
    logging::Debugf(
        "GradleParser identified renaming for module -> old name: %s, new name: %s", old_path,
        new_path);
    renames[old_path] = new_path;
    std::string location;
    auto it = modules.find(old_path);
    if (it != modules.end()) {
      location = std::move(it->second);
      modules.erase(it);
    }
    modules[new_path] = std::move(location);
  }
  for (const Submatches& m : FindAllSubmatches(re.customModuleDeclarationRe, text)) {
    std::string path = WithLeadingColon(m[1]);
    auto renamed = renames.find(path);
    if (renamed != renames.end()) path = renamed->second;
    logging::Debugf("GradleParser identified declaration for module -> path: %s", path);
    std::string location(m[2]);
    for (char& c : location) {
      if (c == '\\') c = '/';
    }
    modules[path] = std::move(location);
  }
  modules[":"] = "";
  std::vector<std::string> order;
  order.reserve(modules.size());
  for (const auto& [path, location] : modules) order.push_back(path);
  return {std::move(modules), std::move(order)};
}

std::vector<std::string> identifyProjectDeps(std::string_view text) {
  std::vector<std::string> paths;
  for (const Submatches& m : FindAllSubmatches(gradleRegexes().projectDependencyRe, text)) {
    std::string path = WithLeadingColon(m[1]);
    logging::Debugf("GradleParser identified a project dependency -> path: %s", path);
    paths.push_back(std::move(path));
  }
  return paths;
}

std::vector<GradlePlugin> identifyPlugins(std::string_view text) {
  std::vector<GradlePlugin> plugins;
  for (const Submatches& m : FindAllSubmatches(gradleRegexes().pluginApplicationRe, text)) {
    GradlePlugin plugin;
    plugin.Id = std::string(m[1]);
    plugin.Version = std::string(m[3]);
    plugins.push_back(std::move(plugin));
  }
  return plugins;
}

std::string getProjectFilePathFromGradlePath(std::string_view module_path) {
  if (!module_path.empty() && module_path.front() == ':') module_path.remove_prefix(1);
  std::string out(module_path);
  for (char& c : out) {
    if (c == ':') c = '/';
  }
  return out;
}

Result<std::shared_ptr<PartialGradleProject>> ParseBuildScript(const std::string& path) {
  Result<std::string> content = ReadFileText(path);
  if (!content.ok()) {
    return Error::Wrap(content.error(),
                       Sprintf("Couldn't read content of project file \"%s\"", path));
  }
  const std::string& text = *content;
  logging::Debugf("Project File Content: %s", text);
  auto project = std::make_shared<PartialGradleProject>();
  project->GradleFile = path;
  if (EndsWithLowered(path, "settings.gradle")) {
    logging::Debug("Identified project file as settings Gradle file");
    auto [locations, order] = identifyModulesInSettingsFile(text);
    for (const std::string& module_path : order) {
      project->Modules[module_path] = NewModuleRecord(module_path, true, locations[module_path]);
      project->moduleOrder.push_back(module_path);
    }
  } else {
    for (const std::string& module_path : identifyProjectDeps(text)) {
      if (project->Modules.count(module_path) != 0) continue;
      project->Modules[module_path] = NewModuleRecord(module_path, false, "");
      project->moduleOrder.push_back(module_path);
    }
    project->Dependencies = identifyThirdPartyDependencies(text);
    project->Repositories = identifyRepositories(text);
  }
  project->Plugins = identifyPlugins(text);
  return project;
}

}  // namespace tw::gradle
