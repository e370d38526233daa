/*
 * Reads Gradle settings and build scripts as text, without running Gradle, and turns what regular
 * expressions find there into a PartialGradleProject. ParseBuildScript drives the work: it loads
 * the script, blanks its plugin-build blocks, joins on injected, applied and plugin scripts, and
 * only then runs the Identify functions over the combined text. Script definitions are gathered
 * before the evaluator is built, because the finders use it to fill placeholders in coordinates.
 * Each dependency notation has its own pass, but their external coordinates are checked and
 * recorded by AddCandidate. Compiled patterns and the built-in tables are made once and kept;
 * everything else belongs to one call.
 */
#include "gradle/gradle_parser.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "gradle/file_text.h"
#include "gradle/gradle_regexes.h"
#include "gradle/script_blocks.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::gradle {
namespace {

constexpr char kMavenCentralUrl[] = "https://repo.maven.apache.org/maven2/";
constexpr char kJcenterUrl[] = "https://jcenter.bintray.com/";
constexpr char kGoogleUrl[] = "https://dl.google.com/dl/android/maven2/";
constexpr char kKotlinGroup[] = "org.jetbrains.kotlin";
constexpr std::string_view kKotlinPluginPrefix = "org.jetbrains.kotlin.";

// Each call makes a fresh coordinates object, so a later write to its Type or Version changes this
// record alone. "jar" is only the starting Type: AddCandidate replaces it with the part after '@',
// and platforms and BOM imports become "pom".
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

// Gives module paths one spelling for use as map keys: "app" and ":app" both become ":app", and an
// empty path becomes ":", the key of the root module.
std::string WithLeadingColon(std::string_view path) {
  if (!path.empty() && path.front() == ':') return std::string(path);
  return ":" + std::string(path);
}

// The maven::kDependencyTypeProject record of a module, named the settings way (inner colons kept,
// "(root)" for the root module) or the build-script way (inner colons turned into hyphens).
std::shared_ptr<JavaDependency> NewModuleRecord(const std::string& module_path, bool settings_style,
                                                const std::string& location) {
  // Drops the leading colon, so the path must hold at least one character; substr throws on an
  // empty one. ":libs:core" becomes "module-libs:core" the settings way and "module-libs-core" the
  // build-script way.
  std::string name = module_path.substr(1);
  if (settings_style) {
    if (module_path == ":") name = "(root)";
  } else {
    for (char& c : name) {
      if (c == ':') c = '-';
    }
  }
  auto dep =
      NewDependency(maven::kDependencyTypeProject, "module-" + name, "module-" + name, "", "");
  dep->ProjectDependencyFilePath = location;
  return dep;
}

// An empty text counts as blank, so a missing version part and one made only of white space are
// handled alike.
bool IsBlankText(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

// Only the path is lowered, so the suffix must be passed in lower case. The comparison looks at
// the tail alone, whatever stands before it.
bool EndsWithLowered(std::string_view path, std::string_view suffix) {
  if (path.size() < suffix.size()) return false;
  std::string_view tail = path.substr(path.size() - suffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    if (AsciiLower(tail[i]) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

// The table is allocated once and not freed, so references to it stay valid until the program
// ends. IdentifyRepositories looks names up with at(), which throws on an unknown key: a name
// added to the pattern for built-in repositories needs an entry here as well.
const std::map<std::string, JavaRepository>& BuiltInRepositories() {
  static const auto* table = new std::map<std::string, JavaRepository>{
      {"mavenCentral",
       NewRepository("builtIn-mavenCentral", "Maven Central Repository", kMavenCentralUrl)},
      {"jcenter", NewRepository("builtIn-jcenter", "Jcenter Maven Repository", kJcenterUrl)},
      {"google", NewRepository("builtIn-google", "Google's Maven Repository", kGoogleUrl)},
  };
  return *table;
}

// These records are shared by every caller and therefore const. Whoever puts one into a result
// list has to clone it first, as IdentifyThirdPartyDependencies does. Versions are left empty.
const std::map<std::string, std::shared_ptr<const JavaDependency>>& BuiltInDependencies() {
  static const auto* table = new std::map<std::string, std::shared_ptr<const JavaDependency>>{
      {"gradle-core-api",
       NewDependency(maven::kDependencyTypeExternal, "org.gradle", "gradle-core-api", "", "")},
      {"gradle-test-kit",
       NewDependency(maven::kDependencyTypeExternal, "org.gradle", "gradle-test-kit", "", "")},
  };
  return *table;
}

namespace {
// Both tables are built while the program starts.
[[maybe_unused]] const auto& kBuiltInRepositories = BuiltInRepositories();
[[maybe_unused]] const auto& kBuiltInDependencies = BuiltInDependencies();
}  // namespace

// Besides emptiness, this refuses '$', braces, blanks and colons, so a group or artifact whose
// placeholder could not be filled in fails here and does not become a record.
bool IsValidMavenId(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsPlausibleVersion(std::string_view version) {
  if (version.empty()) return false;
  for (char c : version) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\'' || c == '"' || c == '/' ||
        c == '\\' || c == '*' || c == '^') {
      return false;
    }
  }
  // The first character decides for most versions: a digit, a range bracket such as in "[1.0,2.0)"
  // or "]1.0,2.0]", '+' for a dynamic version, or '$' for a placeholder still unresolved. "v1.0"
  // fails, and of the versions starting with a letter only the two latest.* names below pass.
  const char first = version.front();
  if ((first >= '0' && first <= '9') || first == '[' || first == '(' || first == ']' ||
      first == '$' || first == '+') {
    return true;
  }
  return version == "latest.release" || version == "latest.integration";
}

namespace {

// Whether a word before a two-part coordinate names a dependency configuration
// (implementation, testImplementation, api, compileOnly, kapt, ...).
bool IsConfigurationName(std::string_view word) {
  // Matching lowered suffixes covers the source set variants without listing them:
  // "testImplementation" ends in "implementation", "debugApi" in "api" and "compileOnly" in
  // "only".
  const std::string lowered = AsciiLower(word);
  for (std::string_view suffix :
       {"implementation", "api", "only", "compile", "runtime", "processor", "kapt", "ksp"}) {
    // The length has to be compared first, because the subtraction in the next line is unsigned
    // and would wrap around for a word shorter than the suffix.
    if (lowered.size() >= suffix.size() &&
        std::string_view(lowered).substr(lowered.size() - suffix.size()) == suffix) {
      return true;
    }
  }
  return false;
}

// The configurations of plugins whose names look like no configuration (errorprone,
// signature, ...), and those the script declares itself: configurations { agent },
// val agent by configurations.creating, configurations.create("agent").
std::set<std::string, std::less<>> OtherConfigurations(std::string_view text) {
  std::set<std::string, std::less<>> names = {"errorprone",
                                              "errorproneJavac",
                                              "signature",
                                              "checkstyle",
                                              "pmd",
                                              "spotbugs",
                                              "spotbugsPlugins",
                                              "jacocoAgent",
                                              "detektPlugins",
                                              "lintChecks",
                                              "coreLibraryDesugaring"};
  // Inside a configurations block a declaration is a word that starts its line and is followed by
  // an opening brace, a comment or the line end. A line such as "all*.exclude" or
  // "agent.extendsFrom(x)" has something else after the word and does not match.
  static const RE2* own =
      new RE2(R"re((?m)^[ \t]*([A-Za-z_]\w*)[ \t]*(?:\{|//|\r?$))re", RE2::Latin1);
  for (const ScriptBlock& block : FindBlocks(text, "configurations")) {
    for (const Submatches& m :
         FindAllSubmatches(*own, text.substr(block.body, block.end - block.body))) {
      names.emplace(m[1]);
    }
  }
  static const RE2* created = new RE2(
      R"re(\bval\s+([A-Za-z_]\w*)\s+by\s+configurations\.creating|\bconfigurations\.(?:create|register)\s*\(\s*["']([A-Za-z_]\w*)["'])re",
      RE2::Latin1);
  for (const Submatches& m : FindAllSubmatches(*created, text)) {
    // The two alternatives of the pattern fill different groups: the first for "val agent by
    // configurations.creating", the second for create("agent") or register("agent"). One of them
    // is empty in every match.
    names.emplace(m[1].empty() ? m[2] : m[1]);
  }
  return names;
}

// Whether the text before a coordinate ends with platform( or enforcedPlatform(.
bool EndsWithPlatformCall(std::string_view before) {
  // Stripping blanks and opening parentheses together lets "platform(", "platform (" and Groovy's
  // "platform " end in the same word.
  while (!before.empty() &&
         (before.back() == ' ' || before.back() == '\t' || before.back() == '(')) {
    before.remove_suffix(1);
  }
  constexpr std::string_view kPlatform = "platform";
  constexpr std::string_view kEnforced = "enforcedPlatform";
  // The character before the word must not belong to an identifier, so "myplatform(" is no
  // platform call. Both words need their own test, since "enforcedPlatform" has a capital P and
  // does not end in "platform".
  auto ends = [&](std::string_view word) {
    if (before.size() < word.size() || before.substr(before.size() - word.size()) != word) {
      return false;
    }
    size_t i = before.size() - word.size();
    if (i == 0) return true;
    char c = before[i - 1];
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_');
  };
  return ends(kPlatform) || ends(kEnforced);
}

// Whether the text before a coordinate ends with enforcedPlatform(.
bool EndsWithEnforcedPlatformCall(std::string_view before) {
  // No word boundary is tested here. The caller asks only after a candidate was recorded as a
  // platform, and EndsWithPlatformCall has tested the boundary by then.
  while (!before.empty() &&
         (before.back() == ' ' || before.back() == '\t' || before.back() == '(')) {
    before.remove_suffix(1);
  }
  constexpr std::string_view kEnforced = "enforcedPlatform";
  return before.size() >= kEnforced.size() &&
         before.substr(before.size() - kEnforced.size()) == kEnforced;
}

// A recorded candidate on its way into the result. The offset is its place in the script and
// serves only to sort candidates of different notations into script order; the platform flag
// decides at the end whether it goes to the dependencies or to the platforms.
struct FoundDependency {
  size_t offset = 0;
  bool platform = false;
  std::shared_ptr<JavaDependency> dependency;
};

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The configuration that declares the notation starting at `at` (its opening quote, or the first
// word of a map or catalog notation): the nearest word before it on the way back that is no
// wrapping call (platform(, testFixtures(, ...), or the first argument of add("conf", ...), or a
// quoted name called as in Kotlin's "kapt"(...). Empty when none stands there.
std::string ConfigurationAt(std::string_view text, size_t at) {
  // The walk back covers at most 400 characters, which bounds the cost for each notation. A
  // configuration name further away is not found.
  const size_t limit = at > 400 ? at - 400 : 0;
  std::string quoted;
  size_t i = std::min(at, text.size());
  while (i > limit) {
    const char c = text[i - 1];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '(' || c == ',') {
      --i;
      continue;
    }
    // Here i stands just after a closing quote, so the search for the opening one starts at i - 2.
    // In add("api", "g:a:1") the walk starts at the second text, skips the blank and comma, stores
    // "api", skips the parenthesis and then meets "add".
    if (c == '"' || c == '\'') {
      if (i < 2) break;
      const size_t open = text.rfind(c, i - 2);
      if (open == std::string_view::npos || open < limit) break;
      quoted = std::string(text.substr(open + 1, i - 2 - open));
      i = open;
      continue;
    }
    // Any other character, such as a brace, a closing parenthesis or '=', ends the declaration on
    // the left. What was quoted up to there is the answer, which covers "kapt"("g:a:1") after an
    // opening brace.
    if (!IsWordChar(c)) break;
    size_t start = i - 1;
    while (start > limit && IsWordChar(text[start - 1])) --start;
    const std::string_view word = text.substr(start, i - start);
    i = start;
    if (word == "platform" || word == "enforcedPlatform" || word == "testFixtures" ||
        word == "kotlin" || word == "project" || word == "variantOf") {
      // dependencies.platform(...), project.dependencies.add(...): the qualifier goes too.
      continue;
    }
    // Each quoted text passed on the way overwrites the one before, so the value held now is the
    // leftmost, which is the first argument of add.
    if (word == "add") return quoted;
    if (start > 0 && text[start - 1] == '.') {
      // dependencies.implementation(...), or a value's property (libs.x): the word is the call.
      const size_t dot = start - 1;
      size_t head = dot;
      while (head > limit && IsWordChar(text[head - 1])) --head;
      const std::string_view owner = text.substr(head, dot - head);
      // "dependencies.implementation(" gives "implementation", while a word reached through
      // another owner, as in "libs.x", names no configuration and gives an empty result.
      if (owner != "dependencies") return "";
    }
    return std::string(word);
  }
  return quoted;
}

// Checks and records one candidate; `text` is what the script wrote, for the debug line.
void AddCandidate(std::vector<FoundDependency>* found, size_t offset, bool platform,
                  std::string group, std::string artifact, std::string version,
                  std::string classifier, bool versionless_allowed, const char* debug_format) {
  // "g:a:v@aar" and "g:a:v:c@zip" name the artifact's type.
  std::string type;
  // The type suffix belongs to whichever part was written last. For "g:a:1.0@aar" that is the
  // version, which becomes "1.0" with type "aar"; for "g:a:1.0:c@zip" it is the classifier, which
  // becomes "c".
  std::string& last = classifier.empty() ? version : classifier;
  if (size_t at = last.find('@'); at != std::string::npos) {
    // The type must be copied out before the resize below cuts it off. Nothing after the '@'
    // leaves it empty, which IsValidMavenId refuses, so the candidate is dropped.
    type = last.substr(at + 1);
    last.resize(at);
    if (!IsValidMavenId(type)) {
      logging::Debugf("GradleParser skipped \"%s:%s:%s:%s@%s\": not dependency coordinates", group,
                      artifact, version, classifier, type);
      return;
    }
  }
  // "scm:git:$it" in scmUrl.map { "scm:git:$it" }: a closure's parameter is no version.
  static const RE2* closure_parameter = new RE2(R"re(\$\{?\s*it\b)re", RE2::Latin1);
  // This has to come before the general version check, which lets texts starting with '$' through.
  // The word boundary in the pattern keeps a variable such as "$item" from being taken for the
  // closure parameter.
  if (RE2::PartialMatch(version, *closure_parameter)) {
    logging::Debugf("GradleParser skipped \"%s:%s:%s\": a closure's parameter, not a version",
                    group, artifact, version);
    return;
  }
  // "_" is the refreshVersions plugin's mark: the version comes from versions.properties.
  const bool version_ok = version.empty()
                              ? versionless_allowed
                              : version == kRefreshVersionsMark || IsPlausibleVersion(version);
  // A candidate is dropped as a whole when one part fails. An empty classifier is fine, but an
  // empty version passes only for notations where the caller allows it.
  if (!IsValidMavenId(group) || !IsValidMavenId(artifact) || !version_ok ||
      (!classifier.empty() && !IsValidMavenId(classifier))) {
    logging::Debugf("GradleParser skipped \"%s:%s:%s:%s\": not dependency coordinates", group,
                    artifact, version, classifier);
    return;
  }
  // The format comes from the caller and is always given these four strings, so any format passed
  // in has to take exactly four.
  logging::Debugf(debug_format, group, artifact, version, classifier);
  std::shared_ptr<JavaDependency> dependency =
      NewDependency(maven::kDependencyTypeExternal, group, artifact, version, classifier);
  if (!type.empty()) dependency->Coordinates->Type = type;
  found->push_back(FoundDependency{offset, platform, std::move(dependency)});
}

// Gives the candidates added since `before` the configuration that declares them.
void TagConfiguration(std::vector<FoundDependency>* found, size_t before,
                      const std::string& configuration) {
  // Callers note the list size before AddCandidate and pass it here. If the candidate was refused
  // the list has not grown and the loop does nothing, so an earlier dependency does not receive
  // the wrong configuration.
  for (size_t i = before; i < found->size(); ++i) {
    (*found)[i].dependency->Configuration = configuration;
  }
}

// Only double-quoted texts have placeholders in Groovy; '$' in a single-quoted one is a plain
// character. Without an evaluator the text is returned as written, placeholders included.
std::string Evaluated(std::string_view text, bool double_quoted, const ScriptEvaluator* evaluator) {
  if (!double_quoted || evaluator == nullptr) return std::string(text);
  return evaluator->Interpolate(text);
}

// References to catalog entries ("libs.a.b", "libs.bundles.x"), each a library or a bundle.
void AddCatalogReferences(std::string_view text, const VersionCatalogs& catalogs,
                          std::vector<FoundDependency>* found) {
  // The pattern holds the catalog's own name, so it is compiled anew for each catalog; QuoteMeta
  // keeps characters of the name from acting as pattern syntax.
  for (const auto& [name, catalog] : catalogs) {
    const RE2 re(R"re((?:\b(platform|enforcedPlatform)\s*\(\s*)?\b)re" + RE2::QuoteMeta(name) +
                     R"re(\.([A-Za-z0-9_]+(?:\.[A-Za-z0-9_]+)*))re",
                 RE2::Latin1);
    for (const Submatches& m : FindAllSubmatches(re, text)) {
      // The pointer comparison guards the look at the previous character when the match starts at
      // the very beginning of the text.
      if (m[0].data() > text.data() && m[0].data()[-1] == '.') continue;  // x.libs.y
      std::string path(m[2]);
      // The plugins and versions sections of a catalog name no libraries, so these references are
      // left out before the lookup starts shortening the path.
      if (path.rfind("plugins.", 0) == 0 || path.rfind("versions.", 0) == 0) continue;
      const bool platform = !m[1].empty();
      // Submatches are views into the text, so subtracting the pointers gives the position. With a
      // platform call in front, the position is that of the call and not of the catalog name.
      const size_t offset = static_cast<size_t>(m[0].data() - text.data());
      // The longest prefix that names an entry: "libs.a.b.get" is the library "a.b".
      for (;;) {
        std::vector<CatalogLibrary> libraries;
        // A bundle is tried before a library of the same path. A bundle without entries counts as
        // not found and the path is shortened further.
        if (const std::vector<CatalogLibrary>* bundle = catalog->FindBundle(path)) {
          libraries = *bundle;
        } else if (const CatalogLibrary* library = catalog->FindLibrary(path)) {
          libraries.push_back(*library);
        }
        if (!libraries.empty()) {
          const size_t count = found->size();
          for (const CatalogLibrary& library : libraries) {
            // Versions may be missing here, because a catalog can declare a library without one
            // and leave it to a platform.
            AddCandidate(found, offset, platform, library.Group, library.Name, library.Version, "",
                         true, "GradleParser identified Dependency-> gid:%s aid:%s v:%s, c:%s");
          }
          TagConfiguration(found, count, ConfigurationAt(text, offset));
          break;
        }
        size_t dot = path.rfind('.');
        if (dot == std::string::npos) {
          logging::Debugf("GradleParser found no catalog entry for \"%s\"", m[0]);
          break;
        }
        // Drops the last segment and tries again: "a.b.get" fails, then "a.b" is looked up. Every
        // round removes one segment, so the loop ends at the latest when no dot is left.
        path.resize(dot);
      }
    }
  }
}

}  // namespace

// Runs one pass over the text for each notation and merges the results. String, named-value,
// kotlin() and catalog notations come out in script order, map notations after them, and the
// Gradle API records last. Without an evaluator placeholders stay as written and named values are
// not looked up; without catalogs their references are skipped. Platforms are dropped when the
// caller passes no list for them.
JavaDependencyList IdentifyThirdPartyDependencies(std::string_view text,
                                                  const ScriptEvaluator* evaluator,
                                                  const VersionCatalogs* catalogs,
                                                  JavaDependencyList* platforms,
                                                  std::set<std::string>* enforced_platforms) {
  const GradleRegexes& re = GetGradleRegexes();
  std::vector<FoundDependency> found;
  for (const Submatches& m : FindAllSubmatches(re.depsRe, text)) {
    // The text before the opening quote, including the "(" or blank that the pattern takes
    // right before it: with group 1 alone, project(':a:b') would pass for external coordinates.
    std::string_view before = m[0].substr(0, m[1].size() + 1);
    if (MatchesAnywhere(re.isProjectRe, before)) continue;
    // A text assigned to a name (libs.junit = 'junit:junit:4.12') or a map key defines
    // coordinates for later use; the declaration that uses the name is the dependency.
    {
      // Blanks are trimmed from a copy, because the platform checks further down still need the
      // text as it was matched.
      std::string_view lead = before;
      while (!lead.empty() && (lead.back() == ' ' || lead.back() == '\t')) lead.remove_suffix(1);
      if (!lead.empty() && (lead.back() == '=' || lead.back() == ':')) {
        logging::Debugf("GradleParser skipped \"%s:%s:%s\": a definition, not a declaration", m[3],
                        m[4], m[5]);
        continue;
      }
    }
    // Group 2 is the opening quote; it decides whether '$' in the four parts is a placeholder.
    const bool dq = m[2] == "\"";
    std::string group = Evaluated(m[3], dq, evaluator);
    std::string artifact = Evaluated(m[4], dq, evaluator);
    std::string version = Evaluated(m[5], dq, evaluator);
    std::string classifier = Evaluated(m[6], dq, evaluator);
    // When the version part is blank, the text in the classifier's place moves up to be the
    // version. If that is blank as well, AddCandidate refuses the candidate, since this notation
    // must have a version.
    if (IsBlankText(version)) {
      version = classifier;
      classifier.clear();
    }
    const size_t count = found.size();
    AddCandidate(&found, static_cast<size_t>(m[0].data() - text.data()),
                 EndsWithPlatformCall(before), std::move(group), std::move(artifact),
                 std::move(version), std::move(classifier), false,
                 "GradleParser identified Dependency-> gid:%s aid:%s v:%s, c:%s");
    TagConfiguration(&found, count,
                     ConfigurationAt(text, static_cast<size_t>(m[2].data() - text.data())));
    // The size comparison makes sure that back() is the candidate just added; after a refusal it
    // would be an earlier dependency, or the list might be empty. The identifier is kept beside
    // the platform list so that enforced platforms can be told from ordinary ones.
    if (enforced_platforms != nullptr && found.size() > count && found.back().platform &&
        EndsWithEnforcedPlatformCall(before)) {
      enforced_platforms->insert(found.back().dependency->Coordinates->ConflictId());
    }
  }
  // Two-part coordinates after a configuration name: versions managed by a platform.
  for (const Submatches& m : FindAllSubmatches(re.versionlessDepRe, text)) {
    // The name test is needed because two words joined by a colon are common in scripts; without
    // it, other calls that take such a text would yield dependencies.
    if (!m[2].empty() || !IsConfigurationName(m[1])) continue;
    const size_t count = found.size();
    AddCandidate(&found, static_cast<size_t>(m[3].data() - text.data()), false, std::string(m[3]),
                 std::string(m[4]), "", "", true,
                 "GradleParser identified Dependency-> gid:%s aid:%s v:%s, c:%s");
    TagConfiguration(&found, count, std::string(m[1]));
  }
  // Names of values that hold coordinates (compile libraries.junit, implementation(guavaDep)).
  if (evaluator != nullptr) {
    static const RE2* refs = new RE2(
        R"re(\b([A-Za-z]\w*)[ \t]*(?:\([ \t]*|[ \t]+)((?:[A-Za-z_][\w.]*(?:[ \t]*\([^()\n]*\))?)(?:[ \t]*,(?:\s|//[^\n]*)*[A-Za-z_][\w.]*(?:[ \t]*\([^()\n]*\))?)*)[ \t]*(?:\)|\r?\n|$|\{|//))re",
        RE2::Latin1);
    // The items of the list, names and calls (project(':a'), which are no names of values); a
    // list may go on over lines after a comma.
    static const RE2* item = new RE2(R"re(([A-Za-z_][\w.]*)([ \t]*\([^()\n]*\))?)re", RE2::Latin1);
    // Collected once before the loop, as it scans the whole script. These names are accepted
    // besides those that IsConfigurationName knows by their ending.
    const std::set<std::string, std::less<>> others = OtherConfigurations(text);
    for (const Submatches& m : FindAllSubmatches(*refs, text)) {
      if (!IsConfigurationName(m[1]) && others.count(m[1]) == 0) continue;
      for (const Submatches& r : FindAllSubmatches(*item, m[2])) {
        if (!r[2].empty()) continue;
        const std::string_view ref = r[1];
        const std::string_view head = ref.substr(0, ref.find('.'));
        // The first segment decides. Project and file notations are no external coordinates, and
        // catalog names are handled by AddCatalogReferences, so looking them up here as well could
        // record the same library twice.
        if (head == "project" || head == "projects" || head == "platform" || head == "files" ||
            head == "fileTree" || (catalogs != nullptr && catalogs->count(head) != 0)) {
          continue;
        }
        std::optional<std::string> value = evaluator->Lookup(ref);
        // A value needs at least two colons, that is group, artifact and version. This leaves out
        // values that are no coordinates, as well as two-part ones, since a name after a
        // configuration word can stand for anything.
        if (!value || std::count(value->begin(), value->end(), ':') < 2) continue;
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
          size_t colon = value->find(':', start);
          // At the last part colon is npos, and the large count that results is cut by substr to
          // the end of the value. "g:a:1.0" therefore gives the three parts "g", "a" and "1.0".
          parts.push_back(value->substr(start, colon - start));
          if (colon == std::string::npos) break;
          start = colon + 1;
        }
        if (parts.size() > 4) continue;
        // Pads a three-part value with an empty classifier, so that the four indexes below exist.
        parts.resize(4);
        const size_t count = found.size();
        AddCandidate(&found, static_cast<size_t>(r[0].data() - text.data()), false, parts[0],
                     parts[1], parts[2], parts[3], false,
                     "GradleParser identified Dependency-> gid:%s aid:%s v:%s, c:%s");
        TagConfiguration(&found, count, std::string(m[1]));
      }
    }
  }
  // Kotlin's kotlin("stdlib") and kotlin("reflect", "1.9.0"): org.jetbrains.kotlin:kotlin-<name>;
  // without a version the Kotlin plugin's own is taken later.
  {
    static const RE2* kotlin = new RE2(
        R"re(\b([A-Za-z]\w*)"?\s*\(\s*kotlin\s*\(\s*"([A-Za-z0-9_.\-]+)"(?:\s*,\s*(?:"([^"\n]*)"|([A-Za-z_][\w.]*)))?\s*\))re",
        RE2::Latin1);
    for (const Submatches& m : FindAllSubmatches(*kotlin, text)) {
      if (!IsConfigurationName(m[1])) continue;
      std::string version;
      // A null data pointer means that the group took no part in the match, whereas an empty
      // quoted version has a valid pointer. Only in the first case is a bare name in group 4
      // considered.
      if (m[3].data() != nullptr) {
        version = Evaluated(m[3], true, evaluator);
      } else if (!m[4].empty()) {
        std::optional<std::string> value =
            evaluator != nullptr ? evaluator->Lookup(m[4]) : std::nullopt;
        // A name that cannot be resolved is kept as a placeholder, so version = kotlinVersion is
        // recorded as "$kotlinVersion". IsPlausibleVersion accepts the leading '$', and the
        // dependency does not look as if it had been declared without a version.
        version = value ? *value : "$" + std::string(m[4]);
      }
      const size_t count = found.size();
      AddCandidate(&found, static_cast<size_t>(m[2].data() - text.data()), false, kKotlinGroup,
                   "kotlin-" + std::string(m[2]), std::move(version), "", true,
                   "GradleParser identified Dependency-> gid:%s aid:%s v:%s, c:%s");
      TagConfiguration(&found, count, std::string(m[1]));
    }
  }
  // Catalog references stand in the script among the string notations.
  if (catalogs != nullptr) AddCatalogReferences(text, *catalogs, &found);
  // The passes above appended notation by notation. The sort has to be stable because all
  // libraries of a bundle share one offset and should keep the order of the bundle.
  std::stable_sort(
      found.begin(), found.end(),
      [](const FoundDependency& a, const FoundDependency& b) { return a.offset < b.offset; });
  // Map notations go into a list of their own, appended after the sort. Their offset is a constant
  // 0, so sorting them with the others would move them to the front.
  std::vector<FoundDependency> mapped;
  for (const Submatches& m : FindAllSubmatches(re.depsParamRe, text)) {
    const bool dq = m[1] == "\"";
    const size_t count = mapped.size();
    AddCandidate(&mapped, 0, false, Evaluated(m[2], dq, evaluator), Evaluated(m[3], dq, evaluator),
                 Evaluated(m[4], dq, evaluator), Evaluated(m[5], dq, evaluator), false,
                 "GradleParser identified Dependency-> gid:%s aid:%s v:%s, c:%s ");
    TagConfiguration(&mapped, count,
                     ConfigurationAt(text, static_cast<size_t>(m[0].data() - text.data())));
  }
  found.insert(found.end(), mapped.begin(), mapped.end());
  JavaDependencyList deps;
  for (FoundDependency& f : found) {
    if (!f.platform) {
      // A platform constrains versions and is not itself on the class path, so it stays out of the
      // dependencies. Its Type becomes "pom", replacing what AddCandidate set.
      deps.push_back(std::move(f.dependency));
    } else if (platforms != nullptr) {
      f.dependency->Coordinates->Type = "pom";
      platforms->push_back(std::move(f.dependency));
    }
  }
  if (MatchesAnywhere(re.pluginDependenciesRe, text)) {
    for (const char* key : {"gradle-core-api", "gradle-test-kit"}) {
      const std::shared_ptr<const JavaDependency>& dep = BuiltInDependencies().at(key);
      logging::Debugf("GradleParser identified Dependency-> gid:%s aid:%s v:%s, c:%s ",
                      dep->Coordinates->GroupId, dep->Coordinates->ArtifactId,
                      dep->Coordinates->Version, dep->Classifier);
      // Every script gets its own record: what one module's walk records stays there.
      deps.push_back(CloneDependency(dep));
    }
  }
  return deps;
}

std::vector<JavaRepository> IdentifyRepositories(std::string_view text) {
  const GradleRegexes& re = GetGradleRegexes();
  std::vector<JavaRepository> repos;
  // The counter gives each custom repository a distinct id and starts again at 0 for the secondary
  // ones, whose ids have another prefix. The list comes out as custom, secondary and built-in, not
  // in script order.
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
    // Only the built-in repositories are reduced to one entry each; custom ones are kept as often
    // as they are written.
    if (!seen.emplace(m[1]).second) {
      logging::Debugf("Skipping repeated build in repository \"%s\"", m[1]);
      continue;
    }
    repos.push_back(BuiltInRepositories().at(std::string(m[1])));
  }
  return repos;
}

// The passes depend on their order: includes fill the map with default locations, renames then
// move entries to new keys, and explicit project directories replace locations last. Returns the
// locations by module path, along with the list of paths.
std::pair<std::map<std::string, std::string>, std::vector<std::string>>
IdentifyModulesInSettingsFile(std::string_view text) {
  const GradleRegexes& re = GetGradleRegexes();
  std::map<std::string, std::string> modules;
  static const RE2* quoted = new RE2(R"re(['"]([^'"\n]*)['"])re", RE2::Latin1);
  for (const Submatches& m : FindAllSubmatches(re.defaultModuleDeclarationRe, text)) {
    for (const Submatches& q : FindAllSubmatches(*quoted, m[1])) {
      std::string path = WithLeadingColon(q[1]);
      logging::Debugf("GradleParser identified declaration for module -> path: %s", path);
      // The default location follows from the path, so ":libs:core" is expected in "libs/core".
      modules[path] = GetProjectFilePathFromGradlePath(path);
    }
  }
  std::map<std::string, std::string> renames;
  for (const Submatches& m : FindAllSubmatches(re.customModuleNameRe, text)) {
    std::string old_path = WithLeadingColon(m[1]);
    std::string new_path = WithLeadingColon(m[2]);
    logging::Debugf("GradleParser identified renaming for module -> old name: %s, new name: %s",
                    old_path, new_path);
    // Remembered for the pass below, where a project directory may still be set under the old
    // name.
    renames[old_path] = new_path;
    std::string location;
    auto it = modules.find(old_path);
    if (it != modules.end()) {
      location = std::move(it->second);
      modules.erase(it);
    }
    // Moves the location along with the name: after ":a" is renamed to ":b", ":b" still points to
    // "a". Renaming a module that was not included adds the new name with an empty location.
    modules[new_path] = std::move(location);
  }
  for (const Submatches& m : FindAllSubmatches(re.customModuleDeclarationRe, text)) {
    std::string path = WithLeadingColon(m[1]);
    auto renamed = renames.find(path);
    if (renamed != renames.end()) path = renamed->second;
    logging::Debugf("GradleParser identified declaration for module -> path: %s", path);
    std::string location(m[2]);
    for (char& c : location) {
      // Settings written on Windows may use backslashes. Together with the removal of trailing
      // slashes below, this gives one spelling for a directory, while a lone "/" is kept.
      if (c == '\\') c = '/';
    }
    while (location.size() > 1 && location.back() == '/') location.pop_back();
    modules[path] = std::move(location);
  }
  // The root module is present even when the settings include nothing, and its location is empty
  // whatever was found above.
  modules[":"] = "";
  std::vector<std::string> order;
  order.reserve(modules.size());
  // The paths come in the sorted order of the map, not in the order of the settings. ":" is first,
  // being a prefix of every other path. The copy is made before the map is moved into the result.
  for (const auto& [path, location] : modules) order.push_back(path);
  return {std::move(modules), std::move(order)};
}

// Repeated references are kept, so a path can occur more than once. When a list for configurations
// is given, it receives one entry per path, empty if none was found, and ParseBuildScript pairs
// the two by index.
std::vector<std::string> IdentifyProjectDeps(std::string_view text,
                                             std::vector<std::string>* configurations) {
  std::vector<std::string> paths;
  for (const Submatches& m : FindAllSubmatches(GetGradleRegexes().projectDependencyRe, text)) {
    std::string path = WithLeadingColon(m[1]);
    logging::Debugf("GradleParser identified a project dependency -> path: %s", path);
    paths.push_back(std::move(path));
    if (configurations != nullptr) {
      configurations->push_back(
          ConfigurationAt(text, static_cast<size_t>(m[0].data() - text.data())));
    }
  }
  return paths;
}

// Collects plugins in three passes, so the list is ordered by notation and not by place in the
// script. Versions are the raw text and may hold placeholders; they are empty for the apply form
// and wherever none is written.
std::vector<GradlePlugin> IdentifyPlugins(std::string_view text) {
  std::vector<GradlePlugin> plugins;
  for (const Submatches& m : FindAllSubmatches(GetGradleRegexes().pluginApplicationRe, text)) {
    GradlePlugin plugin;
    plugin.Id = std::string(m[1]);
    plugin.Version = std::string(m[3]);
    plugins.push_back(std::move(plugin));
  }
  for (const Submatches& m : FindAllSubmatches(GetGradleRegexes().pluginApplyRe, text)) {
    GradlePlugin plugin;
    plugin.Id = std::string(m[1]);
    plugins.push_back(std::move(plugin));
  }
  // Kotlin's plugins { kotlin("jvm") version "1.9.0" } names org.jetbrains.kotlin.jvm.
  static const RE2* kotlin = new RE2(
      R"re((?:^|[\s{;])kotlin\s*\(\s*"([A-Za-z0-9_.\-]+)"\s*\)(?:\s*version\s*\(?\s*"([^"\n]*)")?)re",
      RE2::Latin1);
  for (const Submatches& m : FindAllSubmatches(*kotlin, text)) {
    GradlePlugin plugin;
    plugin.Id = std::string(kKotlinPluginPrefix) + std::string(m[1]);
    plugin.Version = std::string(m[2]);
    plugins.push_back(std::move(plugin));
  }
  return plugins;
}

// Builds the type-safe accessor form of a module path: colons become dots, and '-' or '_' vanishes
// and raises the next letter. ":my-lib:data_access" gives "myLib.dataAccess".
std::string ProjectAccessorPath(std::string_view module_path) {
  if (!module_path.empty() && module_path.front() == ':') module_path.remove_prefix(1);
  std::string out;
  bool upper_next = false;
  for (char c : module_path) {
    if (c == ':') {
      out += '.';
      // A pending capital does not carry over a colon, so each segment starts as it is written.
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

// Uses the build-script naming and no location, so ":a:b" gives "module-a-b", the same name that
// ParseBuildScript gives to a project reference. The path must not be empty.
std::shared_ptr<JavaDependency> NewProjectDependencyRecord(const std::string& module_path) {
  return NewModuleRecord(module_path, false, "");
}

// The result is relative: ":libs:core" gives "libs/core", and ":" gives an empty path for the root
// directory.
std::string GetProjectFilePathFromGradlePath(std::string_view module_path) {
  if (!module_path.empty() && module_path.front() == ':') module_path.remove_prefix(1);
  std::string out(module_path);
  for (char& c : out) {
    if (c == ':') c = '/';
  }
  return out;
}

namespace {

// The version of the Kotlin plugin that applies to a module: named with a Kotlin plugin
// (org.jetbrains.kotlin.*) of the module or a parent, or the kotlin-gradle-plugin of a
// buildscript class path; empty when none is known.
std::string KotlinPluginVersion(const PartialGradleProject& module, const ScriptContext& context,
                                const ScriptEvaluator& evaluator) {
  // The module's own plugins are asked before those of the parents, and each list is read from its
  // end, so the last version named wins. Plugins without a version are passed over, which lets a
  // parent supply it.
  for (const std::vector<GradlePlugin>* plugins : {&module.Plugins, &context.ParentPlugins}) {
    for (auto it = plugins->rbegin(); it != plugins->rend(); ++it) {
      if (it->Id.rfind(kKotlinPluginPrefix, 0) == 0 && !it->Version.empty()) {
        return evaluator.Interpolate(it->Version);
      }
    }
  }
  // Reached only when no plugin names a version. The coordinates were evaluated when the class
  // path was read, so the version is returned without another interpolation.
  for (const JavaDependencyList* classpath : {&module.BuildClasspath, &context.ParentClasspath}) {
    for (auto it = classpath->rbegin(); it != classpath->rend(); ++it) {
      const JavaCoordinates& c = *(*it)->Coordinates;
      if (c.GroupId == kKotlinGroup && c.ArtifactId == "kotlin-gradle-plugin") return c.Version;
    }
  }
  return "";
}

}  // namespace

JavaDependencyList IdentifyBomImports(std::string_view text, const ScriptEvaluator& evaluator) {
  static const RE2* re =
      new RE2(R"re(\bmavenBom\s*\(?\s*(?:'([^'\n]*)'|"([^"\n]*)"))re", RE2::Latin1);
  JavaDependencyList boms;
  for (const Submatches& m : FindAllSubmatches(*re, text)) {
    // The single-quoted form is taken literally, and only the double-quoted one goes through the
    // evaluator.
    const std::string coordinates =
        m[1].data() != nullptr && !m[1].empty() ? std::string(m[1]) : evaluator.Interpolate(m[2]);
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      size_t colon = coordinates.find(':', start);
      parts.push_back(coordinates.substr(start, colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    // Stricter than AddCandidate: there must be exactly three parts, and a version with a '$' left
    // in it is refused, so an import with an unresolved version is skipped.
    if (parts.size() != 3 || !IsValidMavenId(parts[0]) || !IsValidMavenId(parts[1]) ||
        !IsPlausibleVersion(parts[2]) || parts[2].find('$') != std::string::npos) {
      logging::Debugf("GradleParser skipped BOM import \"%s\"", coordinates);
      continue;
    }
    logging::Debugf("GradleParser identified BOM import -> %s", coordinates);
    auto bom = NewDependency(maven::kDependencyTypeExternal, parts[0], parts[1], parts[2], "");
    bom->Coordinates->Type = "pom";
    boms.push_back(std::move(bom));
  }
  return boms;
}

BuildFileNamePatterns BuildFileNamesIn(std::string_view settings_text) {
  static const RE2* assignment =
      new RE2(R"re(\bbuildFileName\s*=\s*(?:'([^'\n]*)'|"([^"\n]*)"))re", RE2::Latin1);
  // ${project.name}, ${it.name}, ${name}, $name.
  static const RE2* name =
      new RE2(R"re((\$(?:\{\s*(?:[A-Za-z_]\w*\.)?name\s*\}|name\b)))re", RE2::Latin1);
  BuildFileNamePatterns patterns;
  for (const Submatches& m : FindAllSubmatches(*assignment, settings_text)) {
    // Only one of the two groups is filled, so an empty first group means the name was written in
    // double quotes, or is empty and skipped below.
    const bool double_quoted = m[1].empty();
    const std::string_view text = double_quoted ? m[2] : m[1];
    if (text.empty()) continue;
    BuildFileNamePattern pattern;
    re2::StringPiece found;
    if (double_quoted &&
        RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *name, &found)) {
      // The match is a view into the text, so its position follows from the pointers.
      // "${project.name}.gradle.kts" gives an empty prefix, the suffix ".gradle.kts" and WithName
      // set; "main.gradle" is stored as a prefix alone.
      const size_t at = static_cast<size_t>(found.data() - text.data());
      pattern.Prefix = std::string(text.substr(0, at));
      pattern.Suffix = std::string(text.substr(at + found.size()));
      pattern.WithName = true;
    } else {
      pattern.Prefix = std::string(text);
    }
    // Only the first project name is cut out, so another placeholder leaves a '$' behind and the
    // pattern cannot be used. A '/' would make it a path, while patterns are compared with bare
    // file names.
    if (pattern.Prefix.find('$') != std::string::npos ||
        pattern.Suffix.find('$') != std::string::npos ||
        pattern.Prefix.find('/') != std::string::npos ||
        pattern.Suffix.find('/') != std::string::npos) {
      continue;
    }
    if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) {
      patterns.push_back(std::move(pattern));
    }
  }
  return patterns;
}

namespace {

// The build script names of a project directory named `base`: those of the patterns first.
std::vector<std::string> BuildScriptNames(const std::string& base,
                                          const BuildFileNamePatterns& patterns) {
  // The order is a priority, because ProjectBuildScriptIn returns the first name that exists. For
  // the directory "app" the names after the patterns are build.gradle, build.gradle.kts,
  // app.gradle and app.gradle.kts.
  std::vector<std::string> names;
  for (const BuildFileNamePattern& pattern : patterns) {
    names.push_back(pattern.WithName ? pattern.Prefix + base + pattern.Suffix : pattern.Prefix);
  }
  for (const std::string& name : {std::string("build.gradle"), std::string("build.gradle.kts"),
                                  base + ".gradle", base + ".gradle.kts"}) {
    names.push_back(name);
  }
  return names;
}

}  // namespace

// Judges by name alone and does not touch the disk. The name of the parent directory matters:
// "app/app.gradle" qualifies, while "app/other.gradle" needs a pattern that allows it.
bool IsProjectBuildScriptName(std::string_view path, const BuildFileNamePatterns& patterns) {
  const std::string base = PathBase(std::string(path));
  const std::string dir = PathBase(PathDir(std::string(path)));
  const std::vector<std::string> names = BuildScriptNames(dir, patterns);
  return std::find(names.begin(), names.end(), base) != names.end();
}

std::string ProjectBuildScriptIn(const std::string& dir, const BuildFileNamePatterns& patterns) {
  for (const std::string& name : BuildScriptNames(PathBase(dir), patterns)) {
    const std::string path = CleanPath(dir + "/" + name);
    struct stat st {};
    // Only regular files count, so a directory that happens to be called build.gradle is passed
    // over. stat follows symbolic links, so a link to a script is accepted.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return "";
}

// Upper and lower case are treated alike, and only the end of the path is compared, so a name like
// "my-settings.gradle" passes too.
bool IsSettingsScriptName(std::string_view path) {
  return EndsWithLowered(path, "settings.gradle") || EndsWithLowered(path, "settings.gradle.kts");
}

namespace {

// The text of the script with the local scripts it applies (apply from: 'other.gradle') after
// it: what they define and declare is the applying project's own.
std::string WithAppliedScripts(const std::string& script, std::string text,
                               const std::string& root_dir, std::set<std::string>* seen,
                               int depth) {
  static const RE2* re = new RE2(
      R"re(\bapply\s*\(?\s*from\s*[:=]\s*(?:(?:file|rootProject\.file)\s*\(\s*)?['"]([^'"\n]+)['"])re",
      RE2::Latin1);
  // The script itself is at depth 0, so scripts are followed through five levels; one at depth 5
  // is still added but not searched for further ones.
  if (depth > 4) return text;
  const std::string dir = PathDir(script);
  std::string applied;
  for (const Submatches& m : FindAllSubmatches(*re, text)) {
    std::string target(m[1]);
    // Scripts applied from a URL are not fetched.
    if (target.find("://") != std::string::npos) continue;
    for (const char* prefix :
         {"$rootDir/", "${rootDir}/", "$rootProject.projectDir/", "${rootProject.projectDir}/"}) {
      // Without a root directory the placeholder stays in place, and the test for '$' below then
      // skips the script. With root "/src", "$rootDir/gradle/a.gradle" becomes
      // "/src/gradle/a.gradle".
      if (target.rfind(prefix, 0) == 0 && !root_dir.empty()) {
        target = root_dir + "/" + target.substr(std::string_view(prefix).size());
      }
    }
    for (const char* prefix : {"$projectDir/", "${projectDir}/"}) {
      if (target.rfind(prefix, 0) == 0)
        target = dir + "/" + target.substr(std::string_view(prefix).size());
    }
    if (target.find('$') != std::string::npos) continue;
    // Relative targets are resolved against the directory of the script that applies them. front()
    // is valid because the pattern requires at least one character between the quotes.
    if (target.front() != '/') target = dir + "/" + target;
    target = CleanPath(target);
    // The set holds cleaned paths, so two spellings of one file count as the same. It stops
    // scripts that apply each other from recursing, and keeps a script applied twice from having
    // its dependencies counted twice. The path is added before reading, so an unreadable file is
    // tried once.
    if (!seen->insert(target).second) continue;
    Result<std::string> content = ReadFileText(target);
    if (!content.ok()) {
      logging::Debugf("GradleParser couldn't read applied script \"%s\"", target);
      continue;
    }
    logging::Debugf("GradleParser reads applied script \"%s\"", target);
    applied += "\n" + WithAppliedScripts(target, WithoutBuildPluginBlocks(*content), root_dir, seen,
                                         depth + 1);
  }
  // Applied texts are gathered separately and joined at the end, because the matches of the loop
  // are views into the text and growing it there could leave them dangling.
  return text + applied;
}

// The ids of the plugins the text applies: id("x") / id 'x', Kotlin's `x` in plugins { }, and
// apply plugin: 'x'.
std::vector<std::string> AppliedPluginIds(std::string_view text) {
  std::vector<std::string> ids;
  for (const GradlePlugin& plugin : IdentifyPlugins(text)) ids.push_back(plugin.Id);
  static const RE2* backticked = new RE2(R"re(`([A-Za-z0-9_.\-]+)`)re", RE2::Latin1);
  // Backticks are searched only inside plugins blocks, since Kotlin also uses them to quote
  // ordinary identifiers.
  for (const ScriptBlock& block : FindBlocks(text, "plugins")) {
    for (const Submatches& m :
         FindAllSubmatches(*backticked, text.substr(block.body, block.end - block.body))) {
      ids.emplace_back(m[1]);
    }
  }
  return ids;
}

// The text with the precompiled script plugins it applies after it (those they apply in turn
// too): Gradle runs them in the applying project.
std::string WithPluginScripts(std::string text, const std::vector<std::string>& dirs,
                              std::set<std::string>* seen, int depth) {
  if (dirs.empty() || depth > 4) return text;
  std::string applied;
  for (const std::string& id : AppliedPluginIds(text)) {
    // The first directory that holds a script for the plugin wins, and in it the .gradle.kts file
    // goes before the .gradle one.
    for (const std::string& dir : dirs) {
      std::string found;
      for (const char* extension : {".gradle.kts", ".gradle"}) {
        const std::string candidate = CleanPath(dir + "/" + id + extension);
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
          found = candidate;
          break;
        }
      }
      if (found.empty()) continue;
      // A script that was already read is not added again, which also ends cycles between plugins.
      // The search for this plugin stops either way, so a later directory is not used in its
      // place.
      if (seen->insert(found).second) {
        Result<std::string> content = ReadFileText(found);
        if (content.ok()) {
          logging::Debugf("GradleParser reads the script of plugin \"%s\": \"%s\"", id, found);
          applied +=
              "\n" + WithPluginScripts(WithoutBuildPluginBlocks(*content), dirs, seen, depth + 1);
        }
      }
      break;
    }
  }
  return text + applied;
}

}  // namespace

// Dependencies, repositories and plugins in these blocks serve the build itself and would
// otherwise be taken for the project's own. ParseBuildScript reads the buildscript bodies
// separately from the unblanked content.
std::string WithoutBuildPluginBlocks(std::string_view text) {
  return BlankBlocks(text, {"buildscript", "pluginManagement"});
}

Result<std::shared_ptr<PartialGradleProject>> ParseBuildScript(const std::string& path,
                                                               const ScriptContext& context) {
  Result<std::string> content = ReadFileText(path);
  if (!content.ok()) {
    // A project without a build script of its own is what its parents make of it.
    struct stat st {};
    // The empty script is used only if the file does not exist and the parents supply text. A file
    // that exists but cannot be read remains an error, so that its declarations are not silently
    // lost.
    if (context.InjectedText.empty() || ::stat(path.c_str(), &st) == 0) {
      return Error::Wrap(content.error(),
                         Sprintf("Couldn't read content of project file \"%s\"", path));
    }
    content = std::string();
  }
  // The script itself is not logged: build scripts hold credentials (repository passwords,
  // tokens) as often as anything else.
  logging::Debugf("Project file \"%s\": %d lines", path,
                  std::count(content->begin(), content->end(), '\n') +
                      (!content->empty() && content->back() != '\n' ? 1 : 0));
  // Starts with the script itself, so that neither an applied script nor a plugin script can pull
  // it in again. Both steps below share the set, so a file reached both ways is read once.
  std::set<std::string> seen{CleanPath(path)};
  auto project = std::make_shared<PartialGradleProject>();
  project->GradleFile = path;
  std::string text = WithoutBuildPluginBlocks(*content);
  if (!IsSettingsScriptName(path)) {
    // What the parents configure for this project comes first, as Gradle runs it first; what
    // this script configures for other projects is theirs.
    if (!context.InjectedText.empty() && IsProjectBuildScriptName(path, context.BuildFileNames)) {
      text = context.InjectedText + "\n" + text;
    }
    text = WithAppliedScripts(path, std::move(text), context.RootDir, &seen, 0);
    text = WithPluginScripts(std::move(text), context.PluginScriptDirs, &seen, 0);
    // Taken from the full text, with injected, applied and plugin scripts joined on, and before
    // the next line removes the blocks meant for other projects. After that step they could no
    // longer be found.
    project->CrossProjectBlocks = FindCrossProjectBlocks(text);
    text = WithoutOtherProjectsBlocks(text, project->CrossProjectBlocks);
  }
  project->Plugins = IdentifyPlugins(text);
  if (IsSettingsScriptName(path)) {
    logging::Debug("Identified project file as settings Gradle file");
    project->BuildFileNames = BuildFileNamesIn(text);
    auto [locations, order] = IdentifyModulesInSettingsFile(text);
    for (const std::string& module_path : order) {
      project->Modules[module_path] = NewModuleRecord(module_path, true, locations[module_path]);
      project->moduleOrder.push_back(module_path);
    }
  } else {
    std::vector<std::string> configurations;
    const std::vector<std::string> module_paths = IdentifyProjectDeps(text, &configurations);
    for (size_t i = 0; i < module_paths.size(); ++i) {
      const std::string& module_path = module_paths[i];
      // The first reference to a module decides its configuration; later ones are ignored, which
      // also keeps moduleOrder free of repeats.
      if (project->Modules.count(module_path) != 0) continue;
      project->Modules[module_path] = NewModuleRecord(module_path, false, "");
      project->Modules[module_path]->Configuration = configurations[i];
      project->moduleOrder.push_back(module_path);
    }
    static const RE2* accessor =
        new RE2(R"re(\bprojects\.([A-Za-z_]\w*(?:\.[A-Za-z_]\w*)*))re", RE2::Latin1);
    for (const Submatches& m : FindAllSubmatches(*accessor, text)) {
      // A dot before the word makes it a property of something else, as in "x.projects.y".
      if (m[0].data() > text.data() && m[0].data()[-1] == '.') continue;
      std::string path(m[1]);
      if (std::find(project->ProjectAccessors.begin(), project->ProjectAccessors.end(), path) ==
          project->ProjectAccessors.end()) {
        project->ProjectAccessors.push_back(std::move(path));
      }
    }
    ScriptDefinitions definitions = CollectScriptDefinitions(text);
    // Extra properties set inside buildscript { } (ext { }, ext.x = ..., Kotlin's extra) are
    // the project's: the block runs first, so what the rest of the script sets wins.
    const std::vector<ScriptBlock> buildscript_blocks = FindBlocks(*content, "buildscript");
    // These bodies come from the unblanked content, because the text no longer has them. emplace
    // does not replace an existing name, which is what gives the rest of the script precedence.
    for (const ScriptBlock& block : buildscript_blocks) {
      ScriptDefinitions early = CollectScriptDefinitions(
          std::string_view(*content).substr(block.body, block.end - block.body));
      for (auto& [name, value] : early.Extra) definitions.Extra.emplace(name, std::move(value));
    }
    for (const auto& [name, value] : context.InheritedLocals) {
      // An inherited value fills in only where the script has no local of that name. It is marked
      // as not interpolated, so a '$' in it is taken literally and not evaluated a second time.
      definitions.Locals.emplace(name, ScriptValue{value, false});
    }
    // Built once the definitions are complete. It is given their address along with those of the
    // context's properties and catalogs, so all of them have to stay alive while it is used.
    const ScriptEvaluator evaluator(&definitions, &context.Properties, &context.Catalogs);
    project->Dependencies = IdentifyThirdPartyDependencies(
        text, &evaluator, &context.Catalogs, &project->Platforms, &project->EnforcedPlatforms);
    project->Repositories = IdentifyRepositories(text);
    for (const auto& [name, value] : definitions.Extra) {
      project->ExtraProperties[name] =
          value.interpolated ? evaluator.Interpolate(value.text) : value.text;
    }
    for (const auto& [name, value] : definitions.Locals) {
      project->LocalValues[name] =
          value.interpolated ? evaluator.Interpolate(value.text) : value.text;
    }
    project->BomImports = IdentifyBomImports(text, evaluator);
    // micronaut { version "3.7.4" }, version("4.2.0"), version = "...", version.set("...").
    static const RE2* micronaut_version =
        new RE2(R"re((?m)^[ \t]*version\s*(?:\.set\s*\(|=|\()?\s*(?:'([^'\n]*)'|"([^"\n]*)"))re",
                RE2::Latin1);
    for (const ScriptBlock& block : FindBlocks(text, "micronaut")) {
      for (const Submatches& m :
           FindAllSubmatches(*micronaut_version,
                             std::string_view(text).substr(block.body, block.end - block.body))) {
        // Later matches overwrite earlier ones, so the last version written in a micronaut block
        // wins.
        project->MicronautVersion = !m[1].empty() ? std::string(m[1]) : evaluator.Interpolate(m[2]);
      }
    }
    // Uses the same evaluator, so class path versions can refer to extra properties. No catalogs
    // or platform lists are passed, so catalog references are not followed and platforms are left
    // out.
    for (const ScriptBlock& block : buildscript_blocks) {
      JavaDependencyList classpath = IdentifyThirdPartyDependencies(
          std::string_view(*content).substr(block.body, block.end - block.body), &evaluator);
      project->BuildClasspath.insert(project->BuildClasspath.end(), classpath.begin(),
                                     classpath.end());
    }
    for (JavaDependencyList* list : {&project->Dependencies, &project->Platforms}) {
      for (std::shared_ptr<JavaDependency>& dependency : *list) {
        const JavaCoordinates& c = *dependency->Coordinates;
        if (c.Version != kRefreshVersionsMark || context.RefreshVersions.empty()) continue;
        // The key joins group and artifact with two dots: "com.acme:tool" is looked up as
        // "version.com.acme..tool". Without an entry the dependency keeps the mark as its version.
        auto it = context.RefreshVersions.find("version." + c.GroupId + ".." + c.ArtifactId);
        if (it == context.RefreshVersions.end()) continue;
        // The version is set on a clone that replaces the list entry, so anyone else who holds the
        // old record does not see it change.
        std::shared_ptr<JavaDependency> settled = maven::CloneDependency(dependency);
        settled->Coordinates->Version = it->second;
        dependency = std::move(settled);
      }
    }
    // The Kotlin plugin gives its own version to the Kotlin libraries declared without one.
    const std::string kotlin = KotlinPluginVersion(*project, context, evaluator);
    for (const std::shared_ptr<JavaDependency>& dependency : project->Dependencies) {
      JavaCoordinates& c = *dependency->Coordinates;
      // A version written in the script is left alone. kotlin("stdlib"), recorded above as
      // org.jetbrains.kotlin:kotlin-stdlib without a version, takes "1.9.0" if that is the
      // plugin's. With no known plugin version it stays empty.
      if (!kotlin.empty() && c.Version.empty() && c.GroupId == kKotlinGroup &&
          c.ArtifactId.rfind("kotlin-", 0) == 0 &&
          dependency->Type == maven::kDependencyTypeExternal) {
        c.Version = kotlin;
      }
    }
  }
  // Done for settings and build scripts alike. Only the apply form is listed here, in script order
  // and with repeats, while Plugins holds the other notations too.
  for (const Submatches& m : FindAllSubmatches(GetGradleRegexes().pluginApplyRe, text)) {
    project->AppliedPlugins.emplace_back(m[1]);
  }
  return project;
}

}  // namespace tw::gradle
