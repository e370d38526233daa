#include "gradle/dependency_graph.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <unordered_map>

#include "gradle/dependency_graph_internal.h"
#include "gradle/version_selector.h"
#include "util/format.h"
#include "util/limits.h"
#include "util/logging.h"
#include "util/strings.h"

namespace tw::gradle {
namespace {

ConfigurationRole RoleOfConfiguration(std::string_view configuration);

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

int ScopeRank(std::string_view scope) {
  if (scope == maven::kScopeCompile) return 3;
  if (scope == maven::kScopeRuntime) return 2;
  if (scope == maven::kScopeProvided) return 1;
  return 0;
}

// A version text that cannot be asked for: nothing, a reference left unevaluated, the
// refreshVersions mark.
bool IsUnknownVersion(std::string_view version) {
  return version.empty() || version.find('$') != std::string_view::npos || version == "_";
}

bool Rejects(const std::vector<std::string>& rejects, const std::string& version) {
  for (const std::string& r : rejects) {
    if (r == version) return true;
    if (std::optional<VersionSelector> selector = VersionSelector::Parse(r)) {
      if (selector->Accepts(version)) return true;
    }
  }
  return false;
}

// gradleApi() and gradleTestKit(): jars of the Gradle distribution, not of a repository.
bool IsDistributionModule(std::string_view module) {
  return module == "org.gradle:gradle-core-api" || module == "org.gradle:gradle-test-kit";
}

// The classpaths a module resolves, each a graph.
struct Classpath {
  std::string Name;
  // The scope its components take: a main classpath's contribute their half of it instead (on
  // both main classpaths is compile, on the runtime one alone runtime, on the compile one alone
  // provided).
  std::string Scope;
  // A compile classpath follows only what is on a consumer's compile classpath (POM compile
  // scope, API variants, a project's api); the others what is on its runtime classpath.
  bool CompileView = false;
  // One of the two main classpaths (compileClasspath, runtimeClasspath).
  bool Main = false;
  // The configurations whose declarations it takes, and the resolvable names it goes by
  // (exclusions and forces of those apply, lock entries of those lock it).
  std::set<std::string> Configurations;
  std::set<std::string> Names;
};

// One edge waiting to be walked.
struct Item {
  // "group:name", or "project:" + build script.
  std::string Module;
  std::string Group;
  std::string Name;
  RichVersion Version;
  std::string Classifier;
  std::string Extension;
  DeclarationVariant Variant = DeclarationVariant::kLibrary;
  bool Forced = false;
  // Project dependencies: the project, and what of it is asked for.
  ProjectDeclarationsPtr Project;
  bool TestFixtures = false;
  std::string TargetConfiguration;
  // On the consumer's compile classpath, and on its runtime classpath.
  bool Compile = true;
  bool Runtime = true;
  bool Transitive = true;
  // Exclusions that apply to this module (met on the way here) and those its declaration adds
  // for what is below it.
  std::shared_ptr<const std::vector<ModuleExclusion>> Excludes;
  std::vector<ModuleExclusion> OwnExcludes;
  // The module that asked (empty: the module's own declaration).
  std::string Parent;
  // The declaration as written, for messages.
  std::string Written;
  bool Root = false;
};

struct Request {
  RichVersion Version;
  bool Constraint = false;
  bool Forced = false;
  bool Root = false;
  std::string Written;
};

// An artifact of a module asked for: classifier, extension, and whether as a platform.
struct ArtifactAsk {
  std::string Classifier;
  std::string Extension;
  bool Platform = false;
  bool operator<(const ArtifactAsk& o) const {
    return std::tie(Classifier, Extension, Platform) <
           std::tie(o.Classifier, o.Extension, o.Platform);
  }
};

struct NodeInfo {
  std::string Group;
  std::string Name;
  ProjectDeclarationsPtr Project;
  // Parents in the order met; "" for the module's own declaration.
  std::vector<std::string> Parents;
  std::set<ArtifactAsk> Artifacts;
  std::vector<ArtifactAsk> ArtifactOrder;
  size_t Order = 0;
};

struct VisitState {
  bool Compile;
  bool Runtime;
  bool Platform;
  bool Fixtures;
  std::shared_ptr<const std::vector<ModuleExclusion>> Excludes;
};

bool Covers(const std::vector<ModuleExclusion>& narrower,
            const std::vector<ModuleExclusion>& wider) {
  // Every exclusion of `narrower` is in `wider`: a walk with `narrower` reached at least as much.
  for (const ModuleExclusion& e : narrower) {
    if (std::find(wider.begin(), wider.end(), e) == wider.end()) return false;
  }
  return true;
}

// The result of one classpath's resolution.
struct GraphResult {
  std::map<std::string, std::string> Selected;  // module -> version
  std::unordered_map<std::string, NodeInfo> Nodes;
  std::vector<std::string> Order;  // modules in the order first met
  // Modules whose version could not be settled, with the declaration text.
  std::map<std::string, std::string> Unsettled;
  // Why the walk stopped early (a graph past its bounds); empty when it went through.
  std::string TooLarge;
};

class GraphWalker {
 public:
  GraphWalker(const GraphRequest& request, const Classpath& classpath, ComponentSource& source,
              std::set<std::string>* warned)
      : request_(request), classpath_(classpath), source_(source), warned_(*warned) {
    const ProjectDeclarations& module = *request.Module;
    for (const ConfigurationExclusion& e : module.Exclusions) {
      if (e.Configuration.empty() || classpath.Configurations.count(e.Configuration) != 0 ||
          classpath.Names.count(e.Configuration) != 0) {
        excludes_.push_back(e.Exclusion);
      }
    }
    for (const ForcedModule& f : module.Forces) {
      if (f.Configuration.empty() || classpath.Configurations.count(f.Configuration) != 0 ||
          classpath.Names.count(f.Configuration) != 0) {
        forces_.emplace(f.Group + ":" + f.Name, f.Version);
      }
    }
    for (const LockState::Entry& entry : request.Lock.Entries) {
      for (const std::string& c : entry.Configurations) {
        if (classpath.Names.count(c) != 0) {
          locked_[entry.Group + ":" + entry.Name] = entry.Version;
          lock_order_.push_back(entry.Group + ":" + entry.Name);
          break;
        }
      }
    }
  }

