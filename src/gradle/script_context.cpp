#include "gradle/script_context.h"

#include <sys/stat.h>

#include <algorithm>

#include "gradle/file_text.h"
#include "gradle/gradle_properties.h"
#include "gradle/gradle_regexes.h"
#include "gradle/project_builder.h"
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

}  // namespace

std::vector<std::string> PluginScriptDirsFor(const std::string& settings,
                                             const std::string& root_dir) {
  std::vector<std::string> builds = {"buildSrc"};
  if (!settings.empty()) {
    Result<std::string> text = ReadFileText(settings);
    static const RE2* include_build =
        new RE2(R"re(\bincludeBuild\s*\(?\s*['"]([^'"\n]+)['"])re", RE2::Latin1);
    if (text.ok()) {
      for (const Submatches& m : FindAllSubmatches(*include_build, *text)) {
        builds.emplace_back(m[1]);
      }
    }
  }
  // Each build's own project and the projects its settings script includes
  // (build-logic/conventions/src/main/kotlin).
  std::vector<std::string> projects;
  for (const std::string& build : builds) {
    const std::string build_dir = ResolvePath(root_dir, build);
    projects.push_back(build_dir);
    for (const char* name : {"settings.gradle", "settings.gradle.kts"}) {
      const std::string build_settings = ResolvePath(build_dir, name);
      if (!IsRegularFile(build_settings)) continue;
      Result<std::string> text = ReadFileText(build_settings);
      if (!text.ok()) break;
      auto [locations, order] = IdentifyModulesInSettingsFile(*text);
      for (const std::string& module_path : order) {
        if (module_path != ":") projects.push_back(ResolvePath(build_dir, locations[module_path]));
      }
      break;
    }
  }
  std::vector<std::string> dirs;
  for (const std::string& project : projects) {
    for (const char* language : {"kotlin", "groovy"}) {
      const std::string dir = ResolvePath(project, std::string("src/main/") + language);
      struct stat st {};
      if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
          std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) {
        dirs.push_back(dir);
      }
    }
  }
  return dirs;
}

std::vector<std::string> DirectoriesFromRoot(const std::string& root_dir, const std::string& dir) {
  const std::string root = CleanPath(root_dir);
  std::vector<std::string> reversed;
  std::string current = CleanPath(dir);
  for (;;) {
    reversed.push_back(current);
    if (current == root) break;
    std::string parent = PathDir(current);
    if (parent == current) return {CleanPath(dir)};  // not inside the root
    current = std::move(parent);
  }
  return std::vector<std::string>(reversed.rbegin(), reversed.rend());
}

const std::string& ScriptContexts::SettingsFor(const std::string& dir) {
  auto it = settings_.find(dir);
  if (it != settings_.end()) return it->second;
  Result<std::string> found = LocateSettingsGradleFile(env_, dir);
  return settings_[dir] = found.ok() ? *found : std::string();
}

const VersionCatalogs& ScriptContexts::CatalogsFor(const std::string& settings) {
  auto it = catalogs_.find(settings);
  if (it != catalogs_.end()) return it->second;
  VersionCatalogs& catalogs = catalogs_[settings];
  const std::string root = PathDir(settings);
  Result<std::string> text = ReadFileText(settings);
  if (text.ok()) {
    for (const auto& [name, file] : DeclaredCatalogFiles(*text)) {
      ReadCatalog(name, ResolvePath(root, file), &catalogs);
    }
  }
  if (catalogs.count(kDefaultCatalogName) == 0) {
    const std::string path = ResolvePath(root, kDefaultCatalogFile);
    if (IsRegularFile(path)) ReadCatalog(kDefaultCatalogName, path, &catalogs);
  }
  return catalogs;
}

const BuildFileNamePatterns& ScriptContexts::BuildFileNamesFor(const std::string& settings) {
  auto it = build_file_names_.find(settings);
  if (it != build_file_names_.end()) return it->second;
  BuildFileNamePatterns& patterns = build_file_names_[settings];
  if (settings.empty()) return patterns;
  Result<std::string> text = ReadFileText(settings);
  if (text.ok()) patterns = BuildFileNamesIn(*text);
  return patterns;
}

const std::map<std::string, std::string>& ScriptContexts::RefreshVersionsFor(
    const std::string& root_dir) {
  auto it = refresh_versions_.find(root_dir);
  if (it != refresh_versions_.end()) return it->second;
  std::map<std::string, std::string>& versions = refresh_versions_[root_dir];
  const std::string path = ResolvePath(root_dir, kRefreshVersionsFile);
  if (!IsRegularFile(path)) return versions;
  Result<PropertySet> read = ParseJavaPropertiesFiles({path});
  if (!read.ok()) {
    logging::Warnf("Couldn't read \"%s\": %s", path, read.error().Text());
    return versions;
  }
  logging::Debugf("Versions of the refreshVersions plugin read from \"%s\"", path);
  versions.insert(read->begin(), read->end());
  return versions;
}

