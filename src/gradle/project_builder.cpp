#include "gradle/project_builder.h"

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <unordered_set>

#include "gradle/gradle_properties.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"

namespace tw::gradle {
namespace {

std::string SlashesForward(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

void MergeRepositories(std::vector<JavaRepository>* into, const std::vector<JavaRepository>& add) {
  for (const JavaRepository& repo : add) {
    if (std::none_of(into->begin(), into->end(),
                     [&](const JavaRepository& r) { return r.Id == repo.Id; })) {
      into->push_back(repo);
    }
  }
}

std::shared_ptr<JavaDependency> ExternalRecord(const DependencyDeclaration& d, bool pom) {
  auto coordinates = std::make_shared<JavaCoordinates>();
  coordinates->GroupId = d.Group;
  coordinates->ArtifactId = d.Name;
  coordinates->Version = d.Version.Requested();
  coordinates->Type = pom ? "pom" : d.Extension.empty() ? "jar" : d.Extension;
  auto dep = std::make_shared<JavaDependency>();
  dep->Coordinates = std::move(coordinates);
  dep->Type = maven::kDependencyTypeExternal;
  dep->Classifier = pom ? "" : d.Classifier;
  dep->Configuration = d.Configuration;
  for (const ModuleExclusion& e : d.Excludes) {
    auto exclusion = std::make_shared<maven::JavaDependencyExclusion>();
    exclusion->GroupId = e.Group.empty() ? "*" : e.Group;
    exclusion->ArtifactId = e.Module.empty() ? "*" : e.Module;
    dep->Exclusions.push_back(std::move(exclusion));
  }
  return dep;
}

}  // namespace

const JavaRepository& DefaultGradleRepository() {
  static const JavaRepository* central =
      new JavaRepository{"central", "Central Repository", "https://repo.maven.apache.org/maven2/"};
  return *central;
}

std::shared_ptr<JavaDependency> NewProjectDependencyRecord(const std::string& module_path,
                                                           const std::string& script) {
  std::string name = module_path.size() > 1 ? module_path.substr(1) : "(root)";
  std::replace(name.begin(), name.end(), ':', '-');
  auto coordinates = std::make_shared<JavaCoordinates>();
  coordinates->GroupId = "module-" + name;
  coordinates->ArtifactId = "module-" + name;
  coordinates->Type = "jar";
  auto dep = std::make_shared<JavaDependency>();
  dep->Coordinates = std::move(coordinates);
  dep->Type = maven::kDependencyTypeProject;
  dep->ProjectDependencyFilePath = script;
  return dep;
}

JavaDependencyList DependencyRecords(const ProjectDeclarations& project,
                                     JavaDependencyList* platforms) {
  JavaDependencyList external;
  JavaDependencyList projects;
  // The first record of each coordinates text stands (as AggregateDependencies keeps it), told
  // apart through one set per list rather than a list merged again for every declaration.
  std::unordered_set<std::string> seen_external;
  std::unordered_set<std::string> seen_projects;
  auto add = [](JavaDependencyList& list, std::unordered_set<std::string>& seen,
                std::shared_ptr<JavaDependency> record) {
    static const JavaCoordinates kNone;
    if (seen.insert((record->Coordinates ? *record->Coordinates : kNone).String()).second) {
      list.push_back(std::move(record));
    }
  };
  for (const DependencyDeclaration& d : project.Dependencies) {
    if (d.IsProject()) {
      if (d.ProjectFile.empty() || d.ProjectFile == project.BuildScript) continue;
      add(projects, seen_projects, NewProjectDependencyRecord(d.ProjectPath, d.ProjectFile));
      continue;
    }
    if (d.Variant != DeclarationVariant::kLibrary) {
      if (platforms != nullptr) platforms->push_back(ExternalRecord(d, true));
      continue;
    }
    add(external, seen_external, ExternalRecord(d, false));
  }
  return maven::AggregateDependencies(external, projects);
}

std::shared_ptr<GradleBuilds> NewGradleBuilds(const Environment& env,
                                              const std::string& project_dir) {
  std::vector<std::string> files = FindGradleProperties(env, project_dir);
  if (!files.empty()) files.erase(files.begin());  // the project's own
  return std::make_shared<GradleBuilds>(env, std::move(files));
}

GradleProjectBuilder::GradleProjectBuilder(const Environment& env, std::string project_dir,
                                           std::shared_ptr<GradleBuilds> builds)
    : ProjectDir(std::move(project_dir)), env_(env), builds_(std::move(builds)) {
  if (!builds_) builds_ = NewGradleBuilds(env_, ProjectDir);
}

Result<GradleProject> GradleProjectBuilder::BuildProject(const std::string& build_script) const {
  GradleProject out;
  out.GradleFile = build_script;
  out.ProjectDir = ProjectDir;
  logging::Infof("Building project for target project file \"%s\"", build_script);
  std::optional<BuildDeclarations> build = builds_->Declarations(build_script);
  ProjectDeclarationsPtr own;
  if (build) {
    Result<std::string> abs = env_.Abs(build_script);
    own = build->ByScript.count(CleanPath(abs.ok() ? *abs : build_script)) != 0
              ? build->ByScript.at(CleanPath(abs.ok() ? *abs : build_script))
              : nullptr;
  }
  if (build) out.Declarations = *build;
  if (!own) {
    logging::Debugf("\"%s\" is the build script of no project", build_script);
  } else {
    out.Dependencies = DependencyRecords(*own, &out.Boms);
    out.Boms.insert(out.Boms.end(), own->ManagedBoms.begin(), own->ManagedBoms.end());
    out.Repositories = own->Repositories;
    out.Plugins = own->Plugins;
    if (!own->Group.empty() && !own->Version.empty()) {
      out.Coordinates = {own->Group, own->Name, own->Version, "", ""};
    }
    // The projects that project dependencies reach, each once (a loop is no error).
    std::set<std::string> seen{own->BuildScript};
    std::deque<ProjectDeclarationsPtr> queue{own};
    while (!queue.empty()) {
      ProjectDeclarationsPtr current = queue.front();
      queue.pop_front();
      for (const DependencyDeclaration& d : current->Dependencies) {
        if (!d.IsProject()) continue;
        ProjectDeclarationsPtr target = build->Find(d);
        if (!target || !seen.insert(target->BuildScript).second) continue;
        logging::Debugf("Identified module \"%s\" as project dependency", target->BuildScript);
        auto partial = std::make_shared<PartialGradleProject>();
        partial->GradleFile = target->BuildScript;
        partial->Dependencies = DependencyRecords(*target);
        partial->Repositories = target->Repositories;
        partial->Plugins = target->Plugins;
        out.ModulesInfo[target->BuildScript] = partial;
        MergeRepositories(&out.Repositories, target->Repositories);
        out.Plugins.insert(out.Plugins.end(), target->Plugins.begin(), target->Plugins.end());
        queue.push_back(target);
      }
    }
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