  GraphResult Resolve() {
    std::map<std::string, std::string> selected;
    GraphResult result;
    for (int round = 0; round < 16; ++round) {
      result = Walk(selected);
      if (!result.TooLarge.empty()) return result;
      std::map<std::string, std::string> next;
      for (const auto& [module, requests] : requests_) {
        if (StartsWith(module, "project:")) continue;
        bool reached = false;
        for (const Request& r : requests) reached = reached || !r.Constraint;
        if (!reached) continue;
        std::string version = Select(module, requests, round >= 8 ? &selected : nullptr);
        next[module] = version;
      }
      if (next == selected) break;
      selected = std::move(next);
      result.Selected = selected;
    }
    result.Selected = selected;
    // What the lock names and nothing reached is still part of the classpath.
    for (const std::string& module : lock_order_) {
      if (result.Nodes.count(module) != 0) continue;
      if (warned_.insert("locked " + module).second) {
        logging::Debugf("Locked module %s:%s is reached by no declaration; it is kept as locked",
                        module, locked_[module]);
      }
      const size_t colon = module.find(':');
      NodeInfo& node = result.Nodes[module];
      node.Group = module.substr(0, colon);
      node.Name = module.substr(colon + 1);
      node.Parents.push_back("");
      node.ArtifactOrder.push_back(ArtifactAsk{});
      node.Order = result.Order.size();
      result.Order.push_back(module);
      result.Selected[module] = locked_[module];
    }
    for (const auto& [module, requests] : requests_) {
      if (result.Selected.count(module) != 0 && !result.Selected[module].empty()) continue;
      if (IsDistributionModule(module)) continue;
      for (const Request& r : requests) {
        if (r.Root) {
          result.Unsettled[module] = r.Written;
          break;
        }
      }
    }
    return result;
  }

 private:
  // The version one request asks for on its own: dynamic versions settled from the listing.
  std::string Concrete(const std::string& module, const RichVersion& version, bool root = false) {
    const std::string& base = version.Requested();
    if (IsUnknownVersion(base)) return "";
    std::optional<VersionSelector> selector = VersionSelector::Parse(base);
    if (!selector) return base;
    if (!version.Prefer.empty() && selector->Accepts(version.Prefer)) return version.Prefer;
    const size_t colon = module.find(':');
    const std::vector<std::string>& listed =
        source_.Versions(module.substr(0, colon), module.substr(colon + 1));
    std::vector<std::string> allowed;
    for (const std::string& v : listed) {
      if (!Rejects(version.Reject, v)) allowed.push_back(v);
    }
    std::optional<std::string> chosen = selector->SelectHighest(allowed);
    if (chosen) {
      logging::Debugf("Dynamic version \"%s\" of %s resolved to %s", base, module, *chosen);
      return *chosen;
    }
    if (root && warned_.insert(module + " " + base).second) {
      logging::Warnf(
          "Module \"%s\": no version in the repositories matches \"%s\" of dependency %s; the "
          "latest version in the repositories is used",
          request_.ModuleFile, base, module);
    }
    return "";
  }

