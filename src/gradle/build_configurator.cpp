#include "gradle/build_configurator.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "gradle/file_text.h"
#include "gradle/gradle_properties.h"
#include "gradle/script_interpreter.h"
#include "gradle/script_library.h"
#include "util/logging.h"
#include "util/paths.h"

namespace tw::gradle {
namespace {

constexpr char kDefaultCatalogName[] = "libs";
constexpr char kDefaultCatalogFile[] = "gradle/libs.versions.toml";
constexpr char kRefreshVersionsFile[] = "versions.properties";

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SettingsScriptIn(const std::string& dir) {
  for (const char* name : {"settings.gradle", "settings.gradle.kts"}) {
    std::string path = JoinPath(dir, name);
    if (IsRegularFile(path)) return path;
  }
  return "";
}

// The directories from `root` down to `dir` (both included); only `dir` when it lies outside.
std::vector<std::string> DirsFromRoot(const std::string& root, const std::string& dir) {
  std::vector<std::string> reversed;
  std::string current = dir;
  for (;;) {
    reversed.push_back(current);
    if (current == root) break;
    std::string parent = PathDir(current);
    if (parent == current) return {dir};
    current = std::move(parent);
  }
  return std::vector<std::string>(reversed.rbegin(), reversed.rend());
}

void ReadCatalog(const std::string& name, const std::string& path, VersionCatalogs* into) {
  Result<VersionCatalog> catalog = VersionCatalog::Read(path);
  if (!catalog.ok()) {
    logging::Warnf("Couldn't read version catalog \"%s\" (%s): %s", name, path,
                   catalog.error().Text());
    return;
  }
  logging::Debugf("Version catalog \"%s\" read from \"%s\"", name, path);
  (*into)[name] = std::make_shared<const VersionCatalog>(std::move(*catalog));
}

// A catalog the settings declare: read from its file (the first; Gradle takes one), then the
// entries the script adds in code. A published catalog (from("g:a:v")) is an artifact of a
// repository, which configuring the build does not fetch: its entries stay unknown.
void MakeCatalog(const CatalogDraft& draft, VersionCatalogs* into) {
  VersionCatalog catalog;
  if (!draft.Files.empty()) {
    Result<VersionCatalog> read = VersionCatalog::Read(draft.Files.front());
    if (!read.ok()) {
      logging::Warnf("Couldn't read version catalog \"%s\" (%s): %s", draft.Name,
                     draft.Files.front(), read.error().Text());
    } else {
      logging::Debugf("Version catalog \"%s\" read from \"%s\"", draft.Name, draft.Files.front());
      catalog = std::move(*read);
    }
  }
  for (const std::string& published : draft.Published) {
    logging::Debugf("Version catalog \"%s\" comes from the published catalog \"%s\", not read",
                    draft.Name, published);
  }
  if (draft.Files.empty() && draft.Versions.empty() && draft.Libraries.empty() &&
      draft.Plugins.empty()) {
    return;
  }
  for (const CatalogDraft::Entry& v : draft.Versions) catalog.AddVersion(v.Alias, v.Version);
  auto version_of = [&](const CatalogDraft::Entry& e) -> std::string {
    if (e.VersionRef.empty()) return e.Version;
    if (const std::string* v =
            catalog.FindVersion("versions." + VersionCatalog::AccessorPath(e.VersionRef))) {
      return *v;
    }
    logging::Debugf("Version catalog \"%s\": no version named \"%s\"", draft.Name, e.VersionRef);
    return "";
  };
  for (const CatalogDraft::Entry& l : draft.Libraries) {
    catalog.AddLibrary(l.Alias, CatalogLibrary{l.Group, l.Name, version_of(l)});
  }
  for (const CatalogDraft::Entry& b : draft.Bundles) catalog.AddBundle(b.Alias, b.Members);
  for (const CatalogDraft::Entry& p : draft.Plugins)
    catalog.AddPlugin(p.Alias, p.Id, version_of(p));
  (*into)[draft.Name] = std::make_shared<const VersionCatalog>(std::move(catalog));
}

// The Gradle version of the wrapper at or above `dir` (gradle/wrapper/gradle-wrapper.properties:
// distributionUrl=.../gradle-8.10.2-bin.zip gives "8.10.2"); "" when none is found.
std::string WrapperGradleVersion(const std::string& dir) {
  for (std::string current = dir;;) {
    const std::string file = JoinPath(current, "gradle/wrapper/gradle-wrapper.properties");
    if (IsRegularFile(file)) {
      Result<PropertySet> read = ParseJavaPropertiesFiles({file});
      if (!read.ok()) return "";
      auto url = read->find("distributionUrl");
      if (url == read->end()) return "";
      const std::string& text = url->second;
      size_t at = text.rfind("gradle-");
      if (at == std::string::npos) return "";
      std::string version = text.substr(at + 7);
      size_t end = version.find_first_not_of("0123456789.");
      return version.substr(0, end);
    }
    std::string parent = PathDir(current);
    if (parent == current) return "";
    current = std::move(parent);
  }
}

// The Kotlin version a Gradle version embeds (the Kotlin DSL's compiler and standard library),
// from the compatibility table of Gradle's user manual: the row of the newest Gradle version at
// or below the given one.
std::string EmbeddedKotlinOf(const std::string& gradle_version) {
  struct Row {
    int Major, Minor;
    const char* Kotlin;
  };
  static constexpr Row kRows[] = {
      {6, 8, "1.4.20"},  {7, 0, "1.4.31"}, {7, 2, "1.5.21"}, {7, 3, "1.5.31"},  {7, 5, "1.6.21"},
      {7, 6, "1.7.10"},  {8, 0, "1.8.10"}, {8, 2, "1.8.20"}, {8, 3, "1.9.0"},   {8, 4, "1.9.10"},
      {8, 5, "1.9.20"},  {8, 7, "1.9.22"}, {8, 9, "1.9.23"}, {8, 10, "1.9.24"}, {8, 11, "2.0.20"},
      {8, 12, "2.0.21"}, {9, 0, "2.2.0"},  {9, 3, "2.2.21"}, {9, 7, "2.4.0"},   {9, 9, "2.4.21"},
  };
  int major = 0, minor = 0;
  if (std::sscanf(gradle_version.c_str(), "%d.%d", &major, &minor) < 1) return "";
  const char* found = nullptr;
  for (const Row& row : kRows) {
    if (row.Major < major || (row.Major == major && row.Minor <= minor)) found = row.Kotlin;
  }
  return found != nullptr ? found : "";
}

// The directory's project build script: the settings' build file name, build.gradle,
// build.gradle.kts, <dir name>.gradle, <dir name>.gradle.kts; the first name when none exists.
std::string BuildScriptOfDir(const std::string& dir, const std::string& settings_name,
                             bool* exists) {
  const std::string base = PathBase(dir);
  std::vector<std::string> names;
  if (!settings_name.empty()) names.push_back(settings_name);
  for (std::string name : {std::string("build.gradle"), std::string("build.gradle.kts"),
                           base + ".gradle", base + ".gradle.kts"}) {
    names.push_back(std::move(name));
  }
  for (const std::string& name : names) {
    std::string path = CleanPath(JoinPath(dir, name));
    if (IsRegularFile(path)) {
      *exists = true;
      return path;
    }
  }
  *exists = false;
  return CleanPath(JoinPath(dir, names.front()));
}

// The last element of a project path (":a:b" gives "b").
std::string LastName(const std::string& path) {
  size_t colon = path.rfind(':');
  return colon == std::string::npos ? path : path.substr(colon + 1);
}

std::string ParentPath(const std::string& path) {
  size_t colon = path.rfind(':');
  if (colon == std::string::npos || colon == 0) return ":";
  return path.substr(0, colon);
}

}  // namespace

std::string ProjectAccessorPath(std::string_view project_path) {
  if (!project_path.empty() && project_path.front() == ':') project_path.remove_prefix(1);
  std::string out;
  bool upper_next = false;
  for (char c : project_path) {
    if (c == ':') {
      out += '.';
      upper_next = false;
    } else if (c == '-' || c == '_') {
      upper_next = true;
    } else {
      if (upper_next && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      upper_next = false;
      out += c;
    }
  }
  return out;
}

GradleProjectState* GradleBuildState::ProjectOfScript(const std::string& script) const {
  const std::string clean = CleanPath(script);
  for (const auto& project : Projects) {
    if (project->BuildFile == clean) return project.get();
  }
  return nullptr;
}

GradleBuilds::GradleBuilds(const Environment& env, std::vector<std::string> user_properties)
    : env_(env),
      user_properties_(std::move(user_properties)),
      library_(std::make_unique<ScriptLibrary>()) {}

GradleBuilds::~GradleBuilds() {
  // Closures and the scopes they capture may hold each other; emptying the scopes frees both.
  for (const std::shared_ptr<EvalScope>& scope : captured_) {
    std::map<std::string, Value> vars;
    vars.swap(scope->Vars);
    scope->Parent.reset();
  }
  for (const std::shared_ptr<ValueMap>& map : captured_maps_) {
    std::vector<std::pair<std::string, Value>> entries;
    entries.swap(map->Entries);
  }
  for (const std::shared_ptr<ValueList>& list : captured_lists_) {
    ValueList items;
    items.swap(*list);
  }
}

void GradleBuilds::KeepContainer(const Value& delegate) {
  if (delegate.Map && kept_containers_.insert(delegate.Map.get()).second) {
    captured_maps_.push_back(delegate.Map);
  }
  if (delegate.List && kept_containers_.insert(delegate.List.get()).second) {
    captured_lists_.push_back(delegate.List);
  }
}

void GradleBuilds::KeepScope(const std::shared_ptr<EvalScope>& scope) {
  // Kept until the builds go, so that an address is never seen twice.
  for (std::shared_ptr<EvalScope> s = scope; s && kept_.insert(s.get()).second; s = s->Parent) {
    captured_.push_back(s);
  }
}

GradleBuildState* GradleBuilds::BuildOfScript(const std::string& script) {
  Result<std::string> abs = env_.Abs(script);
  const std::string path = CleanPath(abs.ok() ? *abs : script);
  const std::string dir = PathDir(path);
  // The nearest settings script at or above the directory whose build includes the script.
  std::string current = dir;
  for (;;) {
    std::string settings = SettingsScriptIn(current);
    if (!settings.empty()) {
      GradleBuildState* build = BuildAt(current, settings);
      if (build != nullptr && build->ProjectOfScript(path) != nullptr) return build;
    }
    std::string parent = PathDir(current);
    if (parent == current) break;
    current = std::move(parent);
  }
  // Not a project of any build above: a build of its own when it is named like a build script.
  bool exists = false;
  if (BuildScriptOfDir(dir, "", &exists) != path && PathBase(path) != "build.gradle" &&
      PathBase(path) != "build.gradle.kts") {
    return nullptr;
  }
  GradleBuildState* build = BuildAt(dir, "");
  if (build != nullptr && build->ProjectOfScript(path) != nullptr) return build;
  return nullptr;
}

GradleBuildState* GradleBuilds::BuildAt(const std::string& root_dir, const std::string& settings) {
  const std::string key = CleanPath(root_dir);
  if (auto it = builds_.find(key); it != builds_.end()) return it->second.get();
  if (std::find(configuring_.begin(), configuring_.end(), key) != configuring_.end()) {
    return nullptr;
  }
  return Configure(key, settings);
}

GradleBuildState* GradleBuilds::Configure(const std::string& root_dir,
                                          const std::string& settings) {
  configuring_.push_back(root_dir);
  auto owned = std::make_unique<GradleBuildState>();
  GradleBuildState* build = owned.get();
  build->RootDir = root_dir;
  build->SettingsFile = settings;
  logging::Debugf("Configuring the Gradle build in \"%s\"", root_dir);

  {
    std::vector<std::string> files = {JoinPath(root_dir, "gradle.properties")};
    files.insert(files.end(), user_properties_.begin(), user_properties_.end());
    Result<PropertySet> properties = ParseJavaPropertiesFiles(files);
    if (properties.ok()) build->Settings.Properties.insert(properties->begin(), properties->end());
  }
  build->EmbeddedKotlinVersion = EmbeddedKotlinOf(WrapperGradleVersion(root_dir));
  ScriptInterpreter interpreter(*this, build);
  if (!settings.empty()) interpreter.RunSettingsScript(settings);
  CreateProjects(build);
  ReadPropertiesAndCatalogs(build);
  IndexOwnPlugins(build);
  // The build is known from here on (a plugin of an included build may ask for it).
  builds_[root_dir] = std::move(owned);
  for (const auto& project : build->Projects) EvaluateProject(build, project.get());
  configuring_.pop_back();
  return build;
}

void GradleBuilds::CreateProjects(GradleBuildState* build) {
  const SettingsState& s = build->Settings;
  auto add = [&](const std::string& path) -> GradleProjectState* {
    if (GradleProjectState* found = build->Find(path)) return found;
    auto project = std::make_unique<GradleProjectState>();
    project->Path = path;
    project->Build = build;
    GradleProjectState* raw = project.get();
    build->Projects.push_back(std::move(project));
    build->ByPath[path] = raw;
    return raw;
  };
  GradleProjectState* root = add(":");
  root->Dir = build->RootDir;
  root->Name = s.RootName.empty() ? PathBase(build->RootDir) : s.RootName;
  for (const std::string& included : s.Includes) {
    // include(":a:b") includes ":a" too.
    std::vector<std::string> chain;
    for (std::string p = included; p != ":"; p = ParentPath(p)) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      GradleProjectState* project = add(*it);
      if (project->Parent != nullptr) continue;
      GradleProjectState* parent = build->Find(ParentPath(*it));
      project->Parent = parent;
      parent->Children.push_back(project);
      project->Name = LastName(*it);
      if (s.FlatIncludes.count(*it) != 0) {
        project->Dir = CleanPath(JoinPath(PathDir(build->RootDir), project->Name));
      } else {
        project->Dir = CleanPath(JoinPath(parent->Dir, project->Name));
      }
    }
  }
  // Directories and build file names set by the settings; renames.
  for (const auto& project : build->Projects) {
    if (auto it = s.ProjectDirs.find(project->Path); it != s.ProjectDirs.end()) {
      project->Dir = it->second;
      // The children of a moved project are below its new directory.
      std::vector<GradleProjectState*> stack(project->Children.begin(), project->Children.end());
      while (!stack.empty()) {
        GradleProjectState* child = stack.back();
        stack.pop_back();
        if (s.ProjectDirs.count(child->Path) == 0) {
          child->Dir = CleanPath(JoinPath(child->Parent->Dir, child->Name));
        }
        stack.insert(stack.end(), child->Children.begin(), child->Children.end());
      }
    }
  }
  for (const auto& project : build->Projects) {
    std::string name;
    if (auto it = s.BuildFileNames.find(project->Path); it != s.BuildFileNames.end()) {
      name = it->second;
    }
    project->BuildFile = BuildScriptOfDir(project->Dir, name, &project->HasBuildFile);
  }
  // A rename changes the path Gradle knows the project by.
  for (const auto& [old_path, new_name] : s.Renames) {
    GradleProjectState* project = build->Find(old_path);
    if (project == nullptr || project->Path == ":") continue;
    build->ByPath.erase(old_path);
    const std::string parent = ParentPath(old_path);
    project->Path = (parent == ":" ? ":" : parent + ":") + new_name;
    project->Name = new_name;
    build->ByPath[project->Path] = project;
  }
  // Children in the order of their names; projects root first, then depth first.
  for (const auto& project : build->Projects) {
    std::sort(
        project->Children.begin(), project->Children.end(),
        [](const GradleProjectState* a, const GradleProjectState* b) { return a->Name < b->Name; });
  }
  std::vector<std::unique_ptr<GradleProjectState>> ordered;
  std::map<GradleProjectState*, std::unique_ptr<GradleProjectState>> pool;
  for (auto& project : build->Projects) {
    GradleProjectState* raw = project.get();
    pool[raw] = std::move(project);
  }
  std::vector<GradleProjectState*> stack{root};
  while (!stack.empty()) {
    GradleProjectState* p = stack.back();
    stack.pop_back();
    ordered.push_back(std::move(pool[p]));
    for (auto it = p->Children.rbegin(); it != p->Children.rend(); ++it) stack.push_back(*it);
  }
  build->Projects = std::move(ordered);
}

void GradleBuilds::ReadPropertiesAndCatalogs(GradleBuildState* build) {
  for (const auto& project : build->Projects) {
    std::vector<std::string> files;
    for (const std::string& d : DirsFromRoot(build->RootDir, project->Dir)) {
      files.push_back(JoinPath(d, "gradle.properties"));
    }
    files.insert(files.end(), user_properties_.begin(), user_properties_.end());
    Result<PropertySet> properties = ParseJavaPropertiesFiles(files);
    if (!properties.ok()) {
      logging::Debugf("Failed to parse Gradle Java property files: %s", properties.error().Text());
      continue;
    }
    project->Properties.insert(properties->begin(), properties->end());
  }
  for (const CatalogDraft& draft : build->Settings.Catalogs) MakeCatalog(draft, &build->Catalogs);
  if (build->Catalogs.count(kDefaultCatalogName) == 0) {
    const std::string path = JoinPath(build->RootDir, kDefaultCatalogFile);
    if (IsRegularFile(path)) ReadCatalog(kDefaultCatalogName, path, &build->Catalogs);
  }
  const std::string refresh = JoinPath(build->RootDir, kRefreshVersionsFile);
  if (IsRegularFile(refresh)) {
    Result<PropertySet> read = ParseJavaPropertiesFiles({refresh});
    if (read.ok()) {
      logging::Debugf("Versions of the refreshVersions plugin read from \"%s\"", refresh);
      build->RefreshVersions.insert(read->begin(), read->end());
    } else {
      logging::Warnf("Couldn't read \"%s\": %s", refresh, read.error().Text());
    }
  }
  for (const auto& [id, version] : build->Settings.PluginVersions) {
    build->PluginVersions.emplace(id, version);
  }
}

void GradleBuilds::IndexOwnPlugins(GradleBuildState* build) {
  std::vector<std::string> logic = {JoinPath(build->RootDir, "buildSrc")};
  for (const std::string& included : build->Settings.IncludedBuilds) logic.push_back(included);
  for (const std::string& logic_root : logic) {
    if (!IsDirectory(logic_root) || logic_root == build->RootDir) continue;
    build->IncludedBuilds.push_back(logic_root);
    GradleBuildState* logic_build = BuildAt(logic_root, SettingsScriptIn(logic_root));
    std::vector<std::string> project_dirs = {logic_root};
    if (logic_build != nullptr) {
      project_dirs.clear();
      for (const auto& project : logic_build->Projects) project_dirs.push_back(project->Dir);
      for (const auto& [id, cls] : logic_build->RegisteredPlugins) {
        OwnPlugin plugin;
        plugin.ClassName = cls;
        plugin.LogicRoot = logic_root;
        build->OwnPlugins.emplace(id, plugin);
      }
      // What the logic build puts on its class path gives the versions of the plugins it
      // applies: org.jetbrains.kotlin:kotlin-gradle-plugin, plugin markers.
      for (const auto& project : logic_build->Projects) {
        for (const DeclaredDependency& d : project->Dependencies) {
          const DependencyNotation& n = d.Notation;
          if (n.Version.empty() || n.VersionPartial) continue;
          if (n.Name.ends_with(".gradle.plugin")) {
            build->PluginVersions.emplace(n.Group, n.Version);
          } else if (n.Group == "org.jetbrains.kotlin" && n.Name == "kotlin-gradle-plugin") {
            build->PluginVersions.emplace("org.jetbrains.kotlin", n.Version);
          } else if (n.Group == "org.springframework.boot" &&
                     n.Name == "spring-boot-gradle-plugin") {
            build->PluginVersions.emplace("org.springframework.boot", n.Version);
          } else if (n.Group == "org.jetbrains.compose" && n.Name == "compose-gradle-plugin") {
            build->PluginVersions.emplace("org.jetbrains.compose", n.Version);
          }
        }
      }
    }
    for (const std::string& dir : project_dirs) {
      for (const char* language : {"kotlin", "groovy", "java"}) {
        const std::string src = JoinPath(dir, std::string("src/main/") + language);
        if (!IsDirectory(src)) continue;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(src, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
          if (!it->is_regular_file(ec)) continue;
          const std::string file = it->path().string();
          const std::string base = PathBase(file);
          std::string id;
          if (base.ends_with(".gradle.kts")) {
            id = base.substr(0, base.size() - 11);
            // A Kotlin script plugin in a package is known by the package's name and its own.
            const std::string package = library_->PackageOf(file);
            if (!package.empty()) id = package + "." + id;
          } else if (base.ends_with(".gradle")) {
            id = base.substr(0, base.size() - 7);
          } else if (base.ends_with(".kt") || base.ends_with(".groovy") ||
                     base.ends_with(".java")) {
            library_->AddSource(logic_root, file);
            continue;
          } else {
            continue;
          }
          OwnPlugin plugin;
          plugin.Script = CleanPath(file);
          plugin.LogicRoot = logic_root;
          build->OwnPlugins.emplace(id, plugin);
        }
      }
      // META-INF/gradle-plugins/<id>.properties names a binary plugin's class.
      const std::string markers = JoinPath(dir, "src/main/resources/META-INF/gradle-plugins");
      if (IsDirectory(markers)) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(markers, ec)) {
          const std::string file = entry.path().string();
          if (!file.ends_with(".properties")) continue;
          Result<PropertySet> read = ParseJavaPropertiesFiles({file});
          if (!read.ok()) continue;
          auto cls = read->find("implementation-class");
          if (cls == read->end()) continue;
          OwnPlugin plugin;
          plugin.ClassName = cls->second;
          plugin.LogicRoot = logic_root;
          const std::string base = PathBase(file);
          build->OwnPlugins.emplace(base.substr(0, base.size() - 11), plugin);
        }
      }
    }
  }
}

