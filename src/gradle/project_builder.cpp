#include "gradle/project_builder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "gradle/file_text.h"
#include "gradle/gradle_properties.h"
#include "gradle/gradle_regexes.h"
#include "gradle/platforms.h"
#include "gradle/script_context.h"
#include "util/environment.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"

namespace tw::gradle {
namespace {

constexpr char kSettingsFileName[] = "settings.gradle";
constexpr char kBuildFileName[] = "build.gradle";
constexpr char kKotlinSettingsFileName[] = "settings.gradle.kts";

std::string SlashesForward(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

bool HasRepository(const std::vector<JavaRepository>& repos, const std::string& id) {
  return std::any_of(repos.begin(), repos.end(),
                     [&](const JavaRepository& r) { return r.Id == id; });
}

void MergeRepositories(std::vector<JavaRepository>* into, const std::vector<JavaRepository>& add) {
  for (const JavaRepository& repo : add) {
    if (!HasRepository(*into, repo.Id)) into->push_back(repo);
  }
}

// The path of a regular file named settings.gradle (else settings.gradle.kts) in the directory,
// if there is one.
std::optional<std::string> SettingsScriptIn(const std::string& dir) {
  for (const char* name : {kSettingsFileName, kKotlinSettingsFileName}) {
    std::string path = JoinPath(dir, name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return std::nullopt;
}

// The build script of a module directory (build.gradle, build.gradle.kts or one named after the
// directory), or the build.gradle it would have.
std::string BuildScriptOf(const std::string& dir, const BuildFileNamePatterns& patterns) {
  std::string found = ProjectBuildScriptIn(dir, patterns);
  return found.empty() ? JoinPath(dir, kBuildFileName) : found;
}

// The gradle.properties files of the user's Gradle home.
std::vector<std::string> UserGradleProperties(const Environment& env,
                                              const std::string& project_dir) {
  std::vector<std::string> files = FindGradleProperties(env, project_dir);
  if (!files.empty()) files.erase(files.begin());  // the project's own
  return files;
}

}  // namespace

const JavaRepository& DefaultGradleRepository() {
  static const JavaRepository* central =
      new JavaRepository{"central", "Central Repository", "https://repo.maven.apache.org/maven2/"};
  return *central;
}

bool LooksLikeDirectory(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT) {
    logging::Infof("Error stat'ing path \"%s\"", path);
    return false;
  }
  // Not there: a directory unless the last element has an extension.
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '.') return false;
    if (c == '/' || c == '\\') return true;
  }
  return true;
}

std::vector<std::string> ScriptlessProjectScripts(const std::vector<std::string>& files) {
  std::vector<std::string> out;
  for (const std::string& settings : files) {
    if (!MatchesAnywhere(GetGradleRegexes().isSettingsGradleGradleFilesRe, PathBase(settings))) {
      continue;
    }
    Result<std::string> text = ReadFileText(settings);
    if (!text.ok()) continue;
    const std::string root = PathDir(settings);
    const BuildFileNamePatterns patterns = BuildFileNamesIn(*text);
    for (const auto& [path, location] : IdentifyModulesInSettingsFile(*text).first) {
      if (path == ":") continue;
      const std::string dir = JoinPath(root, location);
      struct stat st {};
      if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      if (!ProjectBuildScriptIn(dir, patterns).empty()) continue;
      const std::string script = JoinPath(dir, kBuildFileName);
      if (std::find(out.begin(), out.end(), script) == out.end()) out.push_back(script);
    }
  }
  return out;
}

Result<std::string> LocateSettingsGradleFile(const Environment& env, const std::string& dir) {
  Result<std::string> abs = env.Abs(dir);
  if (!abs.ok()) {
    return Error::Wrap(
        abs.error(),
        Sprintf("locateSettingsGradleFile: Couldn't get absolute path for directory \"%s\"", dir));
  }
  return LocateSettingsGradleFileBelow(*abs, GetVolumeName(*abs));
}

Result<std::string> LocateSettingsGradleFileBelow(const std::string& abs_dir,
                                                  const std::string& volume) {
  std::string current = abs_dir;
  for (;;) {
    if (std::optional<std::string> found = SettingsScriptIn(current)) return *found;
    if (current == volume) break;
    std::string parent = PathDir(current);
    if (parent == current) break;
    current = std::move(parent);
  }
  return Errorf(
      "locateSettingsGradleFile: Couldn't find a settings.gradle file for the received target");
}

std::vector<JavaRepository> BuildRepositories(const std::string& project_dir,
                                              const std::string& script,
                                              const PartialGradleProject& project) {
  std::string prefix = script;
  Result<std::string> rel = RelPath(project_dir, script);
  if (rel.ok()) {
    prefix = *rel;
  } else {
    logging::Debugf(
        "Couldn't relativize secondary gradle file \"%s\" to project dir \"%s\" for repositories "
        "id",
        script, project_dir);
  }
  prefix = SlashesForward(std::move(prefix));
  std::vector<JavaRepository> out;
  out.reserve(project.Repositories.size());
  for (const JavaRepository& repo : project.Repositories) {
    out.push_back(JavaRepository{prefix + "_" + repo.Id, prefix + " " + repo.Name, repo.Url});
  }
  return out;
}

JavaDependencyList IdentifyProjectDependencies(const Environment& env,
                                               const std::string& main_build_script,
                                               ParsedScripts* parsed, FailedScripts* failed) {
  const GradleRegexes& re = GetGradleRegexes();
  std::string settings_path;
  if (MatchesAnywhere(re.isSettingsGradleGradleFilesRe, PathBase(main_build_script))) {
    settings_path = main_build_script;
  } else {
    Result<std::string> found = LocateSettingsGradleFile(env, PathDir(main_build_script));
    if (!found.ok()) return {};
    settings_path = *found;
  }

  std::shared_ptr<PartialGradleProject> settings;
  if (auto it = parsed->find(settings_path); it != parsed->end()) {
    settings = it->second;
  } else if (failed->count(settings_path) != 0) {
    logging::Warnf(
        "Couldn't retrieve project dependencies, failed to parse settings.gradle file \"%s\"",
        settings_path);
    return {};
  } else {
    logging::Infof("External settings.gradle file was found: \"%s\"", settings_path);
    Result<std::shared_ptr<PartialGradleProject>> parsed_settings = ParseBuildScript(settings_path);
    if (!parsed_settings.ok()) {
      logging::Warnf(
          "Couldn't retrieve project dependencies, failed to parse external settings.gradle file "
          "\"%s\"",
          settings_path);
      return {};
    }
    settings = *parsed_settings;
  }

  auto main_it = parsed->find(main_build_script);
  if (main_it == parsed->end()) return {};
  PartialGradleProject& main = *main_it->second;
  // Type-safe accessors name the settings' modules (the longest module path that matches).
  for (const std::string& accessor : main.ProjectAccessors) {
    std::string best;
    for (const auto& [module_path, record] : settings->Modules) {
      const std::string candidate = ProjectAccessorPath(module_path);
      if (candidate.empty() || candidate.size() <= ProjectAccessorPath(best).size() ||
          (accessor != candidate && accessor.rfind(candidate + ".", 0) != 0)) {
        continue;
      }
      best = module_path;
    }
    if (best.empty()) {
      logging::Debugf("Couldn't find a module for the project accessor \"projects.%s\"", accessor);
      continue;
    }
    if (main.Modules.count(best) != 0) continue;
    main.Modules[best] = NewProjectDependencyRecord(best);
    main.moduleOrder.push_back(best);
  }
  const std::string settings_dir = PathDir(settings_path);
  const std::string main_clean = CleanPath(main_build_script);

  JavaDependencyList out;
  for (const std::string& module_path : main.moduleOrder) {
    auto record_it = main.Modules.find(module_path);
    if (record_it == main.Modules.end()) continue;
    const std::shared_ptr<JavaDependency>& record = record_it->second;
    std::string location = record->ProjectDependencyFilePath;
    if (location.empty()) {
      auto declared = settings->Modules.find(module_path);
      if (declared == settings->Modules.end()) {
        logging::Debugf(
            "Couldn't find declaration for module \"%s\" in identified aggregator file \"%s\"",
            module_path, settings_path);
        continue;
      }
      location = declared->second->ProjectDependencyFilePath;
    }
    // Relative locations are taken from the settings script's directory, for the directory test
    // as well as for the resulting path.
    std::string path = IsAbsPath(location) ? location : JoinPath(settings_dir, location);
    if (LooksLikeDirectory(path)) path = BuildScriptOf(path, settings->BuildFileNames);
    path = CleanPath(path);
    if (path == main_build_script || path == main_clean) continue;
    logging::Debugf("Identified module \"%s\" as project dependency", path);
    record->ProjectDependencyFilePath = path;
    out.push_back(record);
  }
  return out;
}

Result<std::shared_ptr<PartialGradleProject>> InternalBuildProject(
    const Environment& env, const std::string& project_dir, const std::string& build_script,
    const std::vector<std::string>& secondary_scripts, VisitedProjects* visited,
    ScriptContexts* contexts) {
  auto project = std::make_shared<PartialGradleProject>();
  project->GradleFile = build_script;
  if (visited->count(build_script) != 0) {
    return Errorf("Project dependency cycle detected for project file \"%s\"", build_script);
  }
  (*visited)[build_script] = project;
  logging::Infof("Building project for target project file \"%s\"", build_script);

  std::vector<std::string> scripts = secondary_scripts;
  scripts.push_back(build_script);
  ParsedScripts parsed;
  FailedScripts failed;
  std::vector<std::string> others;  // distinct scripts other than the build script, in order
  for (const std::string& script : scripts) {
    if (parsed.count(script) != 0 || failed.count(script) != 0) continue;
    Result<std::shared_ptr<PartialGradleProject>> result =
        contexts != nullptr ? ParseBuildScript(script, contexts->For(script))
                            : ParseBuildScript(script);
    if (!result.ok()) {
      if (script == build_script) {
        logging::Warnf("ProjectBuilder: Failed parse file main Gradle project file \"%s\"", script);
      } else {
        logging::Warnf("ProjectBuilder: Failed parse file secondary Gradle project file \"%s\"",
                       script);
      }
      failed.insert(script);
      continue;
    }
    parsed[script] = *result;
    if (script != build_script) others.push_back(script);
  }

  if (auto own = parsed.find(build_script); own != parsed.end()) {
    project->Dependencies = own->second->Dependencies;
    project->Repositories = own->second->Repositories;
    project->Plugins = own->second->Plugins;
    project->Platforms = own->second->Platforms;
    project->EnforcedPlatforms = own->second->EnforcedPlatforms;
    project->BomImports = own->second->BomImports;
    project->BuildClasspath = own->second->BuildClasspath;
    project->AppliedPlugins = own->second->AppliedPlugins;
    project->ExtraProperties = own->second->ExtraProperties;
    project->MicronautVersion = own->second->MicronautVersion;
  }

  const GradleRegexes& re = GetGradleRegexes();
  for (const std::string& script : others) {
    const PartialGradleProject& other = *parsed.at(script);
    MergeRepositories(&project->Repositories, BuildRepositories(project_dir, script, other));
    if (!MatchesAnywhere(re.wellKnownGradleFilesRe, PathBase(script))) {
      project->Dependencies =
          maven::AggregateDependencies(project->Dependencies, other.Dependencies);
      project->Plugins.insert(project->Plugins.end(), other.Plugins.begin(), other.Plugins.end());
    }
  }

  JavaDependencyList project_deps =
      IdentifyProjectDependencies(env, build_script, &parsed, &failed);
  for (const std::shared_ptr<JavaDependency>& dep : project_deps) {
    Result<std::shared_ptr<PartialGradleProject>> child = InternalBuildProject(
        env, project_dir, dep->ProjectDependencyFilePath, scripts, visited, contexts);
    if (!child.ok()) {
      logging::Infof("Failed to build project model for Gradle file \"%s\". err: %s",
                     dep->ProjectDependencyFilePath, child.error().Text());
    }
  }
  project->Dependencies = maven::AggregateDependencies(project->Dependencies, project_deps);
  return project;
}

namespace {

// The declarations of one project as the script scan found them: configurations as written
// before each notation, platforms, and the BOMs of plugins.
std::shared_ptr<ProjectDeclarations> DeclarationsOf(const PartialGradleProject& project,
                                                    const JavaDependencyList& boms) {
  auto out = std::make_shared<ProjectDeclarations>();
  out->BuildScript = project.GradleFile;
  out->ProjectDir = PathDir(project.GradleFile);
  out->Repositories = project.Repositories;
  out->Plugins = project.Plugins;
  for (const maven::JavaDependencyPtr& dependency : project.Dependencies) {
    if (!dependency || !dependency->Coordinates) continue;
    DependencyDeclaration declared;
    declared.Configuration =
        dependency->Configuration.empty() ? "implementation" : dependency->Configuration;
    declared.Script = project.GradleFile;
    if (dependency->Type == maven::kDependencyTypeProject) {
      declared.ProjectFile = dependency->ProjectDependencyFilePath;
    } else {
      const JavaCoordinates& c = *dependency->Coordinates;
      declared.Group = c.GroupId;
      declared.Name = c.ArtifactId;
      declared.Version = ParseVersionNotation(c.Version);
      declared.Classifier = dependency->Classifier;
      if (!c.Type.empty() && c.Type != "jar") declared.Extension = c.Type;
      for (const auto& exclusion : dependency->Exclusions) {
        if (!exclusion) continue;
        declared.Excludes.push_back(ModuleExclusion{exclusion->GroupId, exclusion->ArtifactId});
      }
    }
    out->Dependencies.push_back(std::move(declared));
  }
  std::set<std::string> platforms;
  for (const maven::JavaDependencyPtr& platform : project.Platforms) {
    platforms.insert(platform->Coordinates->ConflictId());
  }
  for (const maven::JavaDependencyPtr& bom : boms) {
    if (!bom || !bom->Coordinates) continue;
    const JavaCoordinates& c = *bom->Coordinates;
    const bool micronaut = c.ArtifactId == "micronaut-platform" || c.ArtifactId == "micronaut-bom";
    if (platforms.count(c.ConflictId()) == 0 && !micronaut) {
      out->ManagedBoms.push_back(bom);
      continue;
    }
    DependencyDeclaration declared;
    declared.Configuration = bom->Configuration.empty() ? "implementation" : bom->Configuration;
    declared.Script = project.GradleFile;
    declared.Group = c.GroupId;
    declared.Name = c.ArtifactId;
    declared.Version = ParseVersionNotation(c.Version);
    declared.Variant = project.EnforcedPlatforms.count(c.ConflictId()) != 0
                           ? DeclarationVariant::kEnforcedPlatform
                           : DeclarationVariant::kPlatform;
    out->Dependencies.push_back(std::move(declared));
  }
  return out;
}

}  // namespace

Result<GradleProject> GradleProjectBuilder::BuildProject(
    const std::string& build_script, const std::vector<std::string>& secondary_scripts) const {
  VisitedProjects visited;
  ScriptContexts contexts(env_, UserGradleProperties(env_, ProjectDir));
  Result<std::shared_ptr<PartialGradleProject>> built =
      InternalBuildProject(env_, ProjectDir, build_script, secondary_scripts, &visited, &contexts);
  if (!built.ok()) {
    return Error::Wrap(built.error(), "An error occurred building the Gradle project model");
  }
  const PartialGradleProject& module = **built;
  GradleProject out;
  out.GradleFile = build_script;
  out.ProjectDir = ProjectDir;
  out.Dependencies = module.Dependencies;
  out.Repositories = module.Repositories;
  out.Plugins = module.Plugins;
  out.Boms = ManagingBoms(module, contexts.For(build_script));
  out.Declarations.Add(DeclarationsOf(module, out.Boms));
  for (const auto& [path, other] : visited) {
    if (path == build_script) continue;
    MergeRepositories(&out.Repositories, other->Repositories);
    out.ModulesInfo[path] = other;
    out.Plugins.insert(out.Plugins.end(), other->Plugins.begin(), other->Plugins.end());
    out.Declarations.Add(DeclarationsOf(*other, ManagingBoms(*other, contexts.For(path))));
  }
  if (out.Repositories.empty()) {
    logging::Debugf("Adding central repository to gradle project %s", build_script);
    out.Repositories.push_back(DefaultGradleRepository());
  }
  return out;
}

std::string GradleProject::Uuid() const {
  std::vector<std::string> modules;
  modules.reserve(ModulesInfo.size());
  for (const auto& [path, project] : ModulesInfo) {
    Result<std::string> rel = RelPath(ProjectDir, path);
    modules.push_back(SlashesForward(rel.ok() ? *rel : path));
  }
  std::sort(modules.begin(), modules.end());
  std::string text = "mod:";
  for (size_t i = 0; i < modules.size(); ++i) {
    if (i > 0) text.push_back('\0');
    text += modules[i];
  }
  text += "\n";
  for (const JavaRepository& repo : Repositories)
    text += Sprintf("repo:%s %s\n", repo.Id, repo.Name);
  for (const auto& dep : Dependencies) text += dep->String() + "\n";
  return StringToUniqueID(text);
}

}  // namespace tw::gradle