  // Gradle's choice among the requests for one module.
  std::string Select(const std::string& module, const std::vector<Request>& requests,
                     const std::map<std::string, std::string>* previous) {
    if (auto it = forces_.find(module); it != forces_.end()) return it->second;
    if (auto it = locked_.find(module); it != locked_.end()) return it->second;
    std::vector<std::string> rejects;
    for (const Request& r : requests) {
      rejects.insert(rejects.end(), r.Version.Reject.begin(), r.Version.Reject.end());
    }
    // A forced declaration, then a strict version (the first met: the nearest), win.
    for (const Request& r : requests) {
      if (r.Forced) {
        std::string v = Concrete(module, r.Version);
        if (!v.empty()) return v;
      }
    }
    for (const Request& r : requests) {
      if (r.Version.Strictly.empty()) continue;
      std::string v = Concrete(module, r.Version);
      if (!v.empty()) return v;
    }
    // The dependency-management plugin's version, unless the module declares one itself.
    if (auto managed = request_.Managed.find(module); managed != request_.Managed.end()) {
      bool declared = false;
      for (const Request& r : requests) {
        declared = declared || (r.Root && !r.Constraint && !IsUnknownVersion(r.Version.Require));
      }
      if (!declared) return managed->second;
    }
    std::vector<std::string> candidates;
    for (const Request& r : requests) {
      if (r.Version.Require.empty()) continue;
      std::string v = Concrete(module, r.Version, r.Root);
      if (!v.empty()) candidates.push_back(std::move(v));
    }
    if (candidates.empty()) {
      for (const Request& r : requests) {
        if (r.Version.Prefer.empty()) continue;
        candidates.push_back(r.Version.Prefer);
      }
    }
    std::sort(candidates.begin(), candidates.end(), [](const std::string& a, const std::string& b) {
      return CompareGradleVersions(a, b) > 0;
    });
    for (const std::string& v : candidates) {
      if (!Rejects(rejects, v)) {
        // Past the first rounds a module never goes down again, so that the rounds end.
        if (previous != nullptr) {
          auto it = previous->find(module);
          if (it != previous->end() && !it->second.empty() &&
              CompareGradleVersions(it->second, v) > 0) {
            return it->second;
          }
        }
        return v;
      }
    }
    if (!candidates.empty()) {
      // Every asked version is rejected: the highest listed one that is not.
      const size_t colon = module.find(':');
      std::vector<std::string> listed =
          source_.Versions(module.substr(0, colon), module.substr(colon + 1));
      std::sort(listed.begin(), listed.end(), [](const std::string& a, const std::string& b) {
        return CompareGradleVersions(a, b) > 0;
      });
      for (const std::string& v : listed) {
        if (!Rejects(rejects, v)) return v;
      }
      return candidates.front();
    }
    // Nothing names a version: the latest one the repositories list.
    const size_t colon = module.find(':');
    if (IsDistributionModule(module)) return "";
    for (const Request& r : requests) {
      const std::string& asked = r.Version.Requested();
      if (!r.Root || !IsUnknownVersion(asked) || !warned_.insert(module).second) continue;
      logging::Warnf(
          "Module \"%s\": couldn't evaluate the version \"%s\" of dependency %s; the latest "
          "version in the repositories is used",
          request_.ModuleFile, asked, module);
      break;
    }
    return source_.LatestVersion(module.substr(0, colon), module.substr(colon + 1));
  }

  bool Excluded(const Item& item) const {
    if (item.Project) return false;
    for (const ModuleExclusion& e : excludes_) {
      if (e.Matches(item.Group, item.Name)) return true;
    }
    if (item.Excludes) {
      for (const ModuleExclusion& e : *item.Excludes) {
        if (e.Matches(item.Group, item.Name)) return true;
      }
    }
    return false;
  }

  void Constrain(const std::string& group, const std::string& name, const RichVersion& version,
                 bool enforced) {
    Request r;
    r.Version = version;
    r.Constraint = true;
    if (enforced && r.Version.Strictly.empty()) {
      r.Version.Strictly = r.Version.Require;
    }
    requests_[group + ":" + name].push_back(std::move(r));
  }