std::map<std::string, std::string> ScriptContexts::PropertiesFor(const std::string& dir,
                                                                 const std::string& root_dir) {
  std::vector<std::string> files;
  for (const std::string& d : DirectoriesFromRoot(root_dir, dir)) {
    files.push_back(ResolvePath(d, "gradle.properties"));
  }
  files.insert(files.end(), user_properties_.begin(), user_properties_.end());
  Result<PropertySet> properties = ParseJavaPropertiesFiles(files);
  if (!properties.ok()) {
    logging::Debugf("Failed to parse Gradle Java property files: %s", properties.error().Text());
    return {};
  }
  return std::map<std::string, std::string>(properties->begin(), properties->end());
}

std::string ScriptContexts::ModulePathOf(const std::string& settings, const std::string& root_dir,
                                         const std::string& dir) {
  auto known = module_paths_.find(settings);
  if (known == module_paths_.end()) {
    std::map<std::string, std::string>& paths = module_paths_[settings];
    Result<std::string> text =
        settings.empty() ? Result<std::string>(std::string()) : ReadFileText(settings);
    if (text.ok()) {
      for (const auto& [path, location] : IdentifyModulesInSettingsFile(*text).first) {
        paths.emplace(location.empty() ? CleanPath(root_dir) : ResolvePath(root_dir, location),
                      path);
      }
    }
    known = module_paths_.find(settings);
  }
  const std::string clean = CleanPath(dir);
  if (auto it = known->second.find(clean); it != known->second.end()) return it->second;
  std::string path;
  const std::vector<std::string> dirs = DirectoriesFromRoot(root_dir, clean);
  for (size_t i = 1; i < dirs.size(); ++i) path += ":" + PathBase(dirs[i]);
  return path.empty() ? ":" : path;
}

std::shared_ptr<const PartialGradleProject> ScriptContexts::ParentIn(const std::string& dir) {
  auto it = parents_.find(dir);
  if (it != parents_.end()) return it->second;
  std::shared_ptr<const PartialGradleProject> parent;
  const std::string script = ProjectBuildScriptIn(dir, BuildFileNamesFor(SettingsFor(dir)));
  if (!script.empty()) {
    Result<std::shared_ptr<PartialGradleProject>> parsed = ParseBuildScript(script, For(script));
    if (parsed.ok()) parent = *parsed;
  }
  return parents_[dir] = parent;
}

const std::vector<std::string>& ScriptContexts::PluginScriptDirsOf(const std::string& settings,
                                                                   const std::string& root_dir) {
  const std::string key = settings + "\n" + root_dir;
  auto it = plugin_script_dirs_.find(key);
  if (it == plugin_script_dirs_.end()) {
    it = plugin_script_dirs_.emplace(key, PluginScriptDirsFor(settings, root_dir)).first;
  }
  return it->second;
}

const ScriptContext& ScriptContexts::For(const std::string& script) {
  const std::string dir = PathDir(CleanPath(script));
  auto it = contexts_.find(dir);
  if (it != contexts_.end()) return it->second;
  ScriptContext context;
  const std::string settings = SettingsFor(dir);
  const std::string root = settings.empty() ? dir : PathDir(settings);
  context.RootDir = root;
  context.PluginScriptDirs = PluginScriptDirsOf(settings, root);
  if (!settings.empty()) context.Catalogs = CatalogsFor(settings);
  context.RefreshVersions = RefreshVersionsFor(root);
  context.BuildFileNames = BuildFileNamesFor(settings);
  const std::vector<std::string> dirs = DirectoriesFromRoot(root, dir);
  // The parents' extra properties, the nearest parent's winning; then gradle.properties over
  // them.
  for (size_t i = 0; i + 1 < dirs.size(); ++i) {
    std::shared_ptr<const PartialGradleProject> parent = ParentIn(dirs[i]);
    if (!parent) continue;
    for (const auto& [name, value] : parent->ExtraProperties) context.Properties[name] = value;
    auto append = [](auto& into, const auto& from) {
      into.insert(into.end(), from.begin(), from.end());
    };
    append(context.ParentPlugins, parent->Plugins);
    append(context.ParentAppliedPlugins, parent->AppliedPlugins);
    append(context.ParentBomImports, parent->BomImports);
    append(context.ParentClasspath, parent->BuildClasspath);
    // Blocks of the parent that configure this project.
    const std::string owner = ModulePathOf(settings, root, dirs[i]);
    const std::string self = ModulePathOf(settings, root, dir);
    bool injected = false;
    for (const CrossProjectBlock& block : parent->CrossProjectBlocks) {
      if (!AppliesTo(block, owner, self)) continue;
      context.InjectedText += block.body + "\n";
      injected = true;
    }
    if (injected) {
      for (const auto& [name, value] : parent->LocalValues) {
        // The project's own version and group are the configured project's, not the parent's.
        if (name != "version" && name != "group") context.InheritedLocals[name] = value;
      }
    }
    if (i == 0 && dirs[0] == CleanPath(root)) {
      for (const char* name : {"version", "group"}) {
        auto it = parent->LocalValues.find(name);
        if (it != parent->LocalValues.end()) {
          context.Properties[std::string("rootProject.") + name] = it->second;
        }
      }
    }
  }
  for (auto& [name, value] : PropertiesFor(dir, root)) context.Properties[name] = std::move(value);
  return contexts_[dir] = std::move(context);
}

}  // namespace tw::gradle
