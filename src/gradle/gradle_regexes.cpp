#include "gradle/gradle_regexes.h"

#include <cstdio>
#include <cstdlib>

namespace tw::gradle {
namespace {

// Scripts are matched byte by byte: every pattern is ASCII and finds the same matches in UTF-8
// text as a character-wise match would, while a script with stray non-UTF-8 bytes (a Latin-1
// comment, say) is still matched across them instead of breaking every "." run at such a byte.
RE2::Options PatternOptions() {
  RE2::Options options;  // leftmost-first, "." stops at a line feed
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  return options;
}

// File names are matched as UTF-8 text.
RE2::Options NamePatternOptions() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

void CheckCompiled(const RE2& re, const char* name) {
  if (re.ok()) return;
  std::fprintf(stderr, "fatal: regular expression %s does not compile: %s\n", name,
               re.error().c_str());
  std::abort();
}

// Byte length of the UTF-8 character starting at text[pos] (1 for a stray byte).
size_t CharWidth(std::string_view text, size_t pos) {
  unsigned char c = text[pos];
  size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return pos + n <= text.size() ? n : 1;
}

}  // namespace

#define TW_GRADLE_RE(name, pattern) name(pattern, PatternOptions())

GradleRegexes::GradleRegexes()
    : TW_GRADLE_RE(
          depsRe,
          R"re((.*)(?:\(| )('|")(:?[^\s]*?):([^\s]*?)(?::([^\s]*)?)?(?::([^\s]*))(?:'|"))re"),
      TW_GRADLE_RE(isProjectRe, R"re(project\()re"),
      TW_GRADLE_RE(
          depsParamRe,
          R"re(\bgroup\s*[:=]\s*?('|")(.*?)(?:'|").*?\bname\s*[:=]\s*?(?:'|")(.*?)(?:'|").*?\bversion\s*[:=]\s*?(?:'|")(.*?)(?:'|")(?:.*?\bclassifier\s*[:=]\s?(?:'|")(.*?)('|")(.*?))?)re"),
      TW_GRADLE_RE(
          customMavenRepoUrlRe,
          R"re(\bmaven\s*(?:\{(?:.|\s)*?\b(?:url|setUrl)\s*(?:=\s*|\(\s*)?|\(\s*(?:url\s*=\s*)?)(?:uri\s*\(\s*)?['"]([^'"\s]*)['"])re"),
      TW_GRADLE_RE(customMavenRepoSecUrlsRe,
                   R"re((?:.|\s)*?(?:artifactUrls)\s*(?:'|")(.*)(?:'|"))re"),
      TW_GRADLE_RE(builtInMavenReposRe, R"re((mavenCentral|jcenter|google)(?:\s*\{|\(\)))re"),
      TW_GRADLE_RE(defaultModuleDeclarationRe,
                   R"re(\binclude\s*\(?((?:\s*['"][^'"\n]*['"]\s*,?)+))re"),
      TW_GRADLE_RE(
          customModuleDeclarationRe,
          R"re(project\(:?(?:'|")(.*?)(?:'|")\)\.projectDir(?:\s*=\s*(?:new\s+)?|.*?)(?:(?:File|file)\(\s*(?:(?:rootDir|settingsDir)\s*,\s*)?(?:'|")|(?:'|")\$\{?(?:rootDir|settingsDir)\}?/)(.*?)(?:'|"))re"),
      TW_GRADLE_RE(customModuleNameRe,
                   R"re(project\(:?(?:'|")(.*?)(?:'|")\)\.name.*?(?:'|")(.*?)(?:'|"))re"),
      TW_GRADLE_RE(projectDependencyRe,
                   R"re(project\s*\(\s*(?:path\s*[:=]\s*)?(?:'|")([^'"\s]*?:[^'"\s]*)(?:'|"))re"),
      TW_GRADLE_RE(pluginDependenciesRe, R"re(gradleApi\(\)|gradleTestKit\(\))re"),
      TW_GRADLE_RE(pluginApplicationRe,
                   R"re(\bid\s*\(?\s*['"](.*?)['"]\s*\)?(\s*version\s*\(?\s*['"](.*?)['"])?)re"),
      TW_GRADLE_RE(pluginApplyRe, R"re(\bapply\s*\(?\s*plugin\s*[:=]\s*['"]([^'"]+)['"])re"),
      TW_GRADLE_RE(
          versionlessDepRe,
          R"re(\b([A-Za-z]\w*)"?[ \t]*(?:\([ \t]*|[ \t]+)(?:(platform|enforcedPlatform)\s*\(\s*)?['"]([A-Za-z0-9_.\-]+):([A-Za-z0-9_.\-]+)['"])re"),
      wellKnownGradleFilesRe(R"re(^(?i)(settings|build)\.gradle(\.kts)?$)re", NamePatternOptions()),
      isSettingsGradleGradleFilesRe(R"re(^(?i)settings\.gradle(\.kts)?$)re", NamePatternOptions()) {
  CheckCompiled(depsRe, "depsRe");
  CheckCompiled(isProjectRe, "isProjectRe");
  CheckCompiled(depsParamRe, "depsParamRe");
  CheckCompiled(customMavenRepoUrlRe, "customMavenRepoUrlRe");
  CheckCompiled(customMavenRepoSecUrlsRe, "customMavenRepoSecUrlsRe");
  CheckCompiled(builtInMavenReposRe, "builtInMavenReposRe");
  CheckCompiled(defaultModuleDeclarationRe, "defaultModuleDeclarationRe");
  CheckCompiled(customModuleDeclarationRe, "customModuleDeclarationRe");
  CheckCompiled(customModuleNameRe, "customModuleNameRe");
  CheckCompiled(projectDependencyRe, "projectDependencyRe");
  CheckCompiled(pluginDependenciesRe, "pluginDependenciesRe");
  CheckCompiled(pluginApplicationRe, "pluginApplicationRe");
  CheckCompiled(pluginApplyRe, "pluginApplyRe");
  CheckCompiled(versionlessDepRe, "versionlessDepRe");
  CheckCompiled(wellKnownGradleFilesRe, "wellKnownGradleFilesRe");
  CheckCompiled(isSettingsGradleGradleFilesRe, "isSettingsGradleGradleFilesRe");
}

#undef TW_GRADLE_RE

const GradleRegexes& GetGradleRegexes() {
  static const GradleRegexes table;
  return table;
}

namespace {
// Builds the table while the program starts, so that a broken pattern stops it at once.
[[maybe_unused]] const GradleRegexes& kBuiltAtStartUp = GetGradleRegexes();
}  // namespace

std::vector<Submatches> FindAllSubmatches(const RE2& re, std::string_view text) {
  std::vector<Submatches> out;
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> groups(static_cast<size_t>(n));
  const re2::StringPiece whole(text.data(), text.size());
  size_t pos = 0;
  size_t prev_end = std::string_view::npos;
  while (pos <= text.size()) {
    if (!re.Match(whole, pos, text.size(), RE2::UNANCHORED, groups.data(), n)) break;
    const size_t start = static_cast<size_t>(groups[0].data() - text.data());
    const size_t end = start + groups[0].size();
    bool keep = true;
    if (end == start) {
      keep = start != prev_end;
      pos = end < text.size() ? end + CharWidth(text, end) : end + 1;
    } else {
      pos = end;
    }
    if (!keep) continue;
    prev_end = end;
    Submatches m;
    m.reserve(groups.size());
    for (const re2::StringPiece& g : groups) {
      m.push_back(g.data() == nullptr ? std::string_view() : std::string_view(g.data(), g.size()));
    }
    out.push_back(std::move(m));
  }
  return out;
}

bool MatchesAnywhere(const RE2& re, std::string_view text) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
}

}  // namespace tw::gradle
