#include "gradle/declarations.h"

namespace tw::gradle {

RichVersion ParseVersionNotation(std::string_view text) {
  RichVersion version;
  if (size_t bangs = text.find("!!"); bangs != std::string_view::npos) {
    version.Strictly = std::string(text.substr(0, bangs));
    version.Prefer = std::string(text.substr(bangs + 2));
    return version;
  }
  version.Require = std::string(text);
  return version;
}

void BuildDeclarations::Add(const ProjectDeclarationsPtr& project) {
  if (!project) return;
  if (!project->BuildScript.empty()) ByScript[project->BuildScript] = project;
  if (!project->ProjectPath.empty()) ByPath[project->ProjectPath] = project;
}

ProjectDeclarationsPtr BuildDeclarations::Find(const DependencyDeclaration& dependency) const {
  if (!dependency.ProjectFile.empty()) {
    if (auto it = ByScript.find(dependency.ProjectFile); it != ByScript.end()) return it->second;
  }
  if (!dependency.ProjectPath.empty()) {
    if (auto it = ByPath.find(dependency.ProjectPath); it != ByPath.end()) return it->second;
  }
  return nullptr;
}

}  // namespace tw::gradle
