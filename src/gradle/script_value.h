// The values a Gradle build script computes while the evaluator runs it: texts, numbers,
// booleans, lists, maps, closures, projects, version catalog entries, dependency notations, the
// objects of Gradle's API the evaluator models, and unknown (a value it cannot know without
// running the build: a task output, a system call, a class of the build's own).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::gradle {

struct GradleProjectState;
class VersionCatalog;
struct ScriptClosure;
struct DependencyNotation;
struct Node;
class Script;

enum class ValueKind {
  kUnknown,
  kNull,
  kBool,
  kNumber,
  kString,
  kList,
  kMap,
  kClosure,
  kProject,
  // A version catalog (`Name` holds its name) or a path inside one ("libs.androidx", `Path`).
  kCatalog,
  kNotation,
  // An object of Gradle's API (`Object` says which), possibly bound to a project and a name.
  kObject,
};

// The objects of Gradle's API that build logic reaches through names and members.
enum class ObjectKind {
  kNone,
  kDependencies,          // a project's dependency handler (`Name`: the configuration prefix)
  kConstraints,           // dependencies { constraints { } }
  kExtra,                 // a project's ext / extra
  kProviders,             // providers
  kCatalogs,              // versionCatalogs / the VersionCatalogsExtension
  kPlugins,               // plugins { } block, plugins / pluginManager container
  kPluginRequest,         // id("x") inside plugins { } (`Name`: the id)
  kRepositories,          // repositories { }
  kConfigurations,        // configurations
  kConfiguration,         // one configuration (`Name`)
  kSourceSets,            // kotlin { sourceSets { } } / sourceSets { }
  kSourceSet,             // one source set (`Name`)
  kSettings,              // the settings script's target
  kCatalogEntry,          // library(..) / plugin(..) of a catalog declared in code (`Name`: the
                          // catalog, `Path`: "library" or "plugin", `Number`: its index)
  kGradle,                // gradle
  kDependencySpec,        // the closure of one declaration (exclude, version { }, transitive)
  kVersionSpec,           // version { strictly(...) }
  kFile,                  // a file (`Text`: its absolute path)
  kRepositorySpec,        // maven { url ... } (`Map` holds what the block sets)
  kProjectDescriptor,     // a settings script's project(':x') / rootProject (`Name`: the path)
  kResolutionStrategy,    // a configuration's resolutionStrategy (`Name`: the configuration)
  kPluginDeclarations,    // gradlePlugin { plugins { } }
  kPluginDeclaration,     // register("x") { id = ...; implementationClass = ... } (`Map`)
  kBuildscript,           // buildscript { }
  kProjectAccessor,       // projects.core.dataModel (`Path`: the accessor path so far)
  kDependencyManagement,  // dependencyManagement { imports { mavenBom ... } }
  kMicronaut,             // micronaut { version ... }
  // An object of a class of the build's own logic (buildSrc, included builds): `Name` is the
  // class, `Closure` holds the class (Code, Source) and the scope of the object's properties.
  kInstance,
  // A class named in code: Java's `JavaPlugin.class`, Kotlin's `JavaPlugin::class` (`Name`: its
  // simple name).
  kClass,
  kSystem,      // java.lang.System
  kTestSuites,  // testing { suites { } }: the JVM test suites of a project
  kTestSuite,   // one JVM test suite (`Name`: "test" or the registered name)
  kAny,         // an object the evaluator does not model; blocks on it still run
};

using ValueList = std::vector<struct ScriptValueData>;

// A map keeps its keys in insertion order, as Groovy's and Kotlin's literal maps do.
struct ValueMap {
  std::vector<std::pair<std::string, struct ScriptValueData>> Entries;

  const ScriptValueData* Find(std::string_view key) const;
  ScriptValueData* Find(std::string_view key);
  void Set(const std::string& key, ScriptValueData value);
};