  Item FromDeclaration(const DependencyDeclaration& d, bool compile, bool runtime,
                       const std::shared_ptr<const std::vector<ModuleExclusion>>& excludes,
                       const std::string& parent, bool root) {
    Item item;
    if (d.IsProject()) {
      item.Project = request_.Build != nullptr ? request_.Build->Find(d) : nullptr;
      item.Module =
          "project:" + (item.Project ? item.Project->BuildScript
                                     : (d.ProjectFile.empty() ? d.ProjectPath : d.ProjectFile));
    } else {
      item.Group = d.Group;
      item.Name = d.Name;
      item.Module = d.ModuleId();
    }
    item.Version = d.Version;
    item.Classifier = d.Classifier;
    item.Extension = d.Extension;
    item.Variant = d.Variant;
    item.Forced = d.Forced;
    item.TestFixtures = d.TestFixtures;
    item.TargetConfiguration = d.TargetConfiguration;
    item.Compile = compile;
    item.Runtime = runtime;
    item.Transitive = d.Transitive;
    item.Excludes = excludes;
    item.OwnExcludes = d.Excludes;
    item.Parent = parent;
    item.Root = root;
    item.Written = d.IsProject() ? item.Module : d.ModuleId() + ":" + d.Version.Requested();
    if (!item.Project && d.IsProject()) {
      logging::Warnf("Skip project dependency %s: expected project to exist  \"%s\"", item.Module,
                     d.ProjectFile);
      item.Module.clear();
    }
    return item;
  }

  // What a project dependency on `project` brings, by the configurations its variant exposes.
  void ExposeProject(const Item& item,
                     const std::shared_ptr<const std::vector<ModuleExclusion>>& below,
                     std::deque<Item>& queue) {
    const ProjectDeclarations& project = *item.Project;
    for (const DependencyDeclaration& d : project.Dependencies) {
      const ConfigurationRole role = RoleOfConfiguration(d.Configuration);
      bool exposed = false;
      bool compile = false;
      if (!item.TargetConfiguration.empty()) {
        exposed =
            d.Configuration == item.TargetConfiguration ||
            (item.TargetConfiguration == "default" && !role.Test &&
             (role.Use == ConfigurationUse::kCompile || role.Use == ConfigurationUse::kRuntime));
        compile = exposed;
      } else if (item.TestFixtures) {
        exposed =
            StartsWith(d.Configuration, "testFixtures") &&
            (role.Use == ConfigurationUse::kCompile || role.Use == ConfigurationUse::kRuntime);
        compile = EndsWith(d.Configuration, "Api");
      } else if (!role.Test) {
        exposed = role.Use == ConfigurationUse::kCompile || role.Use == ConfigurationUse::kRuntime;
        compile = role.Use == ConfigurationUse::kCompile &&
                  !EndsWith(AsciiLower(d.Configuration), "implementation");
      }
      if (!exposed || (!(item.Compile && compile) && !item.Runtime)) continue;
      queue.push_back(
          FromDeclaration(d, item.Compile && compile, item.Runtime, below, item.Module, false));
    }
    if (item.TestFixtures) {
      // The test fixtures see the project's own main variant.
      Item main = item;
      main.TestFixtures = false;
      main.Parent = item.Parent;
      main.Root = false;
      main.Excludes = below;
      main.OwnExcludes.clear();
      queue.push_back(std::move(main));
    }
    for (const ConstraintDeclaration& c : project.Constraints) {
      const ConfigurationRole role = RoleOfConfiguration(c.Configuration);
      if (role.Test ||
          (role.Use != ConfigurationUse::kCompile && role.Use != ConfigurationUse::kRuntime)) {
        continue;
      }
      Constrain(c.Group, c.Name, c.Version, false);
    }
  }

