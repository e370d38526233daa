// The texts a Gradle script can put into a dependency declaration: its own local variables
// (def x = '1.0', val x = "1.0"), extra properties (ext.x = '1.0', ext { x = '1.0' },
// extra["x"] = "1.0", val x by extra("1.0")), the values of gradle.properties and the extra
// properties of its parent projects, and "$x" / "${x}" references to them in double-quoted
// Groovy strings and in Kotlin strings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "gradle/version_catalog.h"

namespace tw::gradle {

// A value as written: `interpolated` when it came from a double-quoted string, whose "$"
// references are still to be evaluated.
struct ScriptValue {
  std::string text;
  bool interpolated = false;
};

using ScriptValues = std::map<std::string, ScriptValue, std::less<>>;

// What one script defines. A Groovy map of texts (ext.versions = [spring: '5.0']) gives one
// entry per key ("versions.spring").
struct ScriptDefinitions {
  // Seen by the script itself only: local variables and the project's own version and group.
  ScriptValues Locals;
  ScriptValues Extra;  // seen by the script and the scripts of its subprojects
};

ScriptDefinitions CollectScriptDefinitions(std::string_view text);

// Evaluates references for one script: its own locals and extra properties first, then
// `outer` (gradle.properties values and the parent projects' extra properties, already in
// Gradle's order of precedence), then the version entries of the catalogs ("libs.versions.x").
class ScriptEvaluator {
 public:
  ScriptEvaluator(const ScriptDefinitions* own, const std::map<std::string, std::string>* outer,
                  const VersionCatalogs* catalogs)
      : own_(own), outer_(outer), catalogs_(catalogs) {}

  // The text with every "$name" and "${expression}" it can evaluate replaced; those it cannot
  // are left as written.
  std::string Interpolate(std::string_view text) const;

  // The value of a property name or a simple expression (rootProject.ext.x, extra["x"],
  // property("x"), libs.versions.x.get()), evaluated in turn.
  std::optional<std::string> Lookup(std::string_view expression) const;

 private:
  std::string Interpolate(std::string_view text, int depth) const;
  std::optional<std::string> Lookup(std::string_view expression, int depth) const;
  std::optional<std::string> LookupName(const std::string& name, int depth) const;

  const ScriptDefinitions* own_;
  const std::map<std::string, std::string>* outer_;
  const VersionCatalogs* catalogs_;
};

}  // namespace tw::gradle
