// The evaluator's model of Gradle's API: what names, members and calls of build logic mean for
// projects, settings, dependency handlers, configurations, repositories, plugins, version
// catalogs and the values of the language (members of ScriptInterpreter).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "gradle/build_configurator.h"
#include "gradle/script_interpreter.h"
#include "gradle/script_library.h"
#include "util/limits.h"
#include "util/logging.h"
#include "util/paths.h"

namespace tw::gradle {
namespace {

using Frame = ScriptInterpreter::Frame;

constexpr char kMavenCentralUrl[] = "https://repo.maven.apache.org/maven2/";
constexpr char kJcenterUrl[] = "https://jcenter.bintray.com/";
constexpr char kGoogleUrl[] = "https://dl.google.com/dl/android/maven2/";

std::string ConfigurationIn(const std::string& prefix, const std::string& name) {
  if (prefix.empty() || prefix == "main") return name;
  return prefix + Capitalized(name);
}

Value CatalogValue(const std::string& name, std::shared_ptr<const VersionCatalog> catalog,
                   std::string path) {
  Value v;
  v.Kind = ValueKind::kCatalog;
  v.Name = name;
  v.Catalog = std::move(catalog);
  v.Path = std::move(path);
  return v;
}

// Names that call global functions of the languages rather than a block's methods.
bool IsGlobalFunction(const std::string& name) {
  static const char* const kNames[] = {
      "println",        "print",         "listOf",    "mutableListOf", "arrayListOf",
      "setOf",          "mutableSetOf",  "hashSetOf", "mapOf",         "mutableMapOf",
      "hashMapOf",      "linkedMapOf",   "emptyList", "emptyMap",      "emptySet",
      "arrayOf",        "listOfNotNull", "require",   "check",         "error",
      "requireNotNull", "checkNotNull",  "with",      "run",           "TODO",
      "setOfNotNull",   "sortedSetOf",   "Regex",     "File",          "Properties"};
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// The receiver types of Gradle's API the model has objects for: an extension function of one of
// them applies only inside a block of that type.
bool IsModelReceiverType(const std::string& written) {
  std::string type = written.substr(0, written.find('<'));
  if (size_t dot = type.rfind('.'); dot != std::string::npos) type = type.substr(dot + 1);
  static const char* const kTypes[] = {"DependencyHandler",       "DependencyHandlerScope",
                                       "KotlinDependencyHandler", "RepositoryHandler",
                                       "ConfigurationContainer",  "PluginManager",
                                       "PluginContainer",         "Settings"};
  for (const char* t : kTypes) {
    if (type == t) return true;
  }
  return false;
}

// Gradle's own blocks of a project, which a logic build's extension of the same name only
// wraps (`fun Project.dependencies(block) = DependencyHandlerScope.of(dependencies).block()`).
bool IsProjectBlock(const std::string& name) {
  static const char* const kNames[] = {
      "dependencies", "repositories", "configurations", "buildscript", "allprojects",
      "subprojects",  "sourceSets",   "afterEvaluate",  "plugins",     "kotlin",
      "android",      "java",         "compose",        "publishing",  "application"};
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// Methods of the project that a call inside dependencies { } means, not configurations.
bool IsProjectMethod(const std::string& name) {
  static const char* const kNames[] = {"findProperty", "hasProperty",
                                       "property",     "getProperty",
                                       "setProperty",  "file",
                                       "uri",          "provider",
                                       "apply",        "afterEvaluate",
                                       "configure",    "println",
                                       "print",        "evaluationDependsOn",
                                       "task",         "copy",
                                       "exec",         "javaexec",
                                       "delete",       "mkdir",
                                       "zipTree",      "tarTree",
                                       "the",          "project",
                                       "findProject",  "rootProject",
                                       "listOf",       "mapOf",
                                       "setOf",        "with",
                                       "require",      "check",
                                       "error",        "buildscript",
                                       "repositories", "plugins",
                                       "allprojects",  "subprojects",
                                       "tasks",        "logger"};
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// The property a Java bean accessor reads or writes: getDependencies and isEnabled give
// "dependencies" and "enabled" (getURL gives "URL"); "" for any other name. `setter` says
// whether it is setX.
std::string BeanProperty(const std::string& name, bool* setter) {
  size_t prefix = 0;
  if (name.starts_with("get") || name.starts_with("set")) prefix = 3;
  if (name.starts_with("is")) prefix = 2;
  if (prefix == 0 || name.size() <= prefix || name[prefix] < 'A' || name[prefix] > 'Z') return "";
  *setter = name.starts_with("set");
  std::string property = name.substr(prefix);
  if (property.size() < 2 || property[1] < 'A' || property[1] > 'Z') {
    property[0] = static_cast<char>(property[0] - 'A' + 'a');
  }
  return property;
}

// The id of a plugin named by its class: Gradle's core plugins, well-known plugins and the
// build's own binary plugins (registered with their implementation class); "" when unknown.
std::string PluginIdOfClass(const GradleBuildState& build, const std::string& cls) {
  static const std::map<std::string, std::string>* known = new std::map<std::string, std::string>{
      {"JavaPlugin", "java"},
      {"JavaBasePlugin", "java-base"},
      {"JavaLibraryPlugin", "java-library"},
      {"JavaPlatformPlugin", "java-platform"},
      {"JavaTestFixturesPlugin", "java-test-fixtures"},
      {"JavaGradlePluginPlugin", "java-gradle-plugin"},
      {"ApplicationPlugin", "application"},
      {"GroovyPlugin", "groovy"},
      {"ScalaPlugin", "scala"},
      {"BasePlugin", "base"},
      {"CheckstylePlugin", "checkstyle"},
      {"PmdPlugin", "pmd"},
      {"CodeNarcPlugin", "codenarc"},
      {"JacocoPlugin", "jacoco"},
      {"MavenPublishPlugin", "maven-publish"},
      {"SigningPlugin", "signing"},
      {"IdeaPlugin", "idea"},
      {"EclipsePlugin", "eclipse"},
      {"KotlinPluginWrapper", "org.jetbrains.kotlin.jvm"},
      {"KotlinMultiplatformPluginWrapper", "org.jetbrains.kotlin.multiplatform"},
      {"KotlinAndroidPluginWrapper", "org.jetbrains.kotlin.android"},
      {"AppPlugin", "com.android.application"},
      {"LibraryPlugin", "com.android.library"},
      {"SpringBootPlugin", "org.springframework.boot"},
      {"DependencyManagementPlugin", "io.spring.dependency-management"},
  };
  const std::string simple = cls.substr(cls.rfind('.') + 1);
  if (auto it = known->find(simple); it != known->end()) return it->second;
  for (const auto& [id, plugin] : build.OwnPlugins) {
    if (plugin.ClassName == cls || plugin.ClassName.ends_with("." + simple)) return id;
  }
  return "";
}

std::vector<GradleProjectState*> Descendants(GradleProjectState* p) {
  std::vector<GradleProjectState*> out;
  std::vector<GradleProjectState*> stack(p->Children.rbegin(), p->Children.rend());
  while (!stack.empty()) {
    GradleProjectState* c = stack.back();
    stack.pop_back();
    out.push_back(c);
    for (auto it = c->Children.rbegin(); it != c->Children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

Value ProjectList(const std::vector<GradleProjectState*>& projects) {
  ValueList items;
  for (GradleProjectState* p : projects) items.push_back(ProjectValue(p));
  return ListValue(std::move(items));
}

// The settings' project descriptors of a path's direct children.
Value DescriptorChildren(const SettingsState& s, const std::string& path) {
  ValueList items;
  for (const std::string& included : s.Includes) {
    size_t colon = included.rfind(':');
    std::string parent = colon == 0 ? ":" : included.substr(0, colon);
    if (parent == path)
      items.push_back(ObjectValue(ObjectKind::kProjectDescriptor, nullptr, included));
  }
  return ListValue(std::move(items));
}

constexpr char kComposePluginId[] = "org.jetbrains.compose";

bool KotlinPluginApplied(const GradleProjectState& p) {
  for (const char* id : {"org.jetbrains.kotlin.jvm", "org.jetbrains.kotlin.multiplatform",
                         "org.jetbrains.kotlin.android", "org.jetbrains.kotlin.js"}) {
    if (p.HasPlugin(id)) return true;
  }
  return false;
}

// The targets of Kotlin Multiplatform a `kotlin { }` call declares (jvm(), jvm("desktop"),
// androidTarget(), iosArm64(), js { }) with their platform type.
void RecordKotlinTarget(GradleProjectState* p, const std::string& call, const CallArgs& args) {
  static const std::pair<const char*, const char*> kPrefixes[] = {{"jvm", "jvm"},
                                                                  {"androidTarget", "androidJvm"},
                                                                  {"android", "androidJvm"},
                                                                  {"js", "js"},
                                                                  {"wasmJs", "wasm"},
                                                                  {"wasmWasi", "wasm"},
                                                                  {"ios", "native"},
                                                                  {"macos", "native"},
                                                                  {"tvos", "native"},
                                                                  {"watchos", "native"},
                                                                  {"linux", "native"},
                                                                  {"mingw", "native"},
                                                                  {"androidNative", "native"}};
  for (const auto& [prefix, platform] : kPrefixes) {
    const std::string_view c = call;
    if (!c.starts_with(prefix)) continue;
    // Only the target functions themselves: jvm(), iosArm64(), not jvmToolchain(..).
    if (call == "jvmToolchain" || call.ends_with("Main") || call.ends_with("Test")) return;
    std::string target = call == "androidTarget" ? "android" : call;
    if (const Value* a = Arg(args, 0); a != nullptr && a->Kind == ValueKind::kString) {
      target = a->Text;
    }
    for (const auto& known : p->KotlinTargets) {
      if (known.first == target) return;
    }
    p->KotlinTargets.emplace_back(target, platform);
    return;
  }
}

// The Compose Multiplatform plugin's `compose` dependency accessors: "group:name:<the plugin's
// version>" (compose.foundation, compose.components.resources, compose.desktop.currentOs).
Value ComposeMember(const GradleProjectState& p, const std::string& owner, const std::string& name,
                    bool* handled) {
  static const std::map<std::string, std::string>* modules = new std::map<std::string, std::string>{
      {"compose.runtime", "org.jetbrains.compose.runtime:runtime"},
      {"compose.runtimeSaveable", "org.jetbrains.compose.runtime:runtime-saveable"},
      {"compose.foundation", "org.jetbrains.compose.foundation:foundation"},
      {"compose.material", "org.jetbrains.compose.material:material"},
      {"compose.material3", "org.jetbrains.compose.material3:material3"},
      {"compose.materialIconsExtended", "org.jetbrains.compose.material:material-icons-extended"},
      {"compose.animation", "org.jetbrains.compose.animation:animation"},
      {"compose.animationGraphics", "org.jetbrains.compose.animation:animation-graphics"},
      {"compose.ui", "org.jetbrains.compose.ui:ui"},
      {"compose.uiTooling", "org.jetbrains.compose.ui:ui-tooling"},
      {"compose.preview", "org.jetbrains.compose.ui:ui-tooling-preview"},
      {"compose.uiUtil", "org.jetbrains.compose.ui:ui-util"},
      {"compose.uiTest", "org.jetbrains.compose.ui:ui-test"},
      {"compose.components.resources", "org.jetbrains.compose.components:components-resources"},
      {"compose.components.uiToolingPreview",
       "org.jetbrains.compose.components:components-ui-tooling-preview"},
      {"compose.desktop.currentOs", "org.jetbrains.compose.desktop:desktop-jvm-linux-x64"},
      {"compose.desktop.common", "org.jetbrains.compose.desktop:desktop"},
  };
  const std::string path = owner + "." + name;
  if (name == "dependencies") {  // ComposeExtension.dependencies: the same accessors
    return ObjectValue(ObjectKind::kAny, const_cast<GradleProjectState*>(&p), owner);
  }
  if (name == "components" || name == "desktop") {
    return ObjectValue(ObjectKind::kAny, const_cast<GradleProjectState*>(&p), path);
  }
  auto it = modules->find(path);
  if (it == modules->end()) {
    *handled = false;
    return UnknownValue();
  }
  const std::string version = PluginVersionOf(p, kComposePluginId);
  if (version.empty()) return StringValue(it->second + ":${compose.version}", true);
  return StringValue(it->second + ":" + version);
}

// Whether a Kotlin Multiplatform project has the source set: one of a target family it did not
// declare (androidInstrumentedTest without androidTarget()) does not exist.
bool SourceSetExists(const GradleProjectState& p, const std::string& set) {
  if (!p.HasPlugin("org.jetbrains.kotlin.multiplatform") || p.KotlinTargets.empty()) return true;
  for (const char* family : {"android", "jvm", "js", "wasmJs", "wasmWasi"}) {
    const std::string_view prefix = family;
    if (!std::string_view(set).starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(set).substr(prefix.size());
    if (rest.empty() || rest[0] < 'A' || rest[0] > 'Z') continue;
    for (const auto& target : p.KotlinTargets) {
      if (target.first == family) return true;
    }
    return false;
  }
  return true;
}

// The catalog of that name the settings declare, made when it is not yet.
CatalogDraft& DraftNamed(SettingsState& s, const std::string& name) {
  for (CatalogDraft& draft : s.Catalogs) {
    if (draft.Name == name) return draft;
  }
  s.Catalogs.push_back(CatalogDraft{});
  s.Catalogs.back().Name = name;
  return s.Catalogs.back();
}

// The JVM's system properties as build logic sees them in a plain `gradle build`: those that
// gradle.properties sets with systemProp.<name> (the root build's and the user's Gradle home),
// over the few of the platform that builds test.
Value SystemProperties(const SettingsState& settings, const Environment& env) {
  ValueMap map;
  map.Set("os.name", StringValue("Linux"));
  map.Set("os.arch", StringValue("amd64"));
  map.Set("file.separator", StringValue("/"));
  map.Set("path.separator", StringValue(":"));
  map.Set("line.separator", StringValue("\n"));
  if (Result<std::string> home = env.UserHome(); home.ok())
    map.Set("user.home", StringValue(*home));
  constexpr std::string_view kPrefix = "systemProp.";
  for (const auto& [key, value] : settings.Properties) {
    if (key.starts_with(kPrefix) && key.size() > kPrefix.size()) {
      map.Set(key.substr(kPrefix.size()), StringValue(value));
    }
  }
  return MapValue(std::move(map));
}

// Gradle's StartParameter of a plain `gradle build`: no -P or -D properties, the task "build".
Value StartParameter() {
  ValueMap map;
  map.Set("projectProperties", MapValue());
  map.Set("systemPropertiesArgs", MapValue());
  map.Set("taskNames", ListValue({StringValue("build")}));
  map.Set("excludedTaskNames", ListValue());
  map.Set("isOffline", BoolValue(false));
  map.Set("offline", BoolValue(false));
  return MapValue(std::move(map));
}

enum class EntryKind { kNone, kDirectory, kFile, kOther };

EntryKind KindOfEntry(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return EntryKind::kNone;
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  return S_ISREG(st.st_mode) ? EntryKind::kFile : EntryKind::kOther;
}

// The entries one listing of build logic gives at most; a larger directory is cut there (with a
// DEBUG line), as the script's own loops are bounded.
constexpr size_t kMaxListedEntries = 100'000;

// The names in a directory in the order of their names, so that what a script makes of a
// listing never depends on the file system's order; none when it cannot be read.
std::vector<std::string> ListEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return names;
  while (struct dirent* entry = ::readdir(handle)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (names.size() >= kMaxListedEntries) {
      logging::Debugf("Listed only the first %d entries of \"%s\"", kMaxListedEntries, dir);
      break;
    }
    names.emplace_back(name);
  }
  ::closedir(handle);
  std::sort(names.begin(), names.end());
  return names;
}

std::string AbsoluteProjectPath(const std::string& path) {
  if (path.empty()) return ":";
  return path[0] == ':' ? path : ":" + path;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers of the model

std::string ScriptInterpreter::ResolvePath(GradleProjectState* p, const std::string& path) const {
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  const std::string base = p != nullptr ? p->Dir : build_->RootDir;
  return CleanPath(JoinPath(base, path));
}

GradleProjectState* ScriptInterpreter::ProjectAt(GradleProjectState* from,
                                                 const std::string& path) {
  if (path.empty()) return nullptr;
  if (path[0] == ':') return build_->Find(path);
  // Relative to the project that asks.
  const std::string base = from == nullptr || from->Path == ":" ? "" : from->Path;
  return build_->Find(base + ":" + path);
}

Value ScriptInterpreter::PropertyOf(GradleProjectState* p, const std::string& name, bool* found) {
  *found = true;
  if (const Value* own = p->Own.Find(name)) return *own;
  if (const Value* extra = p->Extra.Find(name)) return *extra;
  if (auto it = p->Properties.find(name); it != p->Properties.end()) {
    return StringValue(it->second);
  }
  for (GradleProjectState* up = p->Parent; up != nullptr; up = up->Parent) {
    if (const Value* extra = up->Extra.Find(name)) return *extra;
  }
  *found = false;
  return NullValue();
}

void ScriptInterpreter::AddRepository(GradleProjectState* p, const std::string& name,
                                      const std::string& url) {
  std::vector<maven::JavaRepository>* into =
      p != nullptr ? &p->Repositories : &build_->Settings.Repositories;
  maven::JavaRepository repo;
  if (name == "mavenCentral" || name == "jcenter" || name == "google") {
    repo.Id = "builtIn-" + name;
    repo.Name = name == "mavenCentral" ? "Maven Central Repository"
                : name == "jcenter"    ? "Jcenter Maven Repository"
                                       : "Google's Maven Repository";
    repo.Url = name == "mavenCentral" ? kMavenCentralUrl
               : name == "jcenter"    ? kJcenterUrl
                                      : kGoogleUrl;
  } else {
    if (url.empty() || url.find('$') != std::string::npos) return;
    int n = 0;
    for (const maven::JavaRepository& r : *into) n += r.Id.starts_with("customMavenRepo-");
    repo.Id = "customMavenRepo-" + std::to_string(n);
    repo.Name = "Gradle Maven Repo " + std::to_string(n);
    repo.Url = url;
  }
  for (const maven::JavaRepository& r : *into) {
    if (r.Id == repo.Id || (r.Url == repo.Url && !repo.Url.empty())) return;
  }
  if (logging::IsDebugEnabled()) {
    logging::Debugf("Repository %s (%s) declared for \"%s\"", repo.Id, repo.Url,
                    p != nullptr ? std::string_view(p->Path) : std::string_view("settings"));
  }
  into->push_back(std::move(repo));
}

void ScriptInterpreter::AddNotations(const Value& v, std::vector<DependencyNotation>* out,
                                     const Node* at, GradleProjectState* p) {
  switch (v.Kind) {
    case ValueKind::kString: {
      std::optional<DependencyNotation> n = ParseNotationText(v.Text, v.Partial);
      if (!n || n->Group.find('$') != std::string::npos || n->Name.find('$') != std::string::npos) {
        logging::Debugf("Left out a dependency whose coordinates are not known: \"%s\" (%s:%d)",
                        v.Text, at != nullptr ? at->Where.FileName() : "",
                        at != nullptr ? at->Where.Line : 0);
        return;
      }
      // refreshVersions: "_" names the version of versions.properties.
      if (n->Version == "_") {
        auto it = p->Build->RefreshVersions.find("version." + n->Group + ".." + n->Name);
        if (it != p->Build->RefreshVersions.end()) n->Version = it->second;
      }
      out->push_back(std::move(*n));
      return;
    }
    case ValueKind::kNotation:
      out->push_back(*v.Notation);
      return;
    case ValueKind::kList:
      for (const Value& item : *v.List) AddNotations(item, out, at, p);
      return;
    case ValueKind::kMap: {
      DependencyNotation n;
      auto field = [&](const char* key) -> std::string {
        const Value* f = v.Map->Find(key);
        if (f == nullptr) return "";
        bool partial = false;
        std::string text = TextOf(*f, &partial);
        if (partial && std::string_view(key) == "version") n.VersionPartial = true;
        return text;
      };
      n.Group = field("group");
      n.Name = field("name");
      n.Version = field("version");
      n.Classifier = field("classifier");
      n.Extension = field("ext");
      if (n.Name.empty() || n.Group.find('$') != std::string::npos ||
          n.Name.find('$') != std::string::npos) {
        logging::Debugf("Left out a dependency whose coordinates are not known (%s:%d)",
                        at != nullptr ? at->Where.FileName() : "",
                        at != nullptr ? at->Where.Line : 0);
        return;
      }
      out->push_back(std::move(n));
      return;
    }
    case ValueKind::kCatalog: {
      if (!v.Catalog) return;
      std::string path = v.Path;
      if (const std::vector<CatalogLibrary>* bundle = v.Catalog->FindBundle(path)) {
        for (const CatalogLibrary& library : *bundle) {
          DependencyNotation n;
          n.Group = library.Group;
          n.Name = library.Name;
          n.Version = library.Version;
          out->push_back(std::move(n));
        }
        return;
      }
      if (const CatalogLibrary* library = v.Catalog->FindLibrary(path)) {
        DependencyNotation n;
        n.Group = library->Group;
        n.Name = library->Name;
        n.Version = library->Version;
        out->push_back(std::move(n));
        return;
      }
      logging::Debugf("Left out \"%s.%s\": the catalog names no such library or bundle (%s:%d)",
                      v.Name, path, at != nullptr ? at->Where.FileName() : "",
                      at != nullptr ? at->Where.Line : 0);
      return;
    }
    case ValueKind::kNull:
      return;
    case ValueKind::kObject:
      if (v.Object == ObjectKind::kProjectAccessor) {
        // projects.core.dataModel names the project whose accessor path it is.
        for (const auto& project : p->Build->Projects) {
          if (project->Path == ":" || ProjectAccessorPath(project->Path) != v.Path) continue;
          DependencyNotation n;
          n.ProjectPath = project->Path;
          out->push_back(std::move(n));
          return;
        }
        logging::Debugf("Couldn't find a module for the project accessor \"projects.%s\"", v.Path);
        return;
      }
      [[fallthrough]];
    default:
      logging::Debugf("Left out a dependency whose coordinates are not known: \"%s\" (%s:%d)",
                      v.Text.empty() ? std::string("?") : v.Text,
                      at != nullptr ? at->Where.FileName() : "",
                      at != nullptr ? at->Where.Line : 0);
      return;
  }
}

void ScriptInterpreter::Declare(Frame& f, GradleProjectState* p, const std::string& configuration,
                                const Value& notation, const Value& closure, bool constraint,
                                const Node* at) {
  if (p == nullptr) return;
  std::vector<DependencyNotation> notations;
  AddNotations(notation, &notations, at, p);
  for (DependencyNotation& n : notations) {
    if (closure.Kind == ValueKind::kClosure) {
      Value spec = NotationValue(n);
      spec.Kind = ValueKind::kObject;
      spec.Object = ObjectKind::kDependencySpec;
      spec.Project = p;
      Invoke(closure, {spec}, &spec);
      n = *spec.Notation;
    }
    if (configuration == "classpath" ||
        (!f.Delegates.empty() && f.Delegates.back().Name == "buildscript")) {
      p->BuildClasspath.push_back(n);
      continue;
    }
    // Build logic that declares without end (a loop over a range) stops growing the project at
    // the bound; the one declaration past it tells the driver to fail the module.
    if (p->Dependencies.size() > kMaxScriptDeclarations) continue;
    DeclaredDependency d;
    d.Configuration = configuration;
    d.Notation = std::move(n);
    d.Constraint = constraint;
    d.Script = at != nullptr ? std::string(at->Where.FileName()) : f.FileName();
    d.Line = at != nullptr ? static_cast<int>(at->Where.Line) : 0;
    if (logging::IsDebugEnabled()) {
      const bool project = !d.Notation.ProjectPath.empty();
      logging::Debugf("Project \"%s\" declares %s %s:%s:%s%s", p->Path, configuration,
                      project ? std::string_view("project") : std::string_view(d.Notation.Group),
                      project ? d.Notation.ProjectPath : d.Notation.Name, d.Notation.Version,
                      constraint ? " (constraint)" : "");
    }
    p->Dependencies.push_back(std::move(d));
  }
}

void ScriptInterpreter::RunPluginsBlock(Frame& f, GradleProjectState* p, const Value& closure) {
  std::vector<RequestedPlugin> requests;
  Value block = ObjectValue(ObjectKind::kPlugins, p, "block");
  (void)f;
  // The requests are collected through the block's own frame.
  if (closure.Kind != ValueKind::kClosure) return;
  const ScriptClosure& c = *closure.Closure;
  Frame inner = FrameOf(c);
  inner.Delegates.push_back(block);
  inner.PluginRequests = &requests;
  RunBlock(inner, c.Code->Body);
  for (const RequestedPlugin& r : requests) {
    if (p == nullptr) {
      // pluginManagement { plugins { } } and the settings' own plugins: versions only.
      if (!r.Version.empty()) build_->Settings.PluginVersions[r.Id] = r.Version;
      continue;
    }
    bool merged = false;
    for (RequestedPlugin& known : p->Plugins) {
      if (known.Id != r.Id) continue;
      if (!r.Version.empty()) known.Version = r.Version;
      known.Applied = known.Applied || r.Applied;
      merged = true;
    }
    if (!merged) p->Plugins.push_back(r);
    if (r.Applied) ApplyPlugin(p, r.Id);
  }
}

// ---------------------------------------------------------------------------------------------
// Names

Value ScriptInterpreter::LookupName(Frame& f, const std::string& name, const Node* at) {
  if (Value* local = f.Scope->Find(name)) {
    // An extension property (val Project.libs get() = ...) used inside its receiver.
    if (local->Kind == ValueKind::kClosure && local->Closure->Code->Kind == NodeKind::kVar &&
        !local->Closure->Code->Receiver.empty()) {
      Value receiver = f.Target != nullptr ? ProjectValue(f.Target) : UnknownValue();
      return Invoke(*local, {}, &receiver);
    }
    return *local;
  }
  if (name == "this") {
    if (!f.Delegates.empty()) return f.Delegates.back();
    return f.Target != nullptr ? ProjectValue(f.Target) : ObjectValue(ObjectKind::kSettings);
  }
  for (auto it = f.Delegates.rbegin(); it != f.Delegates.rend(); ++it) {
    bool handled = false;
    Value v = GetMember(f, *it, name, &handled);
    if (handled) return v;
  }
  if (f.Target != nullptr) {
    bool handled = false;
    Value v = GetProjectProperty(f, f.Target, name, &handled);
    if (handled) return v;
  }
  if (name == "KotlinPlatformType" || name == "DependencyHandlerScope") {
    return ObjectValue(ObjectKind::kAny, f.Target, name);
  }
  // A Kotlin `object` of the build's own logic (object Versions { const val x = "1" }).
  const Script* source = nullptr;
  Value outer;
  if (const Node* cls = FindLogicClass(f, name, &source, &outer); cls != nullptr) {
    if (cls->Has(kObject)) return SingletonOf(f, cls, source, outer);
  }
  if (name == "System") return ObjectValue(ObjectKind::kSystem);
  (void)at;
  return UnknownValue("$" + name);
}

Value ScriptInterpreter::GetMember(Frame& f, const Value& receiver, const std::string& name,
                                   bool* handled) {
  *handled = true;
  switch (receiver.Kind) {
    case ValueKind::kProject:
      return GetProjectProperty(f, receiver.Project, name, handled);
    case ValueKind::kObject:
      return GetObjectProperty(f, receiver, name, handled);
    case ValueKind::kCatalog:
      return CatalogMember(receiver, name);
    case ValueKind::kMap: {
      if (const Value* v = receiver.Map->Find(name)) return *v;
      if (name == "size") return NumberValue(static_cast<double>(receiver.Map->Entries.size()));
      if (name == "keys" || name == "values") {
        ValueList items;
        for (const auto& [k, v] : receiver.Map->Entries) {
          items.push_back(name == "keys" ? StringValue(k) : v);
        }
        return ListValue(std::move(items));
      }
      if (name == "orNull") return receiver;
      return NullValue();
    }
    case ValueKind::kList: {
      if (name == "size") return NumberValue(static_cast<double>(receiver.List->size()));
      if (name == "orNull") return receiver;
      if (name == "indices") {
        ValueList items;
        for (size_t i = 0; i < receiver.List->size(); ++i) items.push_back(NumberValue(i));
        return ListValue(std::move(items));
      }
      // Groovy spreads a member over a list (subprojects.name).
      ValueList items;
      for (const Value& item : *receiver.List) {
        bool h = false;
        items.push_back(GetMember(f, item, name, &h));
      }
      return ListValue(std::move(items));
    }
    case ValueKind::kString:
      if (name == "length" && IsKnown(receiver)) {
        return NumberValue(static_cast<double>(receiver.Text.size()));
      }
      if (name == "orNull" || name == "requiredVersion" || name == "strictVersion" ||
          name == "preferredVersion" || name == "displayName") {
        return receiver;
      }
      break;
    case ValueKind::kNotation:
      if (name == "group") return StringValue(receiver.Notation->Group);
      if (name == "name") return StringValue(receiver.Notation->Name);
      if (name == "version") return StringValue(receiver.Notation->Version);
      if (name == "orNull") return receiver;
      break;
    case ValueKind::kNull:
      if (name == "orNull") return NullValue();
      if (name == "isPresent") return BoolValue(false);
      break;
    default:
      if (name == "orNull") return receiver;
      // A qualified org.jetbrains.kotlin.gradle.plugin.KotlinPlatformType.
      if (name == "KotlinPlatformType" && receiver.Kind == ValueKind::kUnknown) {
        return ObjectValue(ObjectKind::kAny, f.Target, name);
      }
      break;
  }
  // An extension property of the receiver's type.
  if (Value* ext = f.Scope->Find(name)) {
    if (ext->Kind == ValueKind::kClosure && ext->Closure->Code->Kind == NodeKind::kVar &&
        !ext->Closure->Code->Receiver.empty()) {
      return Invoke(*ext, {}, &receiver);
    }
  }
  *handled = false;
  return UnknownValue();
}

Value ScriptInterpreter::GetProjectProperty(Frame& f, GradleProjectState* p,
                                            const std::string& name, bool* handled) {
  *handled = true;
  if (name == "project") return ProjectValue(p);
  if (name == "rootProject") return ProjectValue(build_->Root());
  if (name == "parent") return p->Parent != nullptr ? ProjectValue(p->Parent) : NullValue();
  if (name == "name") return StringValue(p->Name);
  if (name == "path") return StringValue(p->Path);
  if (name == "displayName") return StringValue("project '" + p->Path + "'");
  if (name == "projectDir") return FileValue(p->Dir);
  if (name == "rootDir") return FileValue(build_->RootDir);
  if (name == "buildFile") return FileValue(p->BuildFile);
  if (name == "buildDir") return FileValue(JoinPath(p->Dir, "build"));
  if (name == "subprojects") return ProjectList(Descendants(p));
  if (name == "allprojects") {
    std::vector<GradleProjectState*> all = {p};
    for (GradleProjectState* d : Descendants(p)) all.push_back(d);
    return ProjectList(all);
  }
  if (name == "childProjects") {
    ValueMap map;
    for (GradleProjectState* c : p->Children) map.Set(c->Name, ProjectValue(c));
    return MapValue(std::move(map));
  }
  if (name == "ext" || name == "extra") return ObjectValue(ObjectKind::kExtra, p);
  if (name == "properties") return ObjectValue(ObjectKind::kExtra, p, "properties");
  if (name == "dependencies") return ObjectValue(ObjectKind::kDependencies, p);
  if (name == "configurations") return ObjectValue(ObjectKind::kConfigurations, p);
  if (name == "repositories") return ObjectValue(ObjectKind::kRepositories, p);
  if (name == "plugins" || name == "pluginManager") return ObjectValue(ObjectKind::kPlugins, p);
  if (name == "gradle") return ObjectValue(ObjectKind::kGradle, p);
  if (name == "providers") return ObjectValue(ObjectKind::kProviders, p);
  if (name == "versionCatalogs") return ObjectValue(ObjectKind::kCatalogs, p);
  if (name == "sourceSets") return ObjectValue(ObjectKind::kSourceSets, p);
  if (name == "buildscript") return ObjectValue(ObjectKind::kBuildscript, p, "buildscript");
  if (name == "extensions") return ObjectValue(ObjectKind::kAny, p, "extensions");
  if (name == "projects") return ObjectValue(ObjectKind::kProjectAccessor, p);
  if (name == "embeddedKotlinVersion" && !build_->EmbeddedKotlinVersion.empty()) {
    return StringValue(build_->EmbeddedKotlinVersion);
  }
  if (auto it = build_->Catalogs.find(name); it != build_->Catalogs.end()) {
    return CatalogValue(name, it->second, "");
  }
  bool found = false;
  Value v = PropertyOf(p, name, &found);
  if (found) return v;
  if (name == "version") return StringValue("unspecified");
  if (name == "group") {
    if (p->Parent == nullptr) return StringValue("");
    std::string group = build_->Root()->Name;
    for (GradleProjectState* up = p->Parent; up != nullptr && up->Parent != nullptr;
         up = up->Parent) {
      group = group + "." + up->Name;
    }
    return StringValue(group);
  }
  if (name == "description") return NullValue();
  // Blocks of plugins' extensions (java, kotlin, android, ...) are objects whose blocks run.
  static const char* const kBlocks[] = {
      "java", "kotlin",  "android", "tasks", "layout",  "application", "publishing", "signing",
      "idea", "eclipse", "jacoco",  "test",  "compose", "kapt",        "ksp",        "testing"};
  for (const char* block : kBlocks) {
    if (name == block) return ObjectValue(ObjectKind::kAny, p, name);
  }
  (void)f;
  *handled = false;
  return UnknownValue("$" + name);
}

Value ScriptInterpreter::GetObjectProperty(Frame& f, const Value& r, const std::string& name,
                                           bool* handled) {
  *handled = true;
  GradleProjectState* p = r.Project;
  switch (r.Object) {
    case ObjectKind::kExtra: {
      if (name == "properties") return r;
      if (r.Name == "properties") {
        bool found = false;
        Value v = PropertyOf(p, name, &found);
        return found ? v : NullValue();
      }
      if (p == nullptr) {
        *handled = false;
        return UnknownValue();
      }
      if (const Value* own = p->Extra.Find(name)) return *own;
      bool found = false;
      Value v = PropertyOf(p, name, &found);
      if (found) return v;
      *handled = false;
      return UnknownValue("$" + name);
    }
    case ObjectKind::kDependencies:
    case ObjectKind::kConstraints:
      // Configuration names read as properties (a configuration object).
      if (name == "constraints") return ObjectValue(ObjectKind::kConstraints, p, r.Name);
      *handled = false;
      return UnknownValue();
    case ObjectKind::kConfigurations:
      if (name == "names") return UnknownValue();
      return ObjectValue(ObjectKind::kConfiguration, p, name);
    case ObjectKind::kConfiguration:
      if (name == "name") return StringValue(r.Name);
      // configurations.configureEach { if (isCanBeResolved && !isCanBeConsumed) .. } seen from
      // the configurations that matter here, the resolvable classpaths.
      if (r.Name.empty() && (name == "isCanBeResolved" || name == "canBeResolved")) {
        return BoolValue(true);
      }
      if (r.Name.empty() && (name == "isCanBeConsumed" || name == "canBeConsumed")) {
        return BoolValue(false);
      }
      if (name == "dependencies" && r.Path.empty()) {  // its DependencySet
        Value set = r;
        set.Path = "dependencies";
        return set;
      }
      if (name == "resolutionStrategy")
        return ObjectValue(ObjectKind::kResolutionStrategy, p, r.Name);
      *handled = false;
      return UnknownValue();
    case ObjectKind::kSourceSets:
      // Source sets are named <target>Main / <target>Test (main, test, testFixtures for Java);
      // other names are looked up further out (libs, project).
      if (name == "main" || name == "test" || name == "testFixtures" || name.ends_with("Main") ||
          name.ends_with("Test")) {
        return ObjectValue(ObjectKind::kSourceSet, p, name);
      }
      *handled = false;
      return UnknownValue();
    case ObjectKind::kSourceSet:
      if (name == "dependencies") return ObjectValue(ObjectKind::kDependencies, p, r.Name);
      if (name == "name") return StringValue(r.Name);
      *handled = false;
      return UnknownValue();
    case ObjectKind::kCatalogs:
      *handled = false;
      return UnknownValue();
    case ObjectKind::kPlugins:
      *handled = false;
      return UnknownValue();
    case ObjectKind::kRepositorySpec:
    case ObjectKind::kPluginDeclaration:
      if (const Value* v = r.Map->Find(name)) return *v;
      *handled = false;
      return UnknownValue();
    case ObjectKind::kProjectDescriptor: {
      const SettingsState& s = build_->Settings;
      if (name == "name") {
        auto renamed = s.Renames.find(r.Name);
        if (renamed != s.Renames.end()) return StringValue(renamed->second);
        if (r.Name == ":")
          return StringValue(s.RootName.empty() ? PathBase(build_->RootDir) : s.RootName);
        return StringValue(r.Name.substr(r.Name.rfind(':') + 1));
      }
      if (name == "path") return StringValue(r.Name);
      if (name == "children") return DescriptorChildren(s, r.Name);
      if (name == "projectDir") {
        auto it = s.ProjectDirs.find(r.Name);
        if (it != s.ProjectDirs.end()) return FileValue(it->second);
        std::string rel = r.Name;
        std::replace(rel.begin(), rel.end(), ':', '/');
        return FileValue(JoinPath(build_->RootDir, rel.substr(1)));
      }
      if (name == "buildFileName") {
        auto it = s.BuildFileNames.find(r.Name);
        return StringValue(it != s.BuildFileNames.end() ? it->second : "build.gradle");
      }
      *handled = false;
      return UnknownValue();
    }
    case ObjectKind::kSystem:
      if (name == "properties") return SystemProperties(build_->Settings, builds_.Env());
      *handled = false;
      return UnknownValue();
    case ObjectKind::kGradle:
      if (name == "startParameter") return StartParameter();
      *handled = false;
      return UnknownValue();
    case ObjectKind::kSettings: {
      if (name == "startParameter") return StartParameter();
      if (name == "rootProject") return ObjectValue(ObjectKind::kProjectDescriptor, nullptr, ":");
      if (name == "settingsDir" || name == "rootDir") return FileValue(build_->RootDir);
      if (name == "providers") return ObjectValue(ObjectKind::kProviders);
      if (name == "gradle") return ObjectValue(ObjectKind::kGradle);
      if (name == "extra" || name == "ext") return ObjectValue(ObjectKind::kExtra, nullptr);
      if (name == "versionCatalogs") {
        return ObjectValue(ObjectKind::kSettings, nullptr, "versionCatalogs");
      }
      // gradle.properties values are properties of the settings too.
      if (auto it = build_->Settings.Properties.find(name);
          it != build_->Settings.Properties.end()) {
        return StringValue(it->second);
      }
      *handled = false;
      return UnknownValue();
    }
    case ObjectKind::kProjectAccessor: {
      Value v = r;
      v.Path = r.Path.empty() ? name : r.Path + "." + name;
      return v;
    }
    case ObjectKind::kFile:
      if (name == "path" || name == "absolutePath" || name == "canonicalPath") {
        return StringValue(r.Text);
      }
      if (name == "absoluteFile" || name == "canonicalFile") return r;
      // Kotlin reads isDirectory / isFile as properties, Groovy as directory / file.
      if (name == "isDirectory" || name == "directory") {
        return BoolValue(KindOfEntry(r.Text) == EntryKind::kDirectory);
      }
      if (name == "isFile" || name == "file")
        return BoolValue(KindOfEntry(r.Text) == EntryKind::kFile);
      if (name == "name") return StringValue(PathBase(r.Text));
      if (name == "parentFile" || name == "parent") return FileValue(PathDir(r.Text));
      *handled = false;
      return UnknownValue();
    case ObjectKind::kInstance:
      return GetInstanceMember(f, r, name, handled);
    case ObjectKind::kClass:
      if (name == "java" || name == "javaObjectType" || name == "kotlin") return r;
      if (name == "simpleName" || name == "name") return StringValue(r.Name);
      *handled = false;
      return UnknownValue();
    case ObjectKind::kTestSuites: {
      const std::vector<std::string>& known = p->TestSuites;
      if (name == "test" || std::find(known.begin(), known.end(), name) != known.end()) {
        return TestSuite(p, name);
      }
      *handled = false;
      return UnknownValue();
    }
    case ObjectKind::kTestSuite:
      if (name == "name") return StringValue(r.Name);
      if (name == "dependencies") return ObjectValue(ObjectKind::kDependencies, p, r.Name);
      *handled = false;
      return UnknownValue();
    case ObjectKind::kAny:
      if (r.Map) {
        if (const Value* v = r.Map->Find(name)) return *v;
      }
      if (r.Name == "testing" && name == "suites" && p != nullptr) {
        return ObjectValue(ObjectKind::kTestSuites, p);
      }
      if (name == "sourceSets") return ObjectValue(ObjectKind::kSourceSets, p);
      // extensions["compose"], extensions.getByName("kotlin"): the extension itself.
      if (r.Name == "extensions" && p != nullptr &&
          (name == "compose" || name == "android" || name == "java" ||
           (name == "kotlin" && KotlinPluginApplied(*p)))) {
        return ObjectValue(ObjectKind::kAny, p, name);
      }
      if (r.Name.starts_with("compose") && p != nullptr && p->HasPlugin(kComposePluginId)) {
        return ComposeMember(*p, r.Name, name, handled);
      }
      if (name == "targets" && p != nullptr &&
          (r.Name == "kotlin" || r.Name.ends_with("KotlinMultiplatformExtension"))) {
        // Kotlin Multiplatform's targets: "metadata" and one per target the project declared.
        ValueList targets;
        auto target = [&](const std::string& target_name, const std::string& platform) {
          Value t = ObjectValue(ObjectKind::kAny, p, "kotlinTarget");
          t.Map = std::make_shared<ValueMap>();
          t.Map->Set("targetName", StringValue(target_name));
          t.Map->Set("name", StringValue(target_name));
          t.Map->Set("platformType", StringValue(platform));
          targets.push_back(std::move(t));
        };
        target("metadata", "common");
        for (const auto& [target_name, platform] : p->KotlinTargets) target(target_name, platform);
        return ListValue(std::move(targets));
      }
      if (r.Name == "kotlinTarget" && r.Map) {
        if (const Value* v = r.Map->Find(name)) return *v;
      }
      if (r.Name == "KotlinPlatformType") return StringValue(name);
      if (name == "dependencies" && r.Name != "extensions") {
        return ObjectValue(ObjectKind::kDependencies, p);
      }
      *handled = false;
      return UnknownValue();
    default:
      *handled = false;
      (void)f;
      return UnknownValue();
  }
}

// ---------------------------------------------------------------------------------------------
// Assignments

bool ScriptInterpreter::SetMember(Frame& f, const Value& r, const std::string& name,
                                  const Value& value) {
  if (r.Kind == ValueKind::kProject) {
    GradleProjectState* p = r.Project;
    if (name == "version" || name == "group" || name == "description" || name == "status" ||
        name == "buildDir") {
      p->Own.Set(name, value);
      return true;
    }
    if (p->Extra.Find(name) != nullptr) {
      p->Extra.Set(name, value);
      return true;
    }
    return false;
  }
  if (r.Kind == ValueKind::kMap) {
    r.Map->Set(name, value);
    return true;
  }
  if (r.Kind != ValueKind::kObject) return false;
  GradleProjectState* p = r.Project;
  switch (r.Object) {
    case ObjectKind::kExtra:
      if (p == nullptr) return true;
      p->Extra.Set(name, value);
      return true;
    case ObjectKind::kRepositorySpec:
    case ObjectKind::kPluginDeclaration:
      r.Map->Set(name, value);
      return true;
    case ObjectKind::kProjectDescriptor: {
      SettingsState& s = build_->Settings;
      if (name == "projectDir") {
        std::optional<std::string> dir = KnownText(value);
        if (dir)
          s.ProjectDirs[r.Name] =
              *dir->begin() == '/' ? CleanPath(*dir) : CleanPath(JoinPath(build_->RootDir, *dir));
      } else if (name == "name") {
        if (std::optional<std::string> text = KnownText(value)) {
          if (r.Name == ":") {
            s.RootName = *text;
          } else {
            s.Renames[r.Name] = *text;
          }
        }
      } else if (name == "buildFileName") {
        if (std::optional<std::string> text = KnownText(value)) s.BuildFileNames[r.Name] = *text;
      }
      return true;
    }
    case ObjectKind::kConfiguration:
      if (name == "isTransitive" || name == "transitive") {
        std::optional<bool> t = Truth(value);
        if (t && !*t) {
          p->Configurations.push_back({r.Name, {}, false});
        }
      }
      return true;
    case ObjectKind::kDependencySpec:
      if ((name == "isTransitive" || name == "transitive") && Truth(value).has_value()) {
        r.Notation->Transitive = *Truth(value);
      }
      if ((name == "isForce" || name == "force") && Truth(value).value_or(false)) {
        r.Notation->Forced = true;
      }
      return true;
    case ObjectKind::kMicronaut:
      if (name == "version") {
        if (std::optional<std::string> v = KnownText(value)) p->MicronautVersion = *v;
      }
      return true;
    case ObjectKind::kInstance:
      return SetInstanceMember(r, name, value);
    case ObjectKind::kAny:
      // An extension got by type keeps the plain values code sets on it
      // (checkstyle.setToolVersion(v) ... checkstyle.getToolVersion()).
      if (r.Map && (value.Kind == ValueKind::kString || value.Kind == ValueKind::kNumber ||
                    value.Kind == ValueKind::kBool)) {
        r.Map->Set(name, value);
      }
      return true;
    case ObjectKind::kSettings:
    case ObjectKind::kVersionSpec:
    case ObjectKind::kSourceSet:
    case ObjectKind::kDependencyManagement:
    case ObjectKind::kBuildscript:
      return true;
    default:
      (void)f;
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Catalogs

Value ScriptInterpreter::CatalogMember(const Value& c, const std::string& name) {
  if (!c.Catalog) return UnknownValue();
  if (name.empty() || name == "get" || name == "orNull" || name == "asProvider") {
    // The entry the path names, as a value: a version text, a library or plugin, or the path.
    if (const std::string* version = c.Catalog->FindVersion(c.Path)) return StringValue(*version);
    if (const auto* plugin = c.Catalog->FindPlugin(c.Path)) {
      (void)plugin;
      return c;
    }
    return c;
  }
  if (name == "pluginId") {
    if (const auto* plugin = c.Catalog->FindPlugin(c.Path)) return StringValue(plugin->first);
    return UnknownValue();
  }
  if (name == "version" && c.Catalog->FindPlugin(c.Path) != nullptr) {
    return StringValue(c.Catalog->FindPlugin(c.Path)->second);
  }
  if (name == "requiredVersion" || name == "displayName") return CatalogMember(c, "");
  if ((name == "group" || name == "module" || name == "name") &&
      c.Catalog->FindLibrary(c.Path) != nullptr) {
    const CatalogLibrary* library = c.Catalog->FindLibrary(c.Path);
    if (name == "group") return StringValue(library->Group);
    if (name == "name") return StringValue(library->Name);
    // The ModuleIdentifier: group and name, "group:name" as text.
    Value module = ObjectValue(ObjectKind::kAny, nullptr, "module");
    module.Text = library->Group + ":" + library->Name;
    module.Map = std::make_shared<ValueMap>();
    module.Map->Set("group", StringValue(library->Group));
    module.Map->Set("name", StringValue(library->Name));
    return module;
  }
  if (name == "versionConstraint" && c.Catalog->FindLibrary(c.Path) != nullptr) {
    const CatalogLibrary* library = c.Catalog->FindLibrary(c.Path);
    Value constraint = ObjectValue(ObjectKind::kAny, nullptr, "versionConstraint");
    constraint.Text = library->Version;
    constraint.Map = std::make_shared<ValueMap>();
    for (const char* key : {"requiredVersion", "preferredVersion", "displayName"}) {
      constraint.Map->Set(key, StringValue(library->Version));
    }
    return constraint;
  }
  return CatalogValue(c.Name, c.Catalog, c.Path.empty() ? name : c.Path + "." + name);
}

Value ScriptInterpreter::CatalogCall(const Value& c, const std::string& name, CallArgs& args,
                                     bool* handled) {
  *handled = true;
  if (!c.Catalog) return UnknownValue();
  std::optional<std::string> alias = TextArg(args, 0);
  if (name == "findLibrary" || name == "findBundle" || name == "findPlugin" ||
      name == "findVersion" || name == "getLibrary" || name == "getBundle" || name == "getPlugin" ||
      name == "getVersion") {
    if (!alias) return UnknownValue();
    const std::string path = VersionCatalog::AccessorPath(*alias);
    if (name == "findLibrary" || name == "getLibrary") {
      if (c.Catalog->FindLibrary(path) == nullptr) return NullValue();
      return CatalogValue(c.Name, c.Catalog, path);
    }
    if (name == "findBundle" || name == "getBundle") {
      if (c.Catalog->FindBundle("bundles." + path) == nullptr) return NullValue();
      return CatalogValue(c.Name, c.Catalog, "bundles." + path);
    }
    if (name == "findPlugin" || name == "getPlugin") {
      if (c.Catalog->FindPlugin("plugins." + path) == nullptr) return NullValue();
      return CatalogValue(c.Name, c.Catalog, "plugins." + path);
    }
    const std::string* version = c.Catalog->FindVersion("versions." + path);
    return version != nullptr ? StringValue(*version) : NullValue();
  }
  if (name == "get" || name == "orNull" || name == "getOrNull" || name == "asProvider" ||
      name == "orElseThrow" || name == "getOrElse" || name == "forUseAtConfigurationTime") {
    return CatalogMember(c, "");
  }
  if (name == "isPresent") return BoolValue(true);
  if (name == "toString") {
    // A library's MinimalExternalModuleDependency prints as "group:name[:version]".
    if (const CatalogLibrary* library = c.Catalog->FindLibrary(c.Path)) {
      return StringValue(library->Group + ":" + library->Name +
                         (library->Version.empty() ? "" : ":" + library->Version));
    }
    return StringValue(PlainText(CatalogMember(c, "")));
  }
  *handled = false;
  return UnknownValue();
}

// ---------------------------------------------------------------------------------------------
// Calls

Value ScriptInterpreter::CallName(Frame& f, const std::string& name, CallArgs& args,
                                  const Node* at) {
  Value* local = f.Scope->Find(name);
  // A logic build's `fun Project.dependencies(block)` (and the like) stands for Gradle's own
  // block of that name: the model's is taken.
  if (local != nullptr && local->Kind == ValueKind::kClosure &&
      local->Closure->Code->Kind == NodeKind::kFunction &&
      ReceiverFits(ProjectValue(nullptr), local->Closure->Code->Receiver) && IsProjectBlock(name) &&
      args.HasClosure()) {
    local = nullptr;
  }
  Value chosen;
  if (local != nullptr) {
    if (local->Kind == ValueKind::kClosure) {
      const size_t argc = args.Positional.size() + (args.HasClosure() ? 1 : 0);
      chosen = OverloadFor(*local, argc);
      local = &chosen;
      // A top-level extension function called inside its receiver (fun Project.x()).
      const Node* code = local->Closure->Code;
      if (code->Kind == NodeKind::kFunction && !code->Receiver.empty()) {
        // The innermost block's receiver of the function's receiver type (a
        // fun DependencyHandler.implementation(x) inside dependencies { }), else the project.
        Value receiver = UnknownValue();
        bool found = false;
        for (auto it = f.Delegates.rbegin(); it != f.Delegates.rend() && !found; ++it) {
          if (ReceiverFits(*it, code->Receiver)) {
            receiver = *it;
            found = true;
          }
        }
        if (!found && IsModelReceiverType(code->Receiver)) {
          // No block of that receiver type is open here: in Kotlin the name is the innermost
          // block's own member (KotlinDependencyHandler.implementation), not the extension.
          local = nullptr;
        } else if (!found) {
          receiver = !f.Delegates.empty() && f.Delegates.back().Kind == ValueKind::kProject
                         ? f.Delegates.back()
                     : f.Target != nullptr ? ProjectValue(f.Target)
                                           : UnknownValue();
        }
        if (local != nullptr) {
          std::vector<Value> positional = args.Positional;
          if (args.HasClosure()) positional.push_back(args.Closure);
          return Invoke(*local, positional, &receiver, &args.Named);
        }
      }
    }
    if (local != nullptr && local->Kind == ValueKind::kClosure) {
      std::vector<Value> positional = args.Positional;
      if (args.HasClosure()) positional.push_back(args.Closure);
      return Invoke(*local, positional, nullptr, &args.Named);
    }
  }
  bool handled = false;
  if (IsGlobalFunction(name)) {
    Value v = CallGlobal(f, name, args, &handled);
    if (handled) return v;
  }
  // Gradle's DefaultExternalModuleDependency(group, name, version).
  if (name == "DefaultExternalModuleDependency" && args.Positional.size() >= 2) {
    std::optional<std::string> group = TextArg(args, 0), module = TextArg(args, 1);
    if (!group || !module) return UnknownValue();
    DependencyNotation n;
    n.Group = *group;
    n.Name = *module;
    if (args.Positional.size() > 2) {
      bool partial = false;
      n.Version = TextOf(args.Positional[2], &partial);
      n.VersionPartial = partial;
    }
    return NotationValue(n);
  }
  // A constructor of a class of the build's own logic.
  {
    const Script* source = nullptr;
    Value outer;
    if (const Node* cls = FindLogicClass(f, name, &source, &outer)) {
      if (!cls->Has(kObject)) return NewInstance(f, cls, source, outer, args);
    }
  }
  if (f.PluginRequests != nullptr) {
    Value block = ObjectValue(ObjectKind::kPlugins, f.Target, "block");
    Value v = CallObjectMethod(f, block, name, args, at, &handled, true);
    if (handled) return v;
  }
  // A configuration held by a variable, called inside dependencies { }: Kotlin's
  // `configuration(notation)` declares in that configuration.
  std::string called = name;
  if (const Value* local = f.Scope->Find(name);
      local != nullptr && local->Kind == ValueKind::kObject &&
      local->Object == ObjectKind::kConfiguration && !local->Name.empty()) {
    called = local->Name;
  }
  struct PastUnknown {
    Frame& Restored;
    bool SavedReceiver, SavedBlock;
    ~PastUnknown() {
      Restored.PastUnknownReceiver = SavedReceiver;
      Restored.PastUnresolvedBlock = SavedBlock;
    }
  } restore{f, f.PastUnknownReceiver, f.PastUnresolvedBlock};
  f.PastUnknownReceiver = false;
  f.PastUnresolvedBlock = false;
  for (auto it = f.Delegates.rbegin(); it != f.Delegates.rend(); ++it) {
    Value v = CallMethod(f, *it, called, args, at, &handled, true);
    if (handled) return v;
    const bool any = it->Kind == ValueKind::kObject && it->Object == ObjectKind::kAny;
    if (it->Kind == ValueKind::kUnknown || any) f.PastUnknownReceiver = true;
    if (any && it->Partial) f.PastUnresolvedBlock = true;
  }
  if (f.Target != nullptr) {
    Value v = CallProjectMethod(f, f.Target, name, args, at, &handled);
    if (handled) return v;
  }
  f.PastUnknownReceiver = false;
  f.PastUnresolvedBlock = false;
  Value v = CallGlobal(f, name, args, &handled);
  if (handled) return v;
  // An unknown block still runs: what it declares through its enclosing blocks counts. The
  // function that runs it is not known (a DSL of a library's or of the build's own), so its
  // block may have a dependencies { } of its own: marked as unresolved.
  if (args.HasClosure()) {
    Value any = ObjectValue(ObjectKind::kAny, f.Target, name);
    any.Partial = true;
    Invoke(args.Closure, {any}, &any);
    return any;
  }
  return UnknownValue();
}

Value ScriptInterpreter::CallMethod(Frame& f, const Value& receiver, const std::string& name,
                                    CallArgs& args, const Node* at, bool* handled, bool implicit) {
  *handled = true;
  // Kotlin's scope functions on any object (project.apply { } in Groovy is Gradle's own).
  if (!implicit && args.HasClosure() && args.Positional.empty() && args.Named.Entries.empty() &&
      (name == "apply" || name == "run" || name == "also" || name == "let" || name == "with") &&
      (receiver.Kind != ValueKind::kProject || f.Kotlin()) &&
      receiver.Kind != ValueKind::kUnknown) {
    const bool as_delegate = name == "apply" || name == "run" || name == "with";
    Value result = Invoke(args.Closure, {receiver}, as_delegate ? &receiver : nullptr);
    return name == "apply" || name == "also" ? receiver : result;
  }
  // Java names a type by a class argument where Kotlin gives a type argument:
  // getByType(JavaPluginExtension.class) is getByType<JavaPluginExtension>().
  if (args.TypeArg.empty() && !args.Positional.empty() &&
      args.Positional[0].Kind == ValueKind::kObject &&
      args.Positional[0].Object == ObjectKind::kClass &&
      (name == "getByType" || name == "findByType" || name == "withType" || name == "configure" ||
       name == "hasPlugin" || name == "findPlugin" ||
       (name == "apply" && receiver.Object == ObjectKind::kPlugins))) {
    args.TypeArg = args.Positional[0].Name;
    args.Positional.erase(args.Positional.begin());
  }
  // Java's bean accessors on Gradle's objects: getX() and isX() read the property x, setX(v)
  // sets it (a class of the build's own declares its accessors itself).
  if (!implicit && !args.HasClosure() && args.Named.Entries.empty() &&
      (receiver.Kind == ValueKind::kProject ||
       (receiver.Kind == ValueKind::kObject && receiver.Object != ObjectKind::kInstance))) {
    bool setter = false;
    const std::string property = BeanProperty(name, &setter);
    if (!property.empty() && !setter && args.Positional.empty()) {
      bool known = false;
      Value v = GetMember(f, receiver, property, &known);
      if (known) return v;
    } else if (!property.empty() && setter && args.Positional.size() == 1) {
      if (SetMember(f, receiver, property, args.Positional[0])) return UnknownValue();
    }
  }
  Value v;
  switch (receiver.Kind) {
    case ValueKind::kProject:
      v = CallProjectMethod(f, receiver.Project, name, args, at, handled);
      break;
    case ValueKind::kObject:
      v = CallObjectMethod(f, receiver, name, args, at, handled, implicit);
      break;
    case ValueKind::kCatalog:
      v = CatalogCall(receiver, name, args, handled);
      break;
    default:
      v = CallValueMethod(f, receiver, name, args, handled);
      break;
  }
  if (*handled || implicit) return v;
  // A function value with a receiver called on one (`fun x(block: T.() -> Unit)` then
  // `t.block()`).
  if (Value* fn = f.Scope->Find(name); fn != nullptr && fn->Kind == ValueKind::kClosure &&
                                       fn->Closure->Code->Kind == NodeKind::kLambda &&
                                       receiver.Kind != ValueKind::kUnknown) {
    *handled = true;
    std::vector<Value> positional = args.Positional;
    if (args.HasClosure()) positional.push_back(args.Closure);
    return Invoke(*fn, positional, &receiver, &args.Named);
  }
  // An extension function of the receiver's type. A receiver whose type is not known (an
  // unknown value) is never taken for it: its own member of that name wins in Kotlin.
  if (Value* ext = f.Scope->Find(name)) {
    if (ext->Kind == ValueKind::kClosure && ext->Closure->Code->Kind == NodeKind::kFunction &&
        !ext->Closure->Code->Receiver.empty() && receiver.Kind != ValueKind::kUnknown &&
        receiver.Kind != ValueKind::kNull &&
        ((receiver.Kind == ValueKind::kObject && receiver.Object == ObjectKind::kAny) ||
         ReceiverFits(receiver, ext->Closure->Code->Receiver))) {
      *handled = true;
      std::vector<Value> positional = args.Positional;
      if (args.HasClosure()) positional.push_back(args.Closure);
      return Invoke(*ext, positional, &receiver, &args.Named);
    }
  }
  // A method the model does not know on an object of Gradle's: its block still runs.
  static const char* const kCollectionMethods[] = {"each",          "forEach",
                                                   "collect",       "map",
                                                   "findAll",       "filter",
                                                   "find",          "any",
                                                   "every",         "all",
                                                   "matching",      "configureEach",
                                                   "eachWithIndex", "forEachIndexed",
                                                   "flatMap",       "none",
                                                   "mapNotNull",    "filterNot",
                                                   "associate",     "collectEntries",
                                                   "withType",      "whenTaskAdded"};
  bool collection = false;
  for (const char* m : kCollectionMethods) collection = collection || name == m;
  if (args.HasClosure() && receiver.Kind == ValueKind::kObject && !collection) {
    *handled = true;
    Value any = ObjectValue(ObjectKind::kAny,
                            receiver.Kind == ValueKind::kProject ? receiver.Project
                            : receiver.Project != nullptr        ? receiver.Project
                                                                 : f.Target,
                            name);
    Invoke(args.Closure, {any}, &any);
    return any;
  }
  return UnknownValue();
}

Value ScriptInterpreter::CallProjectMethod(Frame& f, GradleProjectState* p, const std::string& name,
                                           CallArgs& args, const Node* at, bool* handled) {
  *handled = true;
  const Value self = ProjectValue(p);
  if (name == "project") {
    std::optional<std::string> path = TextArg(args, 0, "path");
    if (!path) return UnknownValue();
    GradleProjectState* target = ProjectAt(p, *path);
    if (target == nullptr) {
      logging::Debugf("No project \"%s\" in the build (%s:%d)", *path, f.FileName(),
                      at != nullptr ? at->Where.Line : 0);
      return UnknownValue();
    }
    Value v = ProjectValue(target);
    if (args.HasClosure()) Invoke(args.Closure, {v}, &v);
    return v;
  }
  if (name == "findProject") {
    std::optional<std::string> path = TextArg(args, 0);
    if (!path) return UnknownValue();
    GradleProjectState* target = ProjectAt(p, *path);
    return target != nullptr ? ProjectValue(target) : NullValue();
  }
  if (name == "allprojects" || name == "subprojects") {
    if (!args.HasClosure()) {
      bool h = false;
      return GetProjectProperty(f, p, name, &h);
    }
    std::vector<GradleProjectState*> targets;
    if (name == "allprojects") targets.push_back(p);
    for (GradleProjectState* d : Descendants(p)) targets.push_back(d);
    for (GradleProjectState* t : targets) {
      Value v = ProjectValue(t);
      Invoke(args.Closure, {v}, &v);
    }
    return UnknownValue();
  }
  if (name == "configure") {
    if (args.Positional.empty() || !args.HasClosure()) {
      // configure<JavaPluginExtension> { }: a block of an extension.
      if (args.HasClosure()) {
        Value any = ObjectValue(ObjectKind::kAny, p, ExtensionNameOf(args.TypeArg));
        Invoke(args.Closure, {any}, &any);
      }
      return UnknownValue();
    }
    const Value& target = args.Positional[0];
    std::vector<GradleProjectState*> projects = ProjectsOf(target);
    if (projects.empty() && target.Kind != ValueKind::kProject && target.Kind != ValueKind::kList) {
      if (target.Kind == ValueKind::kUnknown ||
          (target.Kind == ValueKind::kObject && target.Object == ObjectKind::kAny)) {
        logging::Debugf("configure(...) over projects the evaluator cannot know (%s:%d)",
                        f.FileName(), at != nullptr ? at->Where.Line : 0);
        return UnknownValue();
      }
      Invoke(args.Closure, {target}, &target);  // configure(someObject) { }
      return UnknownValue();
    }
    for (GradleProjectState* t : projects) {
      Value v = ProjectValue(t);
      Invoke(args.Closure, {v}, &v);
    }
    return UnknownValue();
  }
  if (name == "dependencies" && args.HasClosure()) {
    Value handler = ObjectValue(ObjectKind::kDependencies, p);
    // Reached past a block of an unknown type, `dependencies { }` may be that block's own.
    handler.Partial = f.PastUnresolvedBlock;
    Invoke(args.Closure, {handler}, &handler);
    return UnknownValue();
  }
  if (name == "repositories" && args.HasClosure()) {
    Value repos = ObjectValue(ObjectKind::kRepositories, p);
    Invoke(args.Closure, {repos}, &repos);
    return UnknownValue();
  }
  if (name == "configurations" && args.HasClosure()) {
    Value confs = ObjectValue(ObjectKind::kConfigurations, p);
    Invoke(args.Closure, {confs}, &confs);
    return UnknownValue();
  }
  if (name == "plugins" && args.HasClosure()) {
    RunPluginsBlock(f, p, args.Closure);
    return UnknownValue();
  }
  if (name == "buildscript" && args.HasClosure()) {
    Value bs = ObjectValue(ObjectKind::kBuildscript, p, "buildscript");
    Invoke(args.Closure, {bs}, &bs);
    return UnknownValue();
  }
  if (name == "sourceSets" && args.HasClosure()) {
    Value sets = ObjectValue(ObjectKind::kSourceSets, p);
    Invoke(args.Closure, {sets}, &sets);
    return UnknownValue();
  }
  if ((name == "ext" || name == "extra") && args.HasClosure()) {
    Value extra = ObjectValue(ObjectKind::kExtra, p);
    Invoke(args.Closure, {extra}, &extra);
    return UnknownValue();
  }
  if (name == "dependencyManagement" && args.HasClosure()) {
    Value dm = ObjectValue(ObjectKind::kDependencyManagement, p);
    Invoke(args.Closure, {dm}, &dm);
    return UnknownValue();
  }
  if (name == "micronaut" && args.HasClosure()) {
    Value m = ObjectValue(ObjectKind::kMicronaut, p);
    Invoke(args.Closure, {m}, &m);
    return UnknownValue();
  }
  if (name == "gradlePlugin" && args.HasClosure()) {
    Value g = ObjectValue(ObjectKind::kAny, p, "gradlePlugin");
    Invoke(args.Closure, {g}, &g);
    return UnknownValue();
  }
  if (name == "apply") {
    if (std::optional<std::string> plugin = TextArg(args, 99, "plugin")) ApplyPlugin(p, *plugin);
    if (std::optional<std::string> from = TextArg(args, 99, "from")) {
      if (from->find("://") == std::string::npos) ApplyScript(p, ResolvePath(p, *from));
    }
    if (const Value* to = args.Named.Find("to")) {
      // apply from: x, to: someProject
      (void)to;
    }
    if (args.HasClosure()) {
      Value action = ObjectValue(ObjectKind::kAny, p, "apply-action");
      Invoke(args.Closure, {action}, &action);
    }
    return UnknownValue();
  }
  if (name == "afterEvaluate") {
    if (args.HasClosure()) p->AfterEvaluate.push_back(args.Closure);
    return UnknownValue();
  }
  if (name == "evaluationDependsOn") {
    if (std::optional<std::string> path = TextArg(args, 0)) {
      if (GradleProjectState* other = ProjectAt(p, *path)) builds_.EnsureEvaluated(other);
    }
    return UnknownValue();
  }
  if (name == "getKotlinPluginVersion") {
    const std::string version = PluginVersionOf(*p, "org.jetbrains.kotlin.jvm");
    return version.empty() ? UnknownValue("${getKotlinPluginVersion()}") : StringValue(version);
  }
  if (name == "evaluationDependsOnChildren") {
    for (GradleProjectState* c : p->Children) builds_.EnsureEvaluated(c);
    return UnknownValue();
  }
  if (name == "file" || name == "rootProject.file") {
    std::optional<std::string> path = TextArg(args, 0);
    if (!path) return UnknownValue();
    return FileValue(ResolvePath(p, *path));
  }
  if (name == "files") {
    ValueList items;
    for (const Value& a : args.Positional) {
      if (std::optional<std::string> path = KnownText(a))
        items.push_back(FileValue(ResolvePath(p, *path)));
    }
    return ListValue(std::move(items));
  }
  if (name == "uri") {
    if (const Value* a = Arg(args, 0)) return *a;
    return UnknownValue();
  }
  if (name == "findProperty" || name == "property" || name == "getProperty") {
    std::optional<std::string> key = TextArg(args, 0);
    if (!key) return UnknownValue();
    bool found = false;
    Value v = PropertyOf(p, *key, &found);
    if (found) return v;
    if (name == "findProperty") return NullValue();
    bool h = false;
    Value own = GetProjectProperty(f, p, *key, &h);
    return h ? own : UnknownValue("$" + *key);
  }
  if (name == "hasProperty") {
    std::optional<std::string> key = TextArg(args, 0);
    if (!key) return UnknownValue();
    bool found = false;
    PropertyOf(p, *key, &found);
    return BoolValue(found);
  }
  if (name == "setVersion" || name == "setGroup" || name == "setDescription") {
    if (const Value* a = Arg(args, 0)) {
      std::string key = name.substr(3);
      key[0] = static_cast<char>(key[0] + 32);
      p->Own.Set(key, *a);
    }
    return UnknownValue();
  }
  if (name == "getVersion" || name == "getGroup" || name == "getName" || name == "getPath" ||
      name == "getRootProject" || name == "getProjectDir" || name == "getRootDir" ||
      name == "getSubprojects" || name == "getAllprojects" || name == "getParent" ||
      name == "getDependencies" || name == "getExtensions" || name == "getPlugins") {
    std::string key = name.substr(3);
    key[0] = static_cast<char>(key[0] + 32);
    bool h = false;
    return GetProjectProperty(f, p, key, &h);
  }
  if (name == "the" || name == "getByType") {
    if (args.TypeArg.find("VersionCatalogsExtension") != std::string::npos) {
      return ObjectValue(ObjectKind::kCatalogs, p);
    }
    // the<LibrariesForLibs>(): the generated accessors of the catalog "libs".
    if (size_t at = args.TypeArg.find("LibrariesFor"); at != std::string::npos) {
      std::string catalog = args.TypeArg.substr(at + 12);
      if (!catalog.empty()) catalog[0] = static_cast<char>(std::tolower(catalog[0]));
      if (auto it = build_->Catalogs.find(catalog); it != build_->Catalogs.end()) {
        return CatalogValue(catalog, it->second, "");
      }
    }
    return ObjectValue(ObjectKind::kAny, p, ExtensionNameOf(args.TypeArg));
  }
  if (name == "with" || name == "run" || name == "also" || name == "let" || name == "apply") {
    // Handled as globals below; Kotlin's `apply { }` without arguments is a scope function.
  }
  // A closure held by a property (ext.helper = { ... }) is called by its name.
  {
    bool found = false;
    Value v = PropertyOf(p, name, &found);
    if (found && v.Kind == ValueKind::kClosure) {
      std::vector<Value> positional = args.Positional;
      if (args.HasClosure()) positional.push_back(args.Closure);
      return Invoke(v, positional, nullptr, &args.Named);
    }
  }
  // Blocks of extensions (java { }, kotlin { }, android { }): their bodies run.
  if (args.HasClosure() && args.Positional.empty()) {
    static const char* const kSkipped[] = {"task", "tasks", "doLast", "doFirst", "test"};
    for (const char* skipped : kSkipped) {
      if (name == skipped) {
        return UnknownValue();
      }
    }
    Value any = ObjectValue(ObjectKind::kAny, p, name);
    Invoke(args.Closure, {any}, &any);
    return any;
  }
  *handled = false;
  return UnknownValue();
}

Value ScriptInterpreter::CallObjectMethod(Frame& f, const Value& r, const std::string& name,
                                          CallArgs& args, const Node* at, bool* handled,
                                          bool implicit) {
  *handled = true;
  GradleProjectState* p = r.Project;
  auto run_closure_with = [&](const Value& delegate) {
    if (args.HasClosure()) Invoke(args.Closure, {delegate}, &delegate);
  };
  switch (r.Object) {
    case ObjectKind::kDependencies:
    case ObjectKind::kConstraints: {
      const bool constraint = r.Object == ObjectKind::kConstraints;
      if (name == "platform" || name == "enforcedPlatform") {
        std::vector<DependencyNotation> found;
        if (const Value* a = Arg(args, 0)) AddNotations(*a, &found, at, p);
        if (found.empty()) return UnknownValue();
        found[0].PlatformKind = name == "platform" ? DependencyNotation::Platform::kPlatform
                                                   : DependencyNotation::Platform::kEnforced;
        return NotationValue(found[0]);
      }
      if (name == "project" && args.Positional.empty() && args.Named.Entries.empty()) {
        // A test suite's implementation(project()): the project's own classes, already on its
        // test classpaths.
        logging::Debugf("Project \"%s\" depends on itself (%s:%d): nothing to resolve", p->Path,
                        f.FileName(), at != nullptr ? at->Where.Line : 0);
        return NullValue();
      }
      if (name == "project") {
        std::optional<std::string> path = TextArg(args, 0, "path");
        if (!path) return UnknownValue();
        DependencyNotation n;
        GradleProjectState* target = ProjectAt(p, *path);
        n.ProjectPath = target != nullptr ? target->Path : AbsoluteProjectPath(*path);
        if (std::optional<std::string> conf = TextArg(args, 99, "configuration")) {
          n.ProjectConfiguration = *conf;
        }
        return NotationValue(n);
      }
      if (name == "testFixtures") {
        std::vector<DependencyNotation> found;
        if (const Value* a = Arg(args, 0)) AddNotations(*a, &found, at, p);
        if (found.empty()) return UnknownValue();
        found[0].TestFixtures = true;
        return NotationValue(found[0]);
      }
      if (name == "kotlin" || name == "embeddedKotlin") {
        std::optional<std::string> module = TextArg(args, 0, "module");
        if (!module) return UnknownValue();
        DependencyNotation n;
        n.Group = "org.jetbrains.kotlin";
        n.Name = "kotlin-" + *module;
        if (name == "embeddedKotlin") n.Version = build_->EmbeddedKotlinVersion;
        if (const Value* version =
                args.Positional.size() > 1 ? &args.Positional[1] : args.Named.Find("version")) {
          bool partial = false;
          n.Version = TextOf(*version, &partial);
          n.VersionPartial = partial;
        }
        return NotationValue(n);
      }
      if (name == "gradleApi" || name == "gradleTestKit" || name == "localGroovy") {
        DependencyNotation n;
        n.Group = "org.gradle";
        n.Name = name == "gradleApi"       ? "gradle-core-api"
                 : name == "gradleTestKit" ? "gradle-test-kit"
                                           : "local-groovy";
        n.GradleApi = true;
        return NotationValue(n);
      }
      if (name == "files" || name == "fileTree") {
        DependencyNotation n;
        n.Files = true;
        return NotationValue(n);
      }
      if (name == "constraints") {
        run_closure_with(ObjectValue(ObjectKind::kConstraints, p, r.Name));
        return UnknownValue();
      }
      if (name == "add") {
        std::optional<std::string> conf = TextArg(args, 0);
        if (!conf || args.Positional.size() < 2) return UnknownValue();
        Value closure = args.HasClosure()            ? args.Closure
                        : args.Positional.size() > 2 ? args.Positional[2]
                                                     : UnknownValue();
        Declare(f, p, *conf, args.Positional[1], closure, constraint, at);
        return UnknownValue();
      }
      if (name == "variantOf") {
        // variantOf(libs.x) { artifactType("signature"); classifier("c") }
        std::vector<DependencyNotation> found;
        if (const Value* a = Arg(args, 0)) AddNotations(*a, &found, at, p);
        if (found.empty()) return UnknownValue();
        Value spec = NotationValue(found[0]);
        spec.Kind = ValueKind::kObject;
        spec.Object = ObjectKind::kDependencySpec;
        spec.Project = p;
        run_closure_with(spec);
        return NotationValue(*spec.Notation);
      }
      if (name == "create" || name == "module") {
        if (const Value* a = Arg(args, 0)) {
          if (a->Kind == ValueKind::kString) {
            std::optional<DependencyNotation> n = ParseNotationText(a->Text, a->Partial);
            if (n) return NotationValue(*n);
          }
          return *a;
        }
        if (!args.Named.Entries.empty()) return MapValue(args.Named);
        return UnknownValue();
      }
      if (name == "components" || name == "modules" || name == "attributesSchema" ||
          name == "artifactTypes" || name == "registerTransform") {
        return UnknownValue();
      }
      if ((args.Positional.empty() && args.Named.Entries.empty()) || IsProjectMethod(name)) {
        *handled = false;
        return UnknownValue();
      }
      if (r.Partial || (implicit && f.PastUnknownReceiver)) {
        // Inside a block of an object the evaluator does not know, `x(notation)` may be that
        // object's method: only the dependency handler's own block declares configurations.
        logging::Debugf(
            "Left out %s(...) in \"%s\" at line %d: it may be a method of an unknown block", name,
            f.FileName(), at != nullptr ? at->Where.Line : 0);
        return UnknownValue();
      }
      const std::string configuration = ConfigurationIn(r.Name, name);
      if (!args.Named.Entries.empty() && args.Named.Find("name") != nullptr) {
        Declare(f, p, configuration, MapValue(args.Named), args.Closure, constraint, at);
      }
      for (const Value& a : args.Positional) {
        Declare(f, p, configuration, a, args.Closure, constraint, at);
      }
      return UnknownValue();
    }
    case ObjectKind::kExtra: {
      if (name == "set" && args.Positional.size() >= 2) {
        if (std::optional<std::string> key = KnownText(args.Positional[0])) {
          if (p != nullptr) p->Extra.Set(*key, args.Positional[1]);
        }
        return UnknownValue();
      }
      if (name == "get" || name == "getAt" || name == "getProperty") {
        std::optional<std::string> key = TextArg(args, 0);
        if (!key || p == nullptr) return UnknownValue();
        bool found = false;
        Value v = PropertyOf(p, *key, &found);
        return found ? v : UnknownValue("$" + *key);
      }
      if (name == "has" || name == "containsKey") {
        std::optional<std::string> key = TextArg(args, 0);
        if (!key || p == nullptr) return UnknownValue();
        bool found = false;
        PropertyOf(p, *key, &found);
        return BoolValue(found);
      }
      if (name == "apply" || name == "run" || name == "with") {
        run_closure_with(r);
        return UnknownValue();
      }
      *handled = false;
      return UnknownValue();
    }
    case ObjectKind::kProviders: {
      if (name == "gradleProperty") {
        std::optional<std::string> key = TextArg(args, 0);
        if (!key) return UnknownValue();
        if (p != nullptr) {
          auto it = p->Properties.find(*key);
          return it != p->Properties.end() ? StringValue(it->second) : NullValue();
        }
        auto it = build_->Settings.Properties.find(*key);
        return it != build_->Settings.Properties.end() ? StringValue(it->second) : NullValue();
      }
      if (name == "systemProperty") {
        std::optional<std::string> key = TextArg(args, 0);
        if (!key) return UnknownValue();
        const Value all = SystemProperties(build_->Settings, builds_.Env());
        const Value* found = all.Map->Find(*key);
        return found != nullptr ? *found : NullValue();
      }
      if (name == "environmentVariable") return NullValue();
      if (name == "provider" && args.HasClosure()) return Invoke(args.Closure, {}, nullptr);
      return UnknownValue();
    }
    case ObjectKind::kCatalogs: {
      if (name == "named" || name == "find" || name == "getByName" || name == "getAt") {
        std::optional<std::string> catalog = TextArg(args, 0);
        if (!catalog) return UnknownValue();
        auto it = build_->Catalogs.find(*catalog);
        if (it == build_->Catalogs.end()) return name == "find" ? NullValue() : UnknownValue();
        return CatalogValue(*catalog, it->second, "");
      }
      *handled = !implicit;
      return UnknownValue();
    }
    case ObjectKind::kPlugins: {
      const bool block = r.Name == "block";
      // A plugin named by its class: apply(JavaPlugin.class), withType(JavaBasePlugin.class, ..),
      // Kotlin's apply<JavaPlugin>(); the call goes on with the plugin's id.
      if (!args.TypeArg.empty() &&
          (name == "apply" || name == "withType" || name == "hasPlugin" || name == "findPlugin")) {
        const std::string id = PluginIdOfClass(*build_, args.TypeArg);
        if (id.empty() || p == nullptr) {
          logging::Debugf("The plugin class \"%s\" is not known (%s:%d)", args.TypeArg,
                          f.FileName(), at != nullptr ? at->Where.Line : 0);
          return UnknownValue();
        }
        CallArgs by_id = args;
        by_id.TypeArg.clear();
        by_id.Positional.insert(by_id.Positional.begin(), StringValue(id));
        return CallObjectMethod(f, r, name == "withType" ? "withPlugin" : name, by_id, at, handled,
                                implicit);
      }
      if (name == "id" || name == "alias" || name == "kotlin") {
        RequestedPlugin request;
        if (name == "alias") {
          const Value* a = Arg(args, 0);
          if (a == nullptr || a->Kind != ValueKind::kCatalog || !a->Catalog) return UnknownValue();
          const auto* plugin = a->Catalog->FindPlugin(a->Path);
          if (plugin == nullptr) return UnknownValue();
          request.Id = plugin->first;
          request.Version = plugin->second;
        } else {
          std::optional<std::string> id = TextArg(args, 0);
          if (!id) return UnknownValue();
          request.Id = name == "kotlin" ? "org.jetbrains.kotlin." + *id : *id;
        }
        if (block && f.PluginRequests != nullptr) {
          f.PluginRequests->push_back(request);
          Value v = ObjectValue(ObjectKind::kPluginRequest, p, request.Id);
          v.Number = static_cast<double>(f.PluginRequests->size() - 1);
          return v;
        }
        if (p != nullptr) ApplyPlugin(p, request.Id);
        return UnknownValue();
      }
      if (name == "apply") {
        std::optional<std::string> id = TextArg(args, 0, "plugin");
        if (id && p != nullptr) ApplyPlugin(p, *id);
        return UnknownValue();
      }
      if (name == "withId" || name == "withPlugin") {
        std::optional<std::string> id = TextArg(args, 0);
        if (!id || !args.HasClosure() || p == nullptr) return UnknownValue();
        if (p->HasPlugin(*id)) {
          Value self = ProjectValue(p);
          Invoke(args.Closure, {self}, &self);
        } else {
          p->PluginCallbacks.emplace_back(*id, args.Closure);
        }
        return UnknownValue();
      }
      if (name == "hasPlugin" || name == "findPlugin") {
        std::optional<std::string> id = TextArg(args, 0);
        if (!id || p == nullptr) return UnknownValue();
        if (name == "hasPlugin") return BoolValue(p->HasPlugin(*id));
        return p->HasPlugin(*id) ? UnknownValue() : NullValue();
      }
      if (block) {
        *handled = false;
        return UnknownValue();
      }
      *handled = !implicit;
      return UnknownValue();
    }
    case ObjectKind::kPluginRequest: {
      if (f.PluginRequests == nullptr) return UnknownValue();
      const size_t index = static_cast<size_t>(r.Number);
      if (index >= f.PluginRequests->size()) return UnknownValue();
      RequestedPlugin& request = (*f.PluginRequests)[index];
      if (name == "version") {
        if (const Value* a = Arg(args, 0)) {
          bool partial = false;
          std::string version = TextOf(*a, &partial);
          if (a->Kind == ValueKind::kCatalog) version = PlainText(CatalogMember(*a, ""));
          if (!partial) request.Version = version;
        }
        return r;
      }
      if (name == "apply") {
        if (const Value* a = Arg(args, 0)) {
          std::optional<bool> t = Truth(*a);
          if (t) request.Applied = *t;
        }
        return r;
      }
      return r;
    }
    case ObjectKind::kRepositories: {
      if (name == "mavenCentral" || name == "google" || name == "jcenter") {
        AddRepository(p, name, "");
        return UnknownValue();
      }
      if (name == "maven") {
        std::string url;
        if (std::optional<std::string> u = TextArg(args, 0, "url")) url = *u;
        if (args.HasClosure()) {
          Value spec = ObjectValue(ObjectKind::kRepositorySpec, p, "maven");
          spec.Map = std::make_shared<ValueMap>();
          Invoke(args.Closure, {spec}, &spec);
          if (const Value* u = spec.Map->Find("url")) {
            if (std::optional<std::string> text = KnownText(*u)) url = *text;
          }
        }
        AddRepository(p, "maven", url);
        return UnknownValue();
      }
      if (name == "mavenLocal" || name == "gradlePluginPortal" || name == "ivy" ||
          name == "flatDir") {
        return UnknownValue();
      }
      if (implicit) {
        *handled = false;
        return UnknownValue();
      }
      run_closure_with(r);
      return UnknownValue();
    }
    case ObjectKind::kRepositorySpec: {
      if (name == "url" || name == "setUrl") {
        if (const Value* a = Arg(args, 0)) r.Map->Set("url", *a);
        return UnknownValue();
      }
      if (name == "uri") {
        if (const Value* a = Arg(args, 0)) return *a;
        return UnknownValue();
      }
      if (implicit) {
        *handled = false;
        return UnknownValue();
      }
      return UnknownValue();
    }
    case ObjectKind::kConfigurations: {
      if (name == "all" || name == "configureEach" || name == "whenObjectAdded") {
        run_closure_with(ObjectValue(ObjectKind::kConfiguration, p, ""));
        return UnknownValue();
      }
      if (name == "named" || name == "getByName" || name == "getAt" || name == "maybeCreate" ||
          name == "create" || name == "register" || name == "findByName") {
        std::optional<std::string> conf = TextArg(args, 0);
        if (!conf) return UnknownValue();
        Value c = ObjectValue(ObjectKind::kConfiguration, p, *conf);
        if (name == "create" || name == "register" || name == "maybeCreate") {
          p->Configurations.push_back({*conf, {}, true});
        }
        run_closure_with(c);
        return c;
      }
      if (name == "matching" || name == "withType") return UnknownValue();
      if (args.HasClosure() && args.Positional.empty()) {
        Value c = ObjectValue(ObjectKind::kConfiguration, p, name);
        bool known = false;
        for (const auto& dc : p->Configurations) known = known || dc.Name == name;
        if (!known) p->Configurations.push_back({name, {}, true});
        run_closure_with(c);
        return c;
      }
      if (implicit) {
        *handled = false;
        return UnknownValue();
      }
      return ObjectValue(ObjectKind::kConfiguration, p, name);
    }
    case ObjectKind::kConfiguration: {
      if (r.Path == "dependencies" && (name == "add" || name == "addAll")) {
        // configurations.getByName("c").getDependencies().add(dependency)
        if (const Value* a = Arg(args, 0)) Declare(f, p, r.Name, *a, UnknownValue(), false, at);
        return UnknownValue();
      }
      if (name == "exclude") {
        GradleProjectState::ConfigurationExclude e;
        e.Configuration = r.Name;
        const ValueMap* named = &args.Named;
        if (const Value* a = Arg(args, 0); a != nullptr && a->Kind == ValueKind::kMap) {
          named = a->Map.get();
        }
        if (const Value* g = named->Find("group")) e.Group = PlainText(*g);
        if (const Value* m = named->Find("module")) e.Module = PlainText(*m);
        if (!e.Group.empty() || !e.Module.empty()) p->ConfigurationExcludes.push_back(e);
        return UnknownValue();
      }
      if (name == "extendsFrom" || name == "setExtendsFrom") {
        std::vector<std::string> from;
        for (const Value& a : args.Positional) {
          if (a.Kind == ValueKind::kObject && a.Object == ObjectKind::kConfiguration) {
            from.push_back(a.Name);
          }
        }
        // Every configuration (configurations.all / configureEach) is, for what is resolved
        // here, every classpath.
        std::vector<std::string> targets = {r.Name};
        if (r.Name.empty()) {
          targets = {"compileClasspath",     "runtimeClasspath",    "testCompileClasspath",
                     "testRuntimeClasspath", "annotationProcessor", "testAnnotationProcessor"};
        }
        for (const std::string& target : targets) {
          bool merged = false;
          for (auto& dc : p->Configurations) {
            if (dc.Name != target) continue;
            dc.ExtendsFrom.insert(dc.ExtendsFrom.end(), from.begin(), from.end());
            merged = true;
          }
          if (!merged) p->Configurations.push_back({target, from, true});
        }
        return UnknownValue();
      }
      if (name == "resolutionStrategy") {
        run_closure_with(ObjectValue(ObjectKind::kResolutionStrategy, p, r.Name));
        return UnknownValue();
      }
      if (name == "get" || name == "configure" || name == "apply" || name == "all") {
        run_closure_with(r);
        return r;
      }
      if (implicit) {
        *handled = false;
        return UnknownValue();
      }
      return UnknownValue();
    }
    case ObjectKind::kResolutionStrategy: {
      if (name == "force") {
        std::vector<DependencyNotation> found;
        for (const Value& a : args.Positional) AddNotations(a, &found, at, p);
        for (DependencyNotation& n : found) {
          n.Classifier = r.Name;  // the configuration ("" for all)
          p->Forces.push_back(std::move(n));
        }
        return UnknownValue();
      }
      if (implicit) {
        *handled = false;
        return UnknownValue();
      }
      return UnknownValue();
    }
    case ObjectKind::kSourceSets: {
      if (name == "getByName" || name == "named" || name == "maybeCreate" || name == "create" ||
          name == "register" || name == "getting" || name == "creating" || name == "findByName") {
        std::optional<std::string> set = TextArg(args, 0);
        if (!set) return UnknownValue();
        if (name == "findByName" && p != nullptr && !SourceSetExists(*p, *set)) return NullValue();
        Value s = ObjectValue(ObjectKind::kSourceSet, p, *set);
        run_closure_with(s);
        return s;
      }
      if (name == "all" || name == "configureEach" || name == "matching" || name == "withType") {
        return UnknownValue();
      }
      if (args.Positional.empty() && args.HasClosure()) {
        Value s = ObjectValue(ObjectKind::kSourceSet, p, name);
        run_closure_with(s);
        return s;
      }
      *handled = !implicit;
      return UnknownValue();
    }
    case ObjectKind::kSourceSet: {
      if (name == "dependencies") {
        run_closure_with(ObjectValue(ObjectKind::kDependencies, p, r.Name));
        return UnknownValue();
      }
      if (name == "get" || name == "configure" || name == "apply" || name == "invoke") {
        run_closure_with(r);
        return r;
      }
      *handled = !implicit;
      return UnknownValue();
    }
    case ObjectKind::kBuildscript: {
      if (name == "dependencies") {
        run_closure_with(ObjectValue(ObjectKind::kDependencies, p, "buildscript"));
        return UnknownValue();
      }
      if (name == "repositories") return UnknownValue();
      *handled = false;
      return UnknownValue();
    }
    case ObjectKind::kDependencyManagement: {
      if (name == "imports") {
        run_closure_with(r);
        return UnknownValue();
      }
      if (name == "mavenBom") {
        std::vector<DependencyNotation> found;
        if (const Value* a = Arg(args, 0)) AddNotations(*a, &found, at, p);
        for (DependencyNotation& n : found) p->BomImports.push_back(std::move(n));
        return UnknownValue();
      }
      if (name == "dependencies" || name == "dependency" || name == "dependencySet") {
        return UnknownValue();  // managed versions of the plugin's own: not declarations
      }
      *handled = !implicit;
      return UnknownValue();
    }
    case ObjectKind::kMicronaut: {
      if (name == "version") {
        if (std::optional<std::string> v = TextArg(args, 0)) p->MicronautVersion = *v;
        return UnknownValue();
      }
      *handled = !implicit;
      return UnknownValue();
    }
    case ObjectKind::kPluginDeclarations:
    case ObjectKind::kPluginDeclaration: {
      if (r.Object == ObjectKind::kPluginDeclaration) {
        if (name == "setId" || name == "setImplementationClass" || name == "id" ||
            name == "implementationClass") {
          std::string key = name.starts_with("set") ? name.substr(3) : name;
          key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
          if (const Value* a = Arg(args, 0)) r.Map->Set(key, *a);
          return UnknownValue();
        }
        *handled = !implicit;
        return UnknownValue();
      }
      std::string plugin_name = name;
      if (name == "register" || name == "create" || name == "maybeCreate") {
        std::optional<std::string> n = TextArg(args, 0);
        if (!n) return UnknownValue();
        plugin_name = *n;
      } else if (!args.HasClosure()) {
        *handled = !implicit;
        return UnknownValue();
      }
      Value decl = ObjectValue(ObjectKind::kPluginDeclaration, p, plugin_name);
      decl.Map = std::make_shared<ValueMap>();
      run_closure_with(decl);
      const Value* id = decl.Map->Find("id");
      const Value* cls = decl.Map->Find("implementationClass");
      if (id != nullptr && cls != nullptr && KnownText(*id) && KnownText(*cls)) {
        logging::Debugf("Plugin \"%s\" of the build's own is the class \"%s\"", *KnownText(*id),
                        *KnownText(*cls));
        p->Build->RegisteredPlugins[*KnownText(*id)] = *KnownText(*cls);
      }
      return UnknownValue();
    }
    case ObjectKind::kDependencySpec: {
      DependencyNotation& n = *r.Notation;
      if (name == "exclude") {
        const ValueMap* named = &args.Named;
        if (const Value* a = Arg(args, 0); a != nullptr && a->Kind == ValueKind::kMap) {
          named = a->Map.get();
        }
        std::string group, module;
        if (const Value* g = named->Find("group")) group = PlainText(*g);
        if (const Value* m = named->Find("module")) module = PlainText(*m);
        if (!group.empty() || !module.empty()) n.Excludes.emplace_back(group, module);
        return UnknownValue();
      }
      if (name == "version") {
        Value spec = r;
        spec.Object = ObjectKind::kVersionSpec;
        run_closure_with(spec);
        return UnknownValue();
      }
      if (name == "setTransitive" || name == "transitive") {
        if (const Value* a = Arg(args, 0)) {
          if (std::optional<bool> t = Truth(*a)) n.Transitive = *t;
        }
        return UnknownValue();
      }
      if (name == "artifactType" || name == "classifier") {
        if (std::optional<std::string> t = TextArg(args, 0)) {
          (name == "classifier" ? n.Classifier : n.Extension) = *t;
        }
        return UnknownValue();
      }
      if (name == "because" || name == "artifact" || name == "capabilities" ||
          name == "attributes" || name == "targetConfiguration") {
        return UnknownValue();
      }
      *handled = !implicit;
      return UnknownValue();
    }
    case ObjectKind::kVersionSpec: {
      DependencyNotation& n = *r.Notation;
      std::optional<std::string> v = TextArg(args, 0);
      if (name == "strictly" && v)
        n.Strictly = *v;
      else if (name == "require" && v)
        n.Require = *v;
      else if (name == "prefer" && v)
        n.Prefer = *v;
      else if (name == "reject") {
        for (const Value& a : args.Positional) {
          if (std::optional<std::string> t = KnownText(a)) n.Reject.push_back(*t);
        }
      } else {
        *handled = !implicit;
      }
      return UnknownValue();
    }
    case ObjectKind::kTestSuites:
      return CallTestSuites(f, r, name, args, handled, implicit);
    case ObjectKind::kTestSuite:
      if (name == "dependencies") {
        run_closure_with(ObjectValue(ObjectKind::kDependencies, p, r.Name));
        return UnknownValue();
      }
      if (args.HasClosure() && args.Positional.empty()) {  // targets { }, sources { }
        Value any = ObjectValue(ObjectKind::kAny, p, name);
        run_closure_with(any);
        return any;
      }
      *handled = !implicit;
      return UnknownValue();
    case ObjectKind::kSystem: {
      // System.getProperty(name[, default]), System.getProperties(); the environment
      // (System.getenv) stays unknown.
      const Value all = SystemProperties(build_->Settings, builds_.Env());
      if (name == "getProperties") return all;
      if (name == "getProperty") {
        std::optional<std::string> key = TextArg(args, 0);
        if (!key) return UnknownValue();
        if (const Value* found = all.Map->Find(*key)) return *found;
        return args.Positional.size() > 1 ? args.Positional[1] : NullValue();
      }
      if (name == "lineSeparator") return StringValue("\n");
      return UnknownValue();
    }
    case ObjectKind::kGradle: {
      if (name == "rootProject" && args.HasClosure() && build_->Root() != nullptr) {
        Value root = ProjectValue(build_->Root());
        Invoke(args.Closure, {root}, &root);
        return UnknownValue();
      }
      if ((name == "allprojects" || name == "beforeProject") && args.HasClosure()) {
        for (const auto& project : build_->Projects) {
          Value v = ProjectValue(project.get());
          Invoke(args.Closure, {v}, &v);
        }
        return UnknownValue();
      }
      *handled = !implicit;
      return UnknownValue();
    }
    case ObjectKind::kSettings:
    case ObjectKind::kProjectDescriptor:
      return CallSettings(f, r, name, args, handled);
    case ObjectKind::kCatalogEntry: {
      // library(...) / plugin(...) of a catalog declared in code: .version(v), .versionRef(r),
      // .withoutVersion().
      CatalogDraft& draft = DraftNamed(build_->Settings, r.Name);
      std::vector<CatalogDraft::Entry>& entries =
          r.Path == "plugin" ? draft.Plugins : draft.Libraries;
      const size_t index = static_cast<size_t>(r.Number);
      if (index >= entries.size()) return UnknownValue();
      CatalogDraft::Entry& entry = entries[index];
      std::optional<std::string> text = TextArg(args, 0);
      if (name == "version" && text) {
        entry.Version = *text;
      } else if (name == "versionRef" && text) {
        entry.VersionRef = *text;
      } else if (name == "version" && args.HasClosure()) {
        Value spec = NotationValue(DependencyNotation{});
        spec.Kind = ValueKind::kObject;
        spec.Object = ObjectKind::kVersionSpec;
        run_closure_with(spec);
        const DependencyNotation& n = *spec.Notation;
        entry.Version = !n.Prefer.empty()     ? n.Prefer
                        : !n.Require.empty()  ? n.Require
                        : !n.Strictly.empty() ? n.Strictly
                                              : "";
      } else if (name != "withoutVersion") {
        *handled = !implicit;
      }
      return UnknownValue();
    }
    case ObjectKind::kFile:
      if (name == "exists" || name == "isDirectory" || name == "isFile") {
        const EntryKind kind = KindOfEntry(r.Text);
        if (name == "exists") return BoolValue(kind != EntryKind::kNone);
        if (name == "isDirectory") return BoolValue(kind == EntryKind::kDirectory);
        return BoolValue(kind == EntryKind::kFile);
      }
      // A stream or reader of the file stands for the file (Properties.load reads it).
      if (name == "inputStream" || name == "newInputStream" || name == "reader" ||
          name == "newReader" || name == "bufferedReader") {
        return r;
      }
      if ((name == "use" || name == "withInputStream" || name == "withReader") &&
          args.HasClosure()) {
        return Invoke(args.Closure, {r}, nullptr);
      }
      if (name == "listFiles" || name == "list" || name == "eachDir" || name == "eachFile" ||
          name == "eachDirMatch" || name == "eachFileMatch") {
        return ListDirectory(f, r, name, args);
      }
      if (name == "resolve" || name == "file") {
        if (std::optional<std::string> sub = TextArg(args, 0))
          return FileValue(JoinPath(r.Text, *sub));
      }
      if (name == "toString" || name == "getPath" || name == "getAbsolutePath") {
        return StringValue(r.Text);
      }
      *handled = !implicit;
      return UnknownValue();
    case ObjectKind::kInstance: {
      Value v = CallInstanceMethod(f, r, name, args, handled);
      if (!*handled && !implicit) *handled = true;
      return v;
    }
    case ObjectKind::kAny: {
      if (r.Name == "DependencyHandlerScope" && name == "of" && !args.Positional.empty()) {
        return args.Positional[0];  // the handler it wraps
      }
      if (r.Name == "tasks" && args.HasClosure()) {
        // Tasks are configured when they are realised, which configuring a build does not do.
        return UnknownValue();
      }
      if (implicit) {
        if (r.Name == "testing" && name == "suites" && p != nullptr) {
          run_closure_with(ObjectValue(ObjectKind::kTestSuites, p));
          return UnknownValue();
        }
        if (r.Name == "kotlin" && name == "sourceSets") {
          run_closure_with(ObjectValue(ObjectKind::kSourceSets, p));
          return UnknownValue();
        }
        if (r.Name == "kotlin" && p != nullptr) RecordKotlinTarget(p, name, args);
        if (r.Name == "kotlin" && name == "dependencies" && args.HasClosure() && p != nullptr &&
            p->HasPlugin("org.jetbrains.kotlin.multiplatform")) {
          // Kotlin Multiplatform's dependencies of the whole project are commonMain's.
          run_closure_with(ObjectValue(ObjectKind::kDependencies, p, "commonMain"));
          return UnknownValue();
        }
        if (r.Name == "gradlePlugin" && name == "plugins") {
          run_closure_with(ObjectValue(ObjectKind::kPluginDeclarations, p));
          return UnknownValue();
        }
        if (r.Name == "apply-action" && (name == "plugin" || name == "from")) {
          std::optional<std::string> what = TextArg(args, 0);
          if (what && p != nullptr) {
            if (name == "plugin") ApplyPlugin(p, *what);
            if (name == "from") ApplyScript(p, ResolvePath(p, *what));
          }
          return UnknownValue();
        }
        *handled = false;
        return UnknownValue();
      }
      if (name == "getByType" || name == "findByType" || name == "the") {
        if (args.TypeArg.find("VersionCatalogsExtension") != std::string::npos) {
          return ObjectValue(ObjectKind::kCatalogs, p);
        }
        Value extension = ObjectValue(ObjectKind::kAny, p, ExtensionNameOf(args.TypeArg));
        extension.Map = std::make_shared<ValueMap>();
        return extension;
      }
      if (r.Name == "extensions" && name == "configure") {
        // extensions.configure<T> { }, configure(T::class.java) { }, configure("name") { },
        // configure(action): the block runs on that extension.
        const Value* block = args.HasClosure() ? &args.Closure : nullptr;
        std::string type = args.TypeArg;
        for (const Value& a : args.Positional) {
          if (a.Kind == ValueKind::kClosure) block = &a;
          if (a.Kind == ValueKind::kObject && a.Object == ObjectKind::kClass) type = a.Name;
          if (a.Kind == ValueKind::kString && IsKnown(a)) type = a.Text;
        }
        if (block == nullptr) return UnknownValue();
        Value extension = ObjectValue(ObjectKind::kAny, p, ExtensionNameOf(type));
        Invoke(*block, {extension}, &extension);
        return UnknownValue();
      }
      if (r.Name == "extensions" && (name == "getByName" || name == "findByName")) {
        std::optional<std::string> ext = TextArg(args, 0);
        if (ext) {
          if (auto it = build_->Catalogs.find(*ext); it != build_->Catalogs.end()) {
            return CatalogValue(*ext, it->second, "");
          }
          if (*ext == "versionCatalogs") return ObjectValue(ObjectKind::kCatalogs, p);
          if (*ext == "kotlin" && p != nullptr) {
            return KotlinPluginApplied(*p) ? ObjectValue(ObjectKind::kAny, p, "kotlin")
                                           : NullValue();
          }
          if (*ext == "compose" || *ext == "android" || *ext == "java") {
            return ObjectValue(ObjectKind::kAny, p, *ext);
          }
        }
      }
      if (name == "sourceSets") {
        run_closure_with(ObjectValue(ObjectKind::kSourceSets, p));
        return ObjectValue(ObjectKind::kSourceSets, p);
      }
      if (name == "dependencies" && args.HasClosure()) {
        run_closure_with(ObjectValue(ObjectKind::kDependencies, p));
        return UnknownValue();
      }
      if (args.HasClosure()) {
        Value any = ObjectValue(ObjectKind::kAny, p, name);
        run_closure_with(any);
        return any;
      }
      return UnknownValue();
    }
    default:
      *handled = !implicit;
      return UnknownValue();
  }
}

Value ScriptInterpreter::ListDirectory(Frame& f, const Value& dir, const std::string& name,
                                       CallArgs& args) {
  // Groovy's File.eachDir/eachFile/eachDirMatch/eachFileMatch([FileType,] [filter,] closure),
  // Java's listFiles([filter]) and list().
  const bool each = name.starts_with("each");
  EntryKind only =
      name == "eachDir" || name == "eachDirMatch" ? EntryKind::kDirectory : EntryKind::kNone;
  std::vector<Value> rest = args.Positional;
  if (!rest.empty() && rest[0].Kind == ValueKind::kUnknown && each) {
    // groovy.io.FileType.DIRECTORIES / FILES / ANY
    if (rest[0].Text.find("DIRECTORIES") != std::string::npos) only = EntryKind::kDirectory;
    if (rest[0].Text.find("FILES") != std::string::npos) only = EntryKind::kFile;
    rest.erase(rest.begin());
  }
  const bool match = name.ends_with("Match");
  const Value* filter = match && !rest.empty() ? &rest[0] : nullptr;
  if (match && filter == nullptr) return UnknownValue();
  // listFiles { f -> ... } / listFiles { dir, name -> ... }: a FileFilter or FilenameFilter.
  const Value* file_filter = !each && args.HasClosure() ? &args.Closure : nullptr;
  if (each && !args.HasClosure()) return UnknownValue();
  ValueList out;
  for (const std::string& entry : ListEntries(dir.Text)) {
    const std::string path = JoinPath(dir.Text, entry);
    const EntryKind kind = KindOfEntry(path);
    if (only != EntryKind::kNone && kind != only) continue;
    const Value file = FileValue(path);
    std::optional<bool> keep = true;
    if (filter != nullptr) {
      const Value text = StringValue(entry);
      if (filter->Kind == ValueKind::kClosure) {
        keep = Truth(Invoke(*filter, {text}, nullptr));
      } else if (filter->Name == kRegexName) {
        keep = RegexMatches(*filter, text, RegexMatch::kWhole);
      } else {
        keep = ValuesEqual(*filter, text);
      }
    } else if (file_filter != nullptr) {
      const bool by_name = file_filter->Closure->Code->Params.size() == 2;
      keep = Truth(by_name ? Invoke(*file_filter, {dir, StringValue(entry)}, nullptr)
                           : Invoke(*file_filter, {file}, nullptr));
    }
    if (!keep) {
      logging::Debugf("Left \"%s\" out of %s: its condition is unknown (%s)", path, name,
                      f.FileName());
      continue;
    }
    if (!*keep) continue;
    if (each) {
      Invoke(args.Closure, {file}, nullptr);
    } else {
      out.push_back(name == "list" ? StringValue(entry) : file);
    }
  }
  if (each) return NullValue();
  return ListValue(std::move(out));
}

// ---------------------------------------------------------------------------------------------
// JVM test suites (the jvm-test-suite plugin that `java` applies)

Value ScriptInterpreter::TestSuite(GradleProjectState* p, const std::string& name) {
  std::vector<std::string>& suites = p->TestSuites;
  if (suites.empty()) suites.push_back("test");
  Value suite = ObjectValue(ObjectKind::kTestSuite, p, name);
  if (std::find(suites.begin(), suites.end(), name) != suites.end()) return suite;
  suites.push_back(name);
  logging::Debugf("Project \"%s\" registers the test suite \"%s\"", p->Path, name);
  for (size_t i = 0; i < p->TestSuiteActions.size(); ++i) {
    const Value action = p->TestSuiteActions[i];
    Invoke(action, {suite}, &suite);
  }
  return suite;
}

Value ScriptInterpreter::CallTestSuites(Frame& f, const Value& r, const std::string& name,
                                        CallArgs& args, bool* handled, bool implicit) {
  *handled = true;
  GradleProjectState* p = r.Project;
  if (p->TestSuites.empty()) p->TestSuites.push_back("test");
  // Every suite is a JvmTestSuite: withType(..) and matching { } select them all.
  if ((name == "withType" || name == "matching") && !args.HasClosure()) return r;
  if (name == "configureEach" || name == "all" || name == "whenObjectAdded" ||
      (name == "withType" && args.HasClosure())) {
    if (!args.HasClosure()) return UnknownValue();
    const std::vector<std::string> existing = p->TestSuites;
    p->TestSuiteActions.push_back(args.Closure);
    for (const std::string& suite_name : existing) {
      Value suite = ObjectValue(ObjectKind::kTestSuite, p, suite_name);
      Invoke(args.Closure, {suite}, &suite);
    }
    return UnknownValue();
  }
  std::string suite_name;
  if (name == "register" || name == "create" || name == "maybeCreate" || name == "named" ||
      name == "getByName" || name == "getting" || name == "findByName") {
    std::optional<std::string> given = TextArg(args, 0);
    if (!given) return UnknownValue();
    suite_name = *given;
  } else if (args.HasClosure()) {
    suite_name = name;  // Groovy's test { } and integrationTest(JvmTestSuite) { }
  } else {
    *handled = !implicit;
    return UnknownValue();
  }
  Value suite = TestSuite(p, suite_name);
  if (args.HasClosure()) Invoke(args.Closure, {suite}, &suite);
  (void)f;
  return suite;
}

Value ScriptInterpreter::CallSettings(Frame& f, const Value& r, const std::string& name,
                                      CallArgs& args, bool* handled) {
  *handled = true;
  SettingsState& s = build_->Settings;
  if (r.Object == ObjectKind::kProjectDescriptor) {
    *handled = false;
    return UnknownValue();
  }
  if (name == "include" || name == "includeFlat") {
    std::vector<Value> items = args.Positional;
    for (size_t i = 0; i < items.size(); ++i) {
      const Value& item = items[i];
      if (item.Kind == ValueKind::kList) {
        items.insert(items.end(), item.List->begin(), item.List->end());
        continue;
      }
      std::optional<std::string> path = KnownText(item);
      if (!path || path->empty()) continue;
      std::string absolute = AbsoluteProjectPath(*path);
      if (std::find(s.Includes.begin(), s.Includes.end(), absolute) == s.Includes.end()) {
        logging::Debugf("GradleParser identified declaration for module -> path: %s", absolute);
        s.Includes.push_back(absolute);
      }
      if (name == "includeFlat") s.FlatIncludes.insert(absolute);
    }
    return UnknownValue();
  }
  if (name == "includeBuild") {
    if (std::optional<std::string> dir = TextArg(args, 0)) {
      std::string abs =
          (*dir)[0] == '/' ? CleanPath(*dir) : CleanPath(JoinPath(build_->RootDir, *dir));
      if (std::find(s.IncludedBuilds.begin(), s.IncludedBuilds.end(), abs) ==
          s.IncludedBuilds.end()) {
        s.IncludedBuilds.push_back(abs);
      }
      if (r.Name != "pluginManagement" &&
          std::find(s.ComponentBuilds.begin(), s.ComponentBuilds.end(), abs) ==
              s.ComponentBuilds.end()) {
        s.ComponentBuilds.push_back(abs);
      }
    }
    return UnknownValue();
  }
  if (name == "project" || name == "findProject") {
    std::optional<std::string> path = TextArg(args, 0);
    if (!path) return UnknownValue();
    Value d = ObjectValue(ObjectKind::kProjectDescriptor, nullptr, AbsoluteProjectPath(*path));
    if (args.HasClosure()) Invoke(args.Closure, {d}, &d);
    return d;
  }
  if (name == "file") {
    if (std::optional<std::string> path = TextArg(args, 0))
      return FileValue(ResolvePath(nullptr, *path));
    return UnknownValue();
  }
  if (name == "pluginManagement" || name == "dependencyResolutionManagement") {
    Value block = ObjectValue(ObjectKind::kSettings, nullptr, name);
    if (args.HasClosure()) Invoke(args.Closure, {block}, &block);
    return UnknownValue();
  }
  if (name == "plugins" && args.HasClosure()) {
    RunPluginsBlock(f, nullptr, args.Closure);
    return UnknownValue();
  }
  if (name == "repositories" && args.HasClosure()) {
    if (r.Name == "dependencyResolutionManagement") {
      Value repos = ObjectValue(ObjectKind::kRepositories, nullptr);
      Invoke(args.Closure, {repos}, &repos);
    }
    return UnknownValue();
  }
  if (name == "versionCatalogs" && args.HasClosure()) {
    Value builder = ObjectValue(ObjectKind::kSettings, nullptr, "versionCatalogs");
    Invoke(args.Closure, {builder}, &builder);
    return UnknownValue();
  }
  if (r.Name == "versionCatalogs" &&
      (name == "create" || name == "register" || (args.HasClosure() && args.Positional.empty()))) {
    std::string catalog = name;
    if (name == "create" || name == "register") {
      std::optional<std::string> n = TextArg(args, 0);
      if (!n) return UnknownValue();
      catalog = *n;
    }
    DraftNamed(s, catalog);
    Value spec = ObjectValue(ObjectKind::kSettings, nullptr, "catalog:" + catalog);
    if (args.HasClosure()) Invoke(args.Closure, {spec}, &spec);
    return UnknownValue();
  }
  if (r.Name.starts_with("catalog:") && (name == "from" || name == "version" || name == "library" ||
                                         name == "plugin" || name == "bundle")) {
    CatalogDraft& draft = DraftNamed(s, r.Name.substr(8));
    if (name == "from") {
      const Value* a = Arg(args, 0);
      std::string from;
      if (a != nullptr && a->Kind == ValueKind::kList && !a->List->empty()) {
        if (std::optional<std::string> t = KnownText((*a->List)[0])) from = *t;
      } else if (a != nullptr) {
        if (std::optional<std::string> t = KnownText(*a)) from = *t;
      }
      if (from.empty()) return UnknownValue();
      if (from.find(':') == std::string::npos) {
        draft.Files.push_back(ResolvePath(nullptr, from));
      } else {
        draft.Published.push_back(from);
      }
      return UnknownValue();
    }
    // version("kotlin", "2.0.0"), library("x", "g", "a").versionRef("kotlin"),
    // library("y", "g:a:1"), bundle("b", listOf("x", "y")), plugin("p", "id").version("1").
    std::optional<std::string> alias = TextArg(args, 0);
    if (!alias) return UnknownValue();
    if (name == "version") {
      std::optional<std::string> version = TextArg(args, 1);
      if (!version) {
        logging::Debugf("Version catalog \"%s\": the version \"%s\" is not known", draft.Name,
                        *alias);
        return UnknownValue();
      }
      draft.Versions.push_back({*alias, "", "", "", *version, "", {}});
      return UnknownValue();
    }
    if (name == "library" || name == "plugin") {
      CatalogDraft::Entry entry;
      entry.Alias = *alias;
      std::optional<std::string> first = TextArg(args, 1);
      std::optional<std::string> second = TextArg(args, 2);
      if (!first) return UnknownValue();
      if (name == "plugin") {
        entry.Id = *first;
      } else if (second) {
        entry.Group = *first;
        entry.Name = *second;
      } else {
        std::optional<DependencyNotation> n = ParseNotationText(*first, false);
        if (!n) return UnknownValue();
        entry.Group = n->Group;
        entry.Name = n->Name;
        entry.Version = n->Version;
      }
      std::vector<CatalogDraft::Entry>& into = name == "plugin" ? draft.Plugins : draft.Libraries;
      into.push_back(std::move(entry));
      Value builder = ObjectValue(ObjectKind::kCatalogEntry, nullptr, draft.Name);
      builder.Path = name;
      builder.Number = static_cast<double>(into.size() - 1);
      return builder;
    }
    if (name == "bundle") {
      CatalogDraft::Entry entry;
      entry.Alias = *alias;
      if (const Value* members = Arg(args, 1);
          members != nullptr && members->Kind == ValueKind::kList) {
        for (const Value& m : *members->List) {
          if (std::optional<std::string> t = KnownText(m)) entry.Members.push_back(*t);
        }
      }
      draft.Bundles.push_back(std::move(entry));
      return UnknownValue();
    }
  }
  if (name == "files") {
    ValueList items;
    for (const Value& a : args.Positional) {
      if (std::optional<std::string> path = KnownText(a)) {
        items.push_back(FileValue(ResolvePath(nullptr, *path)));
      }
    }
    return ListValue(std::move(items));
  }
  if (name == "hasProperty" || name == "findProperty") {
    std::optional<std::string> key = TextArg(args, 0);
    if (!key) return UnknownValue();
    auto it = s.Properties.find(*key);
    if (name == "hasProperty") return BoolValue(it != s.Properties.end());
    return it != s.Properties.end() ? StringValue(it->second) : NullValue();
  }
  if (name == "enableFeaturePreview" || name == "buildCache" || name == "toolchainManagement" ||
      name == "gradleEnterprise" || name == "develocity" || name == "apply") {
    return UnknownValue();
  }
  *handled = false;
  return UnknownValue();
}

}  // namespace tw::gradle