  GraphResult Walk(const std::map<std::string, std::string>& selected) {
    requests_.clear();
    GraphResult result;
    std::unordered_map<std::string, std::vector<VisitState>> visited;
    std::deque<Item> queue;
    auto none = std::make_shared<const std::vector<ModuleExclusion>>();
    const ProjectDeclarations& module = *request_.Module;
    for (const DependencyDeclaration& d : module.Dependencies) {
      if (classpath_.Configurations.count(d.Configuration) == 0) continue;
      queue.push_back(
          FromDeclaration(d, classpath_.CompileView, !classpath_.CompileView, none, "", true));
    }
    for (const ConstraintDeclaration& c : module.Constraints) {
      if (classpath_.Configurations.count(c.Configuration) == 0) continue;
      Constrain(c.Group, c.Name, c.Version, false);
    }
    size_t taken = 0;
    while (!queue.empty()) {
      // A repository that makes up dependencies without end stops the walk at the bounds.
      if (result.Nodes.size() >= kMaxGraphNodes || ++taken > kMaxGraphEdges) {
        result.TooLarge =
            result.Nodes.size() >= kMaxGraphNodes
                ? Sprintf("the dependency graph has more than %d nodes", kMaxGraphNodes)
                : Sprintf("the dependency graph has more than %d edges", kMaxGraphEdges);
        break;
      }
      Item item = std::move(queue.front());
      queue.pop_front();
      if (item.Module.empty()) continue;
      if (Excluded(item)) {
        logging::Debugf("Filter dependency \"%s\", because it is excluded", item.Written);
        continue;
      }
      const bool platform = item.Variant != DeclarationVariant::kLibrary;
      if (!item.Project) {
        Request r;
        r.Version = item.Version;
        r.Forced = item.Forced;
        r.Root = item.Root;
        r.Written = item.Written;
        requests_[item.Module].push_back(std::move(r));
      } else {
        requests_[item.Module];
      }
      auto [it, fresh] = result.Nodes.try_emplace(item.Module);
      NodeInfo& node = it->second;
      if (fresh) {
        node.Group = item.Group;
        node.Name = item.Name;
        node.Project = item.Project;
        node.Order = result.Order.size();
        result.Order.push_back(item.Module);
      }
      if (std::find(node.Parents.begin(), node.Parents.end(), item.Parent) == node.Parents.end()) {
        node.Parents.push_back(item.Parent);
      }
      const ArtifactAsk ask{item.Classifier, item.Extension, platform && !item.Project};
      if (node.Artifacts.insert(ask).second) node.ArtifactOrder.push_back(ask);

      // Walked already with as much reach?
      std::vector<VisitState>& states = visited[item.Module];
      const std::vector<ModuleExclusion>& excludes = item.Excludes ? *item.Excludes : *none;
      bool covered = false;
      for (const VisitState& s : states) {
        if ((s.Compile || !item.Compile) && (s.Runtime || !item.Runtime) &&
            s.Platform == platform && s.Fixtures == item.TestFixtures &&
            Covers(*s.Excludes, excludes)) {
          covered = true;
          break;
        }
      }
      if (covered || !item.Transitive) continue;
      states.push_back(VisitState{item.Compile, item.Runtime, platform, item.TestFixtures,
                                  item.Excludes ? item.Excludes : none});

      std::shared_ptr<const std::vector<ModuleExclusion>> below =
          item.Excludes ? item.Excludes : none;
      if (!item.OwnExcludes.empty()) {
        auto merged = std::make_shared<std::vector<ModuleExclusion>>(*below);
        merged->insert(merged->end(), item.OwnExcludes.begin(), item.OwnExcludes.end());
        below = std::move(merged);
      }
      if (item.Project) {
        ExposeProject(item, below, queue);
        continue;
      }
      std::string version;
      if (auto s = selected.find(item.Module); s != selected.end()) {
        version = s->second;
      } else if (auto f = forces_.find(item.Module); f != forces_.end()) {
        version = f->second;
      } else if (auto l = locked_.find(item.Module); l != locked_.end()) {
        version = l->second;
      } else {
        version = Concrete(item.Module, item.Version);
        if (version.empty()) {
          if (auto m = request_.Managed.find(item.Module); m != request_.Managed.end()) {
            version = m->second;
          }
        }
      }
      if (version.empty()) continue;
      ComponentMetadataPtr metadata = source_.Metadata(item.Group, item.Name, version, platform);
      if (!metadata || !metadata->Found) continue;
      if (platform) {
        for (const ComponentConstraint& c : metadata->PlatformConstraints) {
          Constrain(c.Group, c.Name, c.Version,
                    item.Variant == DeclarationVariant::kEnforcedPlatform);
        }
        if (!metadata->FromModuleFile) continue;
      }
      for (const ComponentConstraint& c : metadata->Constraints) {
        Constrain(c.Group, c.Name, c.Version, false);
      }
      for (const ComponentDependency& d : metadata->Dependencies) {
        Item child;
        child.Group = d.Group;
        child.Name = d.Name;
        child.Module = d.Group + ":" + d.Name;
        child.Version = d.Version;
        child.Classifier = d.Classifier;
        child.Extension = d.Extension;
        child.Variant = d.Variant;
        child.Compile = item.Compile && d.Compile;
        child.Runtime = item.Runtime && !d.ApiOnly;
        if (!child.Compile && !child.Runtime) continue;
        child.Excludes = below;
        child.OwnExcludes = d.Excludes;
        child.Parent = item.Module;
        child.Written = child.Module + ":" + d.Version.Requested();
        const std::string hinted = d.Version.Requested();
        if (!hinted.empty() && !VersionSelector::IsDynamic(hinted) && !Excluded(child)) {
          source_.Hint(d.Group, d.Name,
                       selected.count(child.Module) ? selected.at(child.Module) : hinted);
        }
        queue.push_back(std::move(child));
      }
    }
    return result;
  }