struct ScriptValueData {
  ValueKind Kind = ValueKind::kUnknown;
  bool Bool = false;
  double Number = 0;
  // kString: the text. A text built from an unknown part keeps that part as written ("$x",
  // "${a.b}") and has `Partial` set. kUnknown: how the script wrote it, when known.
  std::string Text;
  bool Partial = false;
  std::shared_ptr<ValueList> List;  // shared: lists and maps are objects with identity
  std::shared_ptr<ValueMap> Map;
  std::shared_ptr<ScriptClosure> Closure;
  GradleProjectState* Project = nullptr;
  std::shared_ptr<const VersionCatalog> Catalog;
  std::string Name;  // catalog name, object name, configuration name
  std::string Path;  // path inside a catalog ("androidx.core")
  std::shared_ptr<DependencyNotation> Notation;
  ObjectKind Object = ObjectKind::kNone;
};

using Value = ScriptValueData;

// What a dependency declaration names, before the evaluator hands it to the project's record.
struct DependencyNotation {
  std::string Group;
  std::string Name;
  std::string Version;
  std::string Classifier;
  std::string Extension;        // "g:a:v@aar"
  bool VersionPartial = false;  // the version holds a part the evaluator could not know
  enum class Platform { kNone, kPlatform, kEnforced } PlatformKind = Platform::kNone;
  std::string ProjectPath;           // project(":x"): the path (absolute), group/name empty
  std::string ProjectConfiguration;  // project(path: ':x', configuration: 'c')
  bool TestFixtures = false;
  bool GradleApi = false;  // gradleApi(), gradleTestKit(), localGroovy(): nothing to resolve
  bool Files = false;      // files(...), fileTree(...): local files, nothing to resolve
  // Rich version parts (version { strictly(...) } or "1.0!!").
  std::string Strictly, Require, Prefer;
  std::vector<std::string> Reject;
  std::vector<std::pair<std::string, std::string>> Excludes;  // (group, module), "" for any
  bool Transitive = true;
  bool Forced = false;
};

// A closure, lambda or function of the script, with what it sees where it was written: its
// variables, the objects its enclosing blocks delegate to, and the project the script configures.
struct ScriptClosure {
  const Node* Code = nullptr;  // a kLambda, kFunction or (an extension property) kVar
  const Script* Source = nullptr;
  std::shared_ptr<struct EvalScope> Scope;
  std::vector<struct ScriptValueData> Delegates;
  GradleProjectState* Target = nullptr;
};
// Constructors.
Value UnknownValue(std::string written = "");
Value NullValue();
Value BoolValue(bool b);
Value NumberValue(double n);
Value StringValue(std::string text, bool partial = false);
Value ListValue(ValueList items = {});
Value MapValue(ValueMap map = {});
Value ProjectValue(GradleProjectState* project);
Value ObjectValue(ObjectKind kind, GradleProjectState* project = nullptr, std::string name = "");
Value NotationValue(DependencyNotation notation);

bool IsKnown(const Value& v);
// Groovy truth of a known value (null, false, 0, "", an empty list or map are false); nothing
// for an unknown value or a text with an unknown part.
std::optional<bool> Truth(const Value& v);
// The text form a string template puts in place of the value ("1.0", "3", "true", "[a, b]");
// `partial` is set when a part was unknown (its written form is used).
std::string TextOf(const Value& v, bool* partial);
// The text form of a value as TextOf gives it, unknown parts written as they were.
std::string PlainText(const Value& v);
// A known text, number or boolean as text, a file as its path; nothing otherwise.
std::optional<std::string> KnownText(const Value& v);
// A file object of the model (`Text`: the path, cleaned).
Value FileValue(std::string path);
// Equality of two known values; nothing when either is unknown.
std::optional<bool> ValuesEqual(const Value& a, const Value& b);

// A regular expression (Groovy's ~/re/, Kotlin's Regex("re")) is its pattern's text with this
// name.
inline constexpr char kRegexName[] = "regex";
enum class RegexMatch { kFind, kWhole };
// Whether the regular expression `pattern` is found in `text` (kFind) or matches all of it;
// nothing when either is unknown or the pattern is not one RE2 reads (the patterns of build
// logic are plain ones).
std::optional<bool> RegexMatches(const Value& pattern, const Value& text, RegexMatch how);

// Splits "group:name[:version[:classifier]][@extension]"; nothing when the text has fewer than
// two parts or more than four.
std::optional<DependencyNotation> ParseNotationText(std::string_view text, bool partial);

}  // namespace tw::gradle