void GradleBuilds::EvaluateProject(GradleBuildState* build, GradleProjectState* project) {
  if (project->Evaluated) return;
  project->Evaluated = true;
  ScriptInterpreter interpreter(*this, build);
  interpreter.EvaluateProject(project);
}

std::vector<std::string> GradleBuilds::ModuleScripts(const std::vector<std::string>& files) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  std::set<GradleBuildState*> builds;
  for (const std::string& file : files) {
    const std::string base = PathBase(file);
    if (base == "settings.gradle" || base == "settings.gradle.kts") {
      GradleBuildState* build = BuildAt(PathDir(CleanPath(file)), CleanPath(file));
      if (build != nullptr) builds.insert(build);
      continue;
    }
    GradleBuildState* build = BuildOfScript(file);
    if (build == nullptr) continue;
    builds.insert(build);
    GradleProjectState* project = build->ProjectOfScript(file);
    if (project != nullptr && seen.insert(project->BuildFile).second) {
      out.push_back(project->BuildFile);
    }
  }
  // The projects without a build script of their own are modules too (their parents configure
  // them), under the path their build.gradle would have; the root without a script is not.
  for (const std::string& file : files) {
    GradleBuildState* build = nullptr;
    const std::string base = PathBase(file);
    if (base == "settings.gradle" || base == "settings.gradle.kts") {
      build = BuildAt(PathDir(CleanPath(file)), CleanPath(file));
    }
    if (build == nullptr) continue;
    for (const auto& project : build->Projects) {
      if (project->HasBuildFile || project->Path == ":" || !IsDirectory(project->Dir)) continue;
      if (seen.insert(project->BuildFile).second) out.push_back(project->BuildFile);
    }
  }
  return out;
}

}  // namespace tw::gradle

