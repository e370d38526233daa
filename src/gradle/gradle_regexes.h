// The regular expressions with which Gradle scripts are scanned. They are compiled once, when the
// program starts; a pattern that does not compile ends the program there.
#pragma once

#include <re2/re2.h>

#include <string_view>
#include <vector>

namespace tw::gradle {

struct GradleRegexes {
  GradleRegexes();
  GradleRegexes(const GradleRegexes&) = delete;
  GradleRegexes& operator=(const GradleRegexes&) = delete;

  RE2 depsRe;
  RE2 isProjectRe;
  RE2 depsParamRe;
  RE2 customMavenRepoUrlRe;
  RE2 customMavenRepoSecUrlsRe;
  RE2 builtInMavenReposRe;
  RE2 defaultModuleDeclarationRe;
  RE2 customModuleDeclarationRe;
  RE2 customModuleNameRe;
  RE2 projectDependencyRe;
  RE2 pluginDependenciesRe;
  RE2 pluginApplicationRe;
  RE2 pluginApplyRe;
  // A two-part coordinate right after a word (the configuration) and an optional platform(.
  RE2 versionlessDepRe;
  RE2 wellKnownGradleFilesRe;
  RE2 isSettingsGradleGradleFilesRe;
};

// The process-wide table.
const GradleRegexes& GetGradleRegexes();

// One match: element 0 is the whole match, element i the text of group i (empty when the group
// took no part in the match).
using Submatches = std::vector<std::string_view>;

// Every non-overlapping match of `re` in `text`, from left to right (leftmost-first, unanchored;
// an empty match right after the previous match is not reported).
std::vector<Submatches> FindAllSubmatches(const RE2& re, std::string_view text);

// Whether `re` matches anywhere in `text`.
bool MatchesAnywhere(const RE2& re, std::string_view text);

}  // namespace tw::gradle
