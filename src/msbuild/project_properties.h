// The property pass over an MSBuild project: the reserved properties of the project and of the
// file being read, the walk over a project file and its imports that fills the property map, and
// the upward search for files such as Directory.Build.props. Also the steps of that walk that
// the dependency pass repeats (conditions that count as false when they fail, import paths).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "msbuild/property_map.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::msbuild {

// The absolute paths of the files already read in one pass; a file in the set is not read again
// in that pass, which also cuts import cycles.
using ProcessedFiles = std::unordered_set<std::string>;

// Sets the reserved properties of a project ("msbuildprojectdirectory", "projectdir", ...),
// overwriting earlier values. The project file and the solution file may be empty; without a
// solution file "solutiondir" is removed. Fails, wrapped with "SetMSBuildProperties", when the
// project directory or the project file cannot be made absolute.
Status SetMSBuildProperties(const Environment& env, std::string_view project_file,
                            std::string_view project_dir, std::string_view solution_file,
                            PropertyMap& properties);

// The file-specific properties ("msbuildthisfile", "msbuildthisfiledirectory", ...) of one file,
// set while the object lives: on Restore() or destruction every remembered value is put back
// and every key that was absent is removed again.
class ThisFileProperties {
 public:
  ThisFileProperties(ThisFileProperties&& other) noexcept;
  ThisFileProperties& operator=(ThisFileProperties&&) = delete;
  ThisFileProperties(const ThisFileProperties&) = delete;
  ThisFileProperties& operator=(const ThisFileProperties&) = delete;
  ~ThisFileProperties();

  void Restore();

 private:
  friend Result<ThisFileProperties> SetMSBuildThisFileProperties(const Environment& env,
                                                                 std::string_view file,
                                                                 PropertyMap& properties);
  explicit ThisFileProperties(PropertyMap* properties) : properties_(properties) {}

  PropertyMap* properties_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Sets the six file-specific properties for the file. Fails, wrapped with
// "setMSBuildThisFileProperties", when the file cannot be made absolute; nothing is changed then.
Result<ThisFileProperties> SetMSBuildThisFileProperties(const Environment& env,
                                                        std::string_view file,
                                                        PropertyMap& properties);

// Reads one project file and, recursively, its imports into the property map; returns the Sdk
// attribute of the file's Project element (empty when absent). A file that is in `processed`
// already is not read again. Properties stored before a syntax error stay in the map.
Result<std::string> ParseProjectFileForProperties(const Environment& env,
                                                  std::string_view project_file,
                                                  ProcessedFiles& processed,
                                                  PropertyMap& properties);

// The first regular file (links followed) of that name in the directory or one of its
// ancestors, the empty path when there is none, or the error of a status query that failed for
// another reason than absence.
Result<std::string> GetPathOfFileAbove(std::string_view file_name, std::string_view directory);

// --- Steps shared with the dependency pass ---------------------------------------------------

// Whether a condition holds: an empty one holds; one that cannot be evaluated counts as false
// and is logged at debug level with `failure_format` (one %s for the error).
bool ConditionHolds(std::string_view condition, const PropertyMap& properties,
                    std::string_view failure_format);

// A path written in a project file (slashes of both kinds) as a path below `dir` when relative,
// cleaned.
std::string ResolveProjectPath(std::string_view path, std::string_view dir);

// The files an import names: the project text with its slashes converted, joined to the
// importing file's directory when relative, expanded as a file-name pattern. No match or a
// malformed pattern gives the single path itself.
std::vector<std::string> ImportPaths(std::string_view project_text, std::string_view importing_dir);

// The end of an Import element, for the operation named `op` (its name starts every message):
// checks the project text, the group condition and the import condition, then reads every file
// the import names with `read`, logging a failure as the warning "<op>: ignoring Import %s: %s".
void ProcessImport(std::string_view op, std::string_view project_text,
                   std::string_view group_condition, std::string_view import_condition,
                   std::string_view importing_dir, const PropertyMap& properties,
                   const std::function<Status(const std::string& path)>& read);

}  // namespace tw::msbuild
