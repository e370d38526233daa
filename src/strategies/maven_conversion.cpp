#include "strategies/maven_conversion.h"

#include <cerrno>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "maven/java_model.h"
#include "strategies/maven_conversion_internal.h"
#include "strategies/sbom_records.h"
#include "util/file_error.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/stat_cache.h"

namespace tw::strategies {
namespace {

enum class FileState { kPresent, kAbsent, kUnknown };

FileState QueryFile(StatCache* stats, const std::string& path) {
  Result<unsigned> mode = StatCache::Mode(stats, path);
  if (mode.ok()) return FileState::kPresent;
  return FileErrorCode(mode.error()) == ENOENT ? FileState::kAbsent : FileState::kUnknown;
}

Presence PresenceOf(StatCache* stats, const maven::MavenDependency& dependency) {
  Presence present = Presence::kMissing;
  if (!dependency.ArtifactPath.empty()) {
    switch (QueryFile(stats, dependency.ArtifactPath)) {
      case FileState::kPresent:
        present = Presence::kPresent;
        break;
      case FileState::kAbsent:
        present = Presence::kMissing;
        break;
      case FileState::kUnknown:
        present = Presence::kUnknown;
        break;
    }
  }
  if (dependency.IsModuleRef && !dependency.ModuleFilename.empty()) {
    switch (QueryFile(stats, dependency.ModuleFilename)) {
      case FileState::kPresent:
        present = Presence::kPresent;
        break;
      case FileState::kAbsent:
        break;
      case FileState::kUnknown:
        present = Presence::kUnknown;
        break;
    }
  }
  return present;
}

// The components of a module's results as the output writes them: views into the results and
// into the dependency texts made here (valid while both are).
struct ModuleComponents {
  std::vector<std::string> Texts;
  // The JSON text of a reference to each dependency, made when a component first refers to it.
  std::vector<std::string> RefTexts;
  ComponentViews Views;
};

// Fills the module's fields from the results and makes its components' views.
void ConvertResults(const std::string& module_file, const std::string& module_dir,
                    const std::string& strategy, const maven::JavaResolutionResults& results,
                    StatCache* stats, ModuleInfo& module, ModuleComponents& made) {
  module.ModuleFile = module_file;
  module.ModuleDir = module_dir;
  module.ModuleName = CalcModuleNameFromFile(module_file);
  module.ModuleVersion = "Unknown";
  module.Strategy = strategy;

  // The text of every dependency is made once: it names the component and every reference to
  // it. The last dependency of an id is the one its references describe.
  std::vector<std::string>& texts = made.Texts;
  texts.reserve(results.Dependencies.size());
  // Each id: the last dependency of that id, and whether the module reaches it (below).
  struct Entry {
    size_t At = 0;
    bool Reached = false;
  };
  std::unordered_map<std::string_view, Entry> index;
  index.reserve(results.Dependencies.size());
  for (const maven::MavenDependency& dependency : results.Dependencies) {
    texts.push_back(dependency.String());
  }
  for (size_t i = 0; i < results.Dependencies.size(); ++i) {
    index[results.Dependencies[i].Id].At = i;
  }
  auto reached = [&](const std::string& id) {
    auto found = index.find(id);
    return found != index.end() && found->second.Reached;
  };
  // A component is referred to by every one it brings in: the reference's text is made once.
  made.RefTexts.resize(results.Dependencies.size());
  auto reference = [&](const std::string& id, size_t at) {
    std::string& ref = made.RefTexts[at];
    if (ref.empty()) ref = DependencyRefText(DependencyRefView{id, texts[at], {}});
    return DependencyRefView{id, texts[at], ref};
  };

  // Only components reachable from the module are written: directly, through an includer, or
  // through the jar that shades them. Anything else would stand in the output with nothing
  // pointing at it.
  // Mostly every includer comes before what it brings in: one pass reaches them all, and no
  // second one is needed to see that nothing changes.
  size_t reached_ids = 0;
  for (bool changed = true; changed && reached_ids < index.size();) {
    changed = false;
    for (const maven::MavenDependency& dependency : results.Dependencies) {
      Entry& entry = index.find(dependency.Id)->second;
      if (entry.Reached) continue;
      bool now = !dependency.ShadedBy.empty() && reached(dependency.ShadedBy);
      for (const std::string& includer : dependency.IncludedBy) {
        now = now || includer == results.RootModuleID || reached(includer);
      }
      if (now) {
        entry.Reached = changed = true;
        ++reached_ids;
      }
    }
  }

  for (size_t i = 0; i < results.Dependencies.size(); ++i) {
    const maven::MavenDependency& dependency = results.Dependencies[i];
    if (!reached(dependency.Id)) {
      logging::Warnf("Dependency \"%s\" is not reached from the module, leaving it out", texts[i]);
      continue;
    }
    DependencyView component;
    if (!dependency.ArtifactPath.empty()) {
      component.Artifacts = std::span<const std::string>(&dependency.ArtifactPath, 1);
    }
    const std::string& text = texts[i];
    component.InclusionType = InclusionKind::kTransitive;
    for (const std::string& includer : dependency.IncludedBy) {
      if (includer == results.RootModuleID) {
        if (!module.Dependencies) module.Dependencies.emplace();
        module.Dependencies->push_back(DependencyRef{dependency.Id, text});
        component.InclusionType = InclusionKind::kDirect;
      } else if (auto found = index.find(includer); found != index.end()) {
        component.IncludedBy.push_back(reference(includer, found->second.At));
      } else {
        logging::Warnf("Transitive dep with id \"%s\" couldn't be identified", includer);
      }
    }
    component.Present = PresenceOf(stats, dependency);
    if (!dependency.ShadedBy.empty()) {
      if (auto found = index.find(dependency.ShadedBy); found != index.end()) {
        component.ShadedBy = reference(dependency.ShadedBy, found->second.At);
      } else {
        logging::Warnf("Shaded including dep with id \"%s\" couldn't be identified",
                       dependency.ShadedBy);
      }
    }
    const maven::MavenCoordinates& c = dependency.Coordinates;
    const maven::ArtifactType* type = maven::FindArtifactType(c.ArtifactType);
    // As Maven names the artifact: a type that brings its own classifier (test-jar: tests)
    // gives it when none is declared.
    const std::string& classifier =
        c.Classifier.empty() && type != nullptr ? type->Classifier : c.Classifier;
    component.MavenCoordinates =
        OutputMavenCoordinatesView{c.GroupId, c.ArtifactId, c.Version,
                                   type != nullptr ? type->Extension : c.ArtifactType, classifier};
    component.DependencyType = DependencyKind::kMaven;
    component.DependencySource =
        dependency.IsModuleRef ? SourceKind::kModule : SourceKind::kExternal;
    component.Name = text;
    component.Version = c.Version;
    component.ModuleFile = dependency.ModuleFilename;
    component.Scope = dependency.Scope;
    made.Views.insert_or_assign(std::string_view(dependency.Id), std::move(component));
  }
  for (const auto& [id, component] : made.Views) {
    if (component.Present == Presence::kMissing) ++module.MissingComponents;
  }
}

}  // namespace

std::string CalcModuleNameFromFile(const std::string& path) {
  std::string base = PathBase(path);
  if (size_t dot = base.rfind('.'); dot != std::string::npos) base = base.substr(0, dot);
  return CleanPath(PathBase(PathDir(path)) + "/" + base);
}

ModuleInfo JavaResultsToModuleInfo(const std::string& module_file, const std::string& module_dir,
                                   const std::string& strategy,
                                   const maven::JavaResolutionResults& results, StatCache* stats) {
  ModuleInfo module;
  ModuleComponents made;
  ConvertResults(module_file, module_dir, strategy, results, stats, module, made);
  for (const auto& [id, component] : made.Views) {
    module.Components.emplace_hint(module.Components.end(), std::string(id), RecordOf(component));
  }
  return module;
}

void AddJavaModule(ModuleTable& modules, const std::string& module_file,
                   const std::string& module_dir, const std::string& strategy,
                   const Result<maven::JavaResolutionResults>& results, StatCache* stats,
                   SbomCollector* sbom, ModuleSink* sink) {
  if (!results.ok()) {
    logging::Debugf("Failed to get dependencies for module file: \"%s\"", module_file);
    logging::Warnf("Module file \"%s\" could not be resolved, the output names its error: %s",
                   module_file, results.error().Text());
    ModuleInfo failed = FailedModuleInfo(module_file, module_dir, strategy, results.error());
    if (sink != nullptr) {
      sink->Add(std::move(failed));
    } else {
      modules[module_file] = std::move(failed);
    }
    return;
  }
  ModuleInfo& module = modules[module_file];
  module = ModuleInfo();
  // The components go straight into their JSON text: a run keeps every module until the output
  // file is written, and the text is the smaller form.
  ModuleComponents made;
  ConvertResults(module_file, module_dir, strategy, *results, stats, module, made);
  if (sbom != nullptr) sbom->AddJavaModule(module, made.Views, *results);
  module.PackedComponents = PackedComponentsText(made.Views);
  module.UncollectedDependencies = results->Uncollected;
  if (sink != nullptr) {
    sink->Add(std::move(module));
    modules.erase(module_file);
  }
}

}  // namespace tw::strategies