  const GraphRequest& request_;
  const Classpath& classpath_;
  ComponentSource& source_;
  std::vector<ModuleExclusion> excludes_;
  std::map<std::string, std::string> forces_;
  std::map<std::string, std::string> locked_;
  std::vector<std::string> lock_order_;
  std::map<std::string, std::vector<Request>> requests_;
  // Modules whose unsettled version was reported (once per module resolution).
  std::set<std::string>& warned_;
};

// The classpaths the module's declarations need.
std::vector<Classpath> ClasspathsOf(const ProjectDeclarations& module, const LockState& lock) {
  Classpath compile{"compileClasspath",  maven::kScopeProvided, true, true, {},
                    {"compileClasspath"}};
  Classpath runtime{"runtimeClasspath",  maven::kScopeRuntime, false, true, {},
                    {"runtimeClasspath"}};
  Classpath test_compile{"testCompileClasspath",  maven::kScopeTest, true, false, {},
                         {"testCompileClasspath"}};
  Classpath test_runtime{"testRuntimeClasspath",  maven::kScopeTest, false, false, {},
                         {"testRuntimeClasspath"}};
  std::map<std::string, Classpath> tools;
  bool has_test = false;
  // Puts what is declared in `configuration` where the declarations of `as` go: `as` is the
  // configuration itself or one that extends it.
  auto place = [&](const std::string& configuration, const std::string& as) {
    if (as == compile.Name || as == runtime.Name) {
      (as == compile.Name ? compile : runtime).Configurations.insert(configuration);
      return;
    }
    if (as == test_compile.Name || as == test_runtime.Name) {
      has_test = true;
      (as == test_compile.Name ? test_compile : test_runtime).Configurations.insert(configuration);
      return;
    }
    const ConfigurationRole role = RoleOfConfiguration(as);
    const bool on_compile = role.Use == ConfigurationUse::kCompile;
    const bool on_runtime =
        role.Use == ConfigurationUse::kCompile || role.Use == ConfigurationUse::kRuntime;
    const bool compile_only = role.Use == ConfigurationUse::kCompileOnly;
    if (role.Use == ConfigurationUse::kTool) {
      Classpath& tool = tools[as];
      tool.Name = as;
      tool.Scope = role.Test ? maven::kScopeTest : maven::kScopeProvided;
      tool.Configurations.insert(configuration);
      tool.Names.insert(as);
      return;
    }
    if (!role.Test) {
      if (on_compile || compile_only) compile.Configurations.insert(configuration);
      if (on_runtime) runtime.Configurations.insert(configuration);
      // The test classpaths extend the main ones, compileOnly excepted.
      if (on_compile) test_compile.Configurations.insert(configuration);
      if (on_runtime) test_runtime.Configurations.insert(configuration);
      return;
    }
    has_test = true;
    if (on_compile || compile_only) test_compile.Configurations.insert(configuration);
    if (on_runtime) test_runtime.Configurations.insert(configuration);
  };
  // The configurations the build logic makes extend others (configurations { x.extendsFrom y }):
  // a declaration belongs to every configuration that extends its own, directly or through
  // others, the way a platform in a bucket configuration reaches the classpaths extending it.
  // Consumable configurations (apiElements, a plugin's transitiveSourceElements) are what
  // consumers see, never resolved here: no classpath.
  std::map<std::string, std::set<std::string>> extenders;
  for (const ConfigurationDeclaration& c : module.Configurations) {
    if (EndsWith(c.Name, "Elements")) continue;
    for (const std::string& from : c.ExtendsFrom) extenders[from].insert(c.Name);
  }
  auto consider = [&](const std::string& configuration) {
    std::set<std::string> above;
    std::vector<std::string> pending{configuration};
    while (!pending.empty()) {
      const std::string next = std::move(pending.back());
      pending.pop_back();
      auto it = extenders.find(next);
      if (it == extenders.end()) continue;
      for (const std::string& e : it->second) {
        if (e != configuration && above.insert(e).second) pending.push_back(e);
      }
    }
    // A configuration of no known role that others extend is a bucket, not a classpath.
    if (above.empty() || RoleOfConfiguration(configuration).Use != ConfigurationUse::kTool) {
      place(configuration, configuration);
    }
    for (const std::string& e : above) place(configuration, e);
  };
  for (const DependencyDeclaration& d : module.Dependencies) consider(d.Configuration);
  for (const ConstraintDeclaration& c : module.Constraints) {
    const ConfigurationRole role = RoleOfConfiguration(c.Configuration);
    if (role.Use == ConfigurationUse::kTool) continue;  // constraints alone make no classpath
    consider(c.Configuration);
  }
  // A lock of a classpath nothing declares for still names what Gradle resolved there.
  for (const LockState::Entry& entry : lock.Entries) {
    for (const std::string& c : entry.Configurations) {
      if (c == "testCompileClasspath" || c == "testRuntimeClasspath") has_test = true;
    }
  }
  // The runtime classpaths first: their order is the order of the components.
  std::vector<Classpath> out{runtime, compile};
  if (has_test) {
    out.push_back(test_runtime);
    out.push_back(test_compile);
  }
  for (auto& [name, tool] : tools) out.push_back(tool);
  return out;
}

// The component record of one module version (and artifact).
struct Component {
  std::string Key;
  maven::JavaDependencyPtr Record;
  std::vector<std::string> ParentKeys;  // "" for the module itself
  bool Valid = true;
  // On the main compile and runtime classpaths; the widest scope of the other classpaths.
  bool MainCompile = false;
  bool MainRuntime = false;
  std::string OtherScope;