namespace tw::gradle {
namespace {

constexpr char kKotlinGroup[] = "org.jetbrains.kotlin";
constexpr char kKotlinPluginPrefix[] = "org.jetbrains.kotlin.";
constexpr char kSpringBootPluginId[] = "org.springframework.boot";
constexpr char kDependencyManagementPluginId[] = "io.spring.dependency-management";
constexpr const char* kMicronautPluginIds[] = {"io.micronaut.application", "io.micronaut.library",
                                               "io.micronaut.minimal.application",
                                               "io.micronaut.minimal.library"};

// The group a project publishes under: set by the scripts or gradle.properties, else Gradle's
// default (the root project's name and the parents' names, "" for the root).
std::string GroupOf(const GradleProjectState& p) {
  if (const Value* own = p.Own.Find("group")) {
    return own->Kind == ValueKind::kString && !own->Partial ? own->Text : "";
  }
  if (auto it = p.Properties.find("group"); it != p.Properties.end()) return it->second;
  if (p.Parent == nullptr) return "";
  std::string group = p.Build->Root()->Name;
  for (const GradleProjectState* up = p.Parent; up != nullptr && up->Parent != nullptr;
       up = up->Parent) {
    group = group + "." + up->Name;
  }
  return group;
}

maven::JavaDependencyPtr PomDependency(const std::string& group, const std::string& name,
                                       const std::string& version) {
  auto bom = std::make_shared<maven::JavaDependency>();
  bom->Coordinates =
      std::make_shared<maven::JavaCoordinates>(maven::JavaCoordinates{group, name, version, "pom"});
  bom->Type = maven::kDependencyTypeExternal;
  return bom;
}

RichVersion VersionOf(const DependencyNotation& n) {
  RichVersion v = ParseVersionNotation(n.Version);
  if (!n.Strictly.empty()) v.Strictly = n.Strictly;
  if (!n.Require.empty()) v.Require = n.Require;
  if (!n.Prefer.empty()) v.Prefer = n.Prefer;
  v.Reject = n.Reject;
  if (!v.Strictly.empty() && v.Require == v.Strictly) v.Require.clear();
  return v;
}

}  // namespace

std::string PluginVersionOf(const GradleProjectState& p, const std::string& id) {
  const bool kotlin = id.starts_with(kKotlinPluginPrefix);
  for (const GradleProjectState* q = &p; q != nullptr; q = q->Parent) {
    for (const RequestedPlugin& r : q->Plugins) {
      if (r.Version.empty()) continue;
      if (r.Id == id || (kotlin && r.Id.starts_with(kKotlinPluginPrefix))) return r.Version;
    }
  }
  const GradleBuildState& build = *p.Build;
  if (auto it = build.PluginVersions.find(id); it != build.PluginVersions.end()) return it->second;
  if (kotlin) {
    for (const auto& [known, version] : build.PluginVersions) {
      if (known == kKotlinGroup || known.starts_with(kKotlinPluginPrefix)) return version;
    }
  }
  for (const GradleProjectState* q = &p; q != nullptr; q = q->Parent) {
    for (const DependencyNotation& n : q->BuildClasspath) {
      if (n.Version.empty() || n.VersionPartial) continue;
      if (kotlin && n.Group == kKotlinGroup && n.Name == "kotlin-gradle-plugin") return n.Version;
      if (id == kSpringBootPluginId && n.Group == "org.springframework.boot" &&
          n.Name == "spring-boot-gradle-plugin") {
        return n.Version;
      }
      if (n.Group == id && n.Name == id + ".gradle.plugin") return n.Version;
    }
  }
  return "";
}

void GradleBuilds::EnsureEvaluated(GradleProjectState* project) {
  if (project == nullptr || project->Evaluated) return;
  EvaluateProject(project->Build, project);
}

ProjectDeclarationsPtr GradleBuilds::DeclarationsOf(const GradleProjectState& p) {
  if (auto it = declarations_.find(&p); it != declarations_.end()) return it->second;
  auto out = std::make_shared<ProjectDeclarations>();
  out->ProjectPath = p.Path;
  out->BuildScript = p.BuildFile;
  out->ProjectDir = p.Dir;
  out->Name = p.Name;
  // What the project sets itself wins over gradle.properties; a text with a part the evaluator
  // could not know, or Gradle's "unspecified", is no version to publish under.
  auto declared = [&p](const std::string& key) -> std::string {
    if (const Value* own = p.Own.Find(key)) {
      return own->Kind == ValueKind::kString && !own->Partial ? own->Text : "";
    }
    auto it = p.Properties.find(key);
    return it != p.Properties.end() ? it->second : "";
  };
  std::string group = declared("group");
  std::string version = declared("version");
  if (!group.empty() && !version.empty() && version != "unspecified") {
    out->Group = std::move(group);
    out->Version = std::move(version);
  }
  std::string kotlin_version = PluginVersionOf(p, "org.jetbrains.kotlin.jvm");
  // kotlin-dsl applies the Kotlin plugin of the Kotlin that Gradle embeds.
  if (kotlin_version.empty() && (p.HasPlugin("kotlin-dsl") || p.HasPlugin("embedded-kotlin"))) {
    kotlin_version = p.Build->EmbeddedKotlinVersion;
  }
  for (const DeclaredDependency& d : p.Dependencies) {
    const DependencyNotation& n = d.Notation;
    if (n.Files || (n.Name.empty() && n.ProjectPath.empty())) continue;
    if (d.Constraint) {
      if (!n.ProjectPath.empty()) continue;
      ConstraintDeclaration c;
      c.Configuration = d.Configuration;
      c.Group = n.Group;
      c.Name = n.Name;
      c.Version = VersionOf(n);
      c.Script = d.Script;
      c.Line = d.Line;
      out->Constraints.push_back(std::move(c));
      continue;
    }
    DependencyDeclaration dd;
    dd.Configuration = d.Configuration;
    dd.Script = d.Script;
    dd.Line = d.Line;
    dd.TestFixtures = n.TestFixtures;
    dd.Transitive = n.Transitive;
    dd.Forced = n.Forced;
    for (const auto& [group, module] : n.Excludes) dd.Excludes.push_back({group, module});
    dd.Variant = n.PlatformKind == DependencyNotation::Platform::kPlatform
                     ? DeclarationVariant::kPlatform
                 : n.PlatformKind == DependencyNotation::Platform::kEnforced
                     ? DeclarationVariant::kEnforcedPlatform
                     : DeclarationVariant::kLibrary;
    if (!n.ProjectPath.empty()) {
      dd.ProjectPath = n.ProjectPath;
      dd.TargetConfiguration = n.ProjectConfiguration;
      if (const GradleProjectState* target = p.Build->Find(n.ProjectPath)) {
        dd.ProjectFile = target->BuildFile;
      }
    } else if (const GradleProjectState* substitute = ComponentProject(p, n.Group, n.Name)) {
      // The project of an included build that publishes the module stands in for it.
      logging::Debugf("Project \"%s\": %s:%s is the project \"%s\" of the included build \"%s\"",
                      p.Path, n.Group, n.Name, substitute->Path, substitute->Build->RootDir);
      dd.ProjectPath = substitute->Path;
      dd.ProjectFile = substitute->BuildFile;
    } else {
      dd.Group = n.Group;
      dd.Name = n.Name;
      dd.Classifier = n.Classifier;
      dd.Extension = n.Extension;
      dd.Version = VersionOf(n);
      // The Kotlin plugin gives its version to the Kotlin libraries declared without one.
      if (dd.Version.Empty() && n.Group == kKotlinGroup && n.Name.starts_with("kotlin-") &&
          !kotlin_version.empty()) {
        dd.Version.Require = kotlin_version;
      }
    }
    out->Dependencies.push_back(std::move(dd));
  }
  for (const auto& e : p.ConfigurationExcludes) {
    out->Exclusions.push_back({e.Configuration, {e.Group, e.Module}});
  }
  for (const DependencyNotation& n : p.Forces) {
    out->Forces.push_back({n.Classifier, n.Group, n.Name, n.Version});
  }
  for (const auto& c : p.Configurations) {
    ConfigurationDeclaration cd;
    cd.Name = c.Name;
    cd.ExtendsFrom = c.ExtendsFrom;
    cd.Transitive = c.Transitive;
    bool merged = false;
    for (ConfigurationDeclaration& known : out->Configurations) {
      if (known.Name != cd.Name) continue;
      known.ExtendsFrom.insert(known.ExtendsFrom.end(), cd.ExtendsFrom.begin(),
                               cd.ExtendsFrom.end());
      known.Transitive = known.Transitive && cd.Transitive;
      merged = true;
    }
    if (!merged) out->Configurations.push_back(std::move(cd));
  }
  // Repositories: the project's own, else those the settings declare for every project.
  out->Repositories = p.Repositories.empty() ? p.Build->Settings.Repositories : p.Repositories;
  for (const RequestedPlugin& r : p.Plugins) {
    if (!r.Applied && !p.HasPlugin(r.Id)) continue;
    std::string version = r.Version.empty() ? PluginVersionOf(p, r.Id) : r.Version;
    out->Plugins.push_back(maven::GradlePlugin{r.Id, version});
  }
  for (const DependencyNotation& n : p.BomImports) {
    if (n.Version.empty() || n.VersionPartial) {
      logging::Debugf("GradleParser skipped BOM import \"%s:%s:%s\"", n.Group, n.Name, n.Version);
      continue;
    }
    out->ManagedBoms.push_back(PomDependency(n.Group, n.Name, n.Version));
  }
  if (p.HasPlugin(kSpringBootPluginId) && p.HasPlugin(kDependencyManagementPluginId)) {
    const std::string version = PluginVersionOf(p, kSpringBootPluginId);
    if (version.empty()) {
      logging::Warnf(
          "Module \"%s\": the Spring Boot plugin's version is not known; its dependency "
          "management is left out",
          p.BuildFile);
    } else {
      out->ManagedBoms.push_back(
          PomDependency("org.springframework.boot", "spring-boot-dependencies", version));
    }
  }
  bool micronaut = false;
  for (const char* id : kMicronautPluginIds) micronaut = micronaut || p.HasPlugin(id);
  if (micronaut) {
    std::string version = p.MicronautVersion;
    if (version.empty()) {
      auto it = p.Properties.find("micronautVersion");
      if (it != p.Properties.end()) version = it->second;
    }
    if (version.empty() || version.find('$') != std::string::npos) {
      logging::Warnf(
          "Module \"%s\": the Micronaut version is not known; the Micronaut plugin's dependency "
          "management is left out",
          p.BuildFile);
    } else {
      const bool platform =
          version[0] >= '4' && version[0] <= '9' && (version.size() == 1 || version[1] == '.');
      // The Micronaut plugins add their BOM as a platform of the project.
      DependencyDeclaration bom;
      bom.Configuration = "implementation";
      bom.Group = platform ? "io.micronaut.platform" : "io.micronaut";
      bom.Name = platform ? "micronaut-platform" : "micronaut-bom";
      bom.Version.Require = version;
      bom.Variant = DeclarationVariant::kPlatform;
      bom.Script = p.BuildFile;
      out->Dependencies.push_back(std::move(bom));
    }
  }
  declarations_[&p] = out;
  return out;
}

const GradleProjectState* GradleBuilds::ComponentProject(const GradleProjectState& p,
                                                         const std::string& group,
                                                         const std::string& name) {
  if (group.empty() || name.empty()) return nullptr;
  for (const std::string& dir : p.Build->Settings.ComponentBuilds) {
    auto it = builds_.find(dir);
    if (it == builds_.end()) continue;
    for (const auto& project : it->second->Projects) {
      if (project->Name == name && GroupOf(*project) == group) return project.get();
    }
  }
  return nullptr;
}

std::optional<BuildDeclarations> GradleBuilds::Declarations(const std::string& script) {
  GradleBuildState* build = BuildOfScript(script);
  if (build == nullptr) return std::nullopt;
  BuildDeclarations out;
  // The projects of the included builds a declaration may stand for, by their scripts.
  for (const std::string& dir : build->Settings.ComponentBuilds) {
    auto it = builds_.find(dir);
    if (it == builds_.end()) continue;
    for (const auto& project : it->second->Projects) {
      ProjectDeclarationsPtr included = DeclarationsOf(*project);
      out.ByScript[included->BuildScript] = included;
    }
  }
  for (const auto& project : build->Projects) out.Add(DeclarationsOf(*project));
  return out;
}

}  // namespace tw::gradle