  std::string FinalScope() const {
    std::string main;
    if (MainCompile && MainRuntime) {
      main = maven::kScopeCompile;
    } else if (MainRuntime) {
      main = maven::kScopeRuntime;
    } else if (MainCompile) {
      main = maven::kScopeProvided;
    }
    if (main.empty()) return OtherScope;
    if (OtherScope.empty()) return main;
    return WiderScope(main, OtherScope);
  }
};

ConfigurationRole RoleOfConfiguration(std::string_view configuration) {
  ConfigurationRole role;
  const std::string lower = AsciiLower(configuration);
  // A test source set: the name starts with one, or a source-set prefix ends in "Test"
  // (jvmTestImplementation, integrationTestRuntimeOnly, kaptTest).
  role.Test = StartsWith(lower, "test") || StartsWith(lower, "androidtest") ||
              StartsWith(lower, "unittest");
  for (size_t i = 1; !role.Test && i + 4 <= configuration.size(); ++i) {
    if (configuration.substr(i, 4) != "Test") continue;
    const size_t after = i + 4;
    role.Test = after == configuration.size() ||
                (configuration[after] >= 'A' && configuration[after] <= 'Z');
  }
  if (EndsWith(lower, "compileonlyapi") || EndsWith(lower, "compileonly")) {
    role.Use = ConfigurationUse::kCompileOnly;
  } else if (EndsWith(lower, "runtimeonly") || lower == "runtime" || EndsWith(lower, "runtime")) {
    role.Use = ConfigurationUse::kRuntime;
  } else if (EndsWith(lower, "annotationprocessor") || StartsWith(lower, "kapt") ||
             StartsWith(lower, "ksp")) {
    role.Use = ConfigurationUse::kTool;
  } else if (EndsWith(lower, "api") || EndsWith(lower, "implementation") || lower == "compile" ||
             EndsWith(configuration, "Compile")) {
    role.Use = ConfigurationUse::kCompile;
  } else {
    role.Use = ConfigurationUse::kTool;
  }
  return role;
}

}  // namespace

std::string ScopeOfConfiguration(std::string_view configuration) {
  const ConfigurationRole role = RoleOfConfiguration(configuration);
  if (role.Test) return maven::kScopeTest;
  switch (role.Use) {
    case ConfigurationUse::kCompile:
      return maven::kScopeCompile;
    case ConfigurationUse::kRuntime:
      return maven::kScopeRuntime;
    default:
      return maven::kScopeProvided;
  }
}

const std::string& WiderScope(const std::string& a, const std::string& b) {
  return ScopeRank(b) > ScopeRank(a) ? b : a;
}

ResolvedGraph ResolveGradleGraph(const GraphRequest& request, ComponentSource& source) {
  ResolvedGraph out;
  if (request.Module == nullptr) return out;
  std::vector<Component> components;
  std::map<std::string, size_t> by_key;
  std::set<std::string> warned;
  std::set<std::string> warned_versions;
  for (const Classpath& classpath : ClasspathsOf(*request.Module, request.Lock)) {
    GraphWalker walker(request, classpath, source, &warned_versions);
    GraphResult graph = walker.Resolve();
    if (!graph.TooLarge.empty()) {
      out.TooLarge = graph.TooLarge;
      return out;
    }
    // The component key of each module's first artifact, for the includers.
    std::map<std::string, std::string> main_key;
    std::vector<std::pair<std::string, std::string>> keyed;  // (module, component key)
    for (const std::string& module : graph.Order) {
      const NodeInfo& node = graph.Nodes.at(module);
      const std::string version = node.Project ? "" : graph.Selected[module];
      if (!node.Project && version.empty() && graph.Unsettled.count(module) == 0 &&
          !IsDistributionModule(module)) {
        continue;  // reached only through what a later round left
      }
      for (const ArtifactAsk& ask : node.ArtifactOrder) {
        const std::string key = node.Project
                                    ? module
                                    : module + ":" + ask.Classifier + ":" + ask.Extension +
                                          (ask.Platform ? ":platform" : "") + ":" + version;
        if (main_key.count(module) == 0) main_key[module] = key;
        keyed.emplace_back(module, key);
        auto found = by_key.find(key);
        if (found == by_key.end()) {
          Component c;
          c.Key = key;
          auto record = std::make_shared<maven::JavaDependency>();
          if (node.Project) {
            const ProjectDeclarations& p = *node.Project;
            std::string name = p.ProjectPath;
            if (name.empty() || name == ":") {
              name = p.ProjectDir.substr(p.ProjectDir.rfind('/') + 1);
            } else {
              name = name.substr(1);
              std::replace(name.begin(), name.end(), ':', '-');
            }
            record->Coordinates = std::make_shared<maven::JavaCoordinates>(
                maven::JavaCoordinates{"module-" + name, "module-" + name, "", "jar"});
            record->Type = maven::kDependencyTypeProject;
            record->ProjectDependencyFilePath = p.BuildScript;
          } else {
            ComponentMetadataPtr metadata =
                version.empty() ? nullptr
                                : source.Metadata(node.Group, node.Name, version, ask.Platform);
            std::string type = ask.Extension;
            if (type.empty()) {
              if (ask.Platform || (metadata && metadata->NoArtifact)) {
                type = "pom";
              } else if (metadata && EndsWith(metadata->ArtifactPath, ".aar")) {
                type = "aar";
              } else if (metadata && metadata->Packaging == "aar") {
                type = "aar";
              } else {
                type = "jar";
              }
            }
            record->Coordinates = std::make_shared<maven::JavaCoordinates>(
                maven::JavaCoordinates{node.Group, node.Name, version, type});
            record->Type = maven::kDependencyTypeExternal;
            record->Classifier = ask.Classifier;
            if (metadata && !metadata->ArtifactPath.empty() && ask.Classifier.empty() &&
                ask.Extension.empty() && !ask.Platform) {
              record->ExpectedLocationInRep = metadata->ArtifactPath;
            } else if (!version.empty()) {
              Result<std::string> path = maven::TransformDependencyToPrimaryArtifactPath(*record);
              if (path.ok()) record->ExpectedLocationInRep = *path;
            }
            if (version.empty() && !IsDistributionModule(module)) {
              c.Valid = false;
              const std::string& written = graph.Unsettled[module];
              const std::string asked =
                  written.size() > module.size() ? written.substr(module.size() + 1) : "";
              record->Coordinates->Version = asked;
              record->ExpectedLocationInRep.clear();
              if (warned.insert(module).second) {
                logging::Warnf("Skip direct dependency %s: invalid coordinates: [version: %s]",
                               written,
                               asked.find('$') != std::string::npos ? "contains property reference"
                                                                    : "missing");
              }
            }
          }
          c.Record = std::move(record);
          by_key[key] = components.size();
          components.push_back(std::move(c));
        }
        Component& c = components[by_key.at(key)];
        if (classpath.Main) {
          (classpath.CompileView ? c.MainCompile : c.MainRuntime) = true;
        } else {
          c.OtherScope =
              c.OtherScope.empty() ? classpath.Scope : WiderScope(c.OtherScope, classpath.Scope);
        }
      }
    }
    for (const auto& [module, key] : keyed) {
      Component& c = components[by_key.at(key)];
      for (const std::string& parent : graph.Nodes.at(module).Parents) {
        std::string parent_key;
        if (!parent.empty()) {
          auto it = main_key.find(parent);
          if (it == main_key.end()) continue;
          parent_key = it->second;
        }
        if (std::find(c.ParentKeys.begin(), c.ParentKeys.end(), parent_key) == c.ParentKeys.end()) {
          c.ParentKeys.push_back(parent_key);
        }
      }
    }
  }
  // The module's own declarations first, in the order met, then what they bring.
  std::stable_partition(components.begin(), components.end(), [](const Component& c) {
    return std::find(c.ParentKeys.begin(), c.ParentKeys.end(), "") != c.ParentKeys.end();
  });
  for (Component& c : components) c.Record->Scope = c.FinalScope();
  // The records' identities are final once every scope is: then the includers are named.
  std::map<std::string, std::string> uuid;
  for (const Component& c : components) uuid[c.Key] = c.Record->Uuid();
  for (Component& c : components) {
    for (const std::string& parent : c.ParentKeys) {
      c.Record->IncludedBy.push_back(parent.empty() ? "DIRECT" : uuid[parent]);
    }
    maven::DependencyDownload download{c.Record, request.Repositories};
    if (c.Record->Type == maven::kDependencyTypeProject) {
      download.Repositories = maven::ShareRepositories({});
    }
    (c.Valid ? out.Collected : out.Uncollected).push_back(std::move(download));
  }
  return out;
}

}  // namespace tw::gradle
