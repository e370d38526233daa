// Blocks of a script that configure other projects of the build: subprojects { }, allprojects { },
// project(':x') { } and configure(<projects>) { }. What they declare belongs to the projects they
// name: Gradle runs their bodies with those projects as the target.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::gradle {

struct CrossProjectBlock {
  enum class Targets { kSubprojects, kAllprojects, kListed };
  Targets targets = Targets::kSubprojects;
  // kListed: the project paths as written (":x" absolute, "x" relative to the script's project).
  std::vector<std::string> paths;
  // kSubprojects, kAllprojects: the projects taken out (configure(subprojects - project(':x'))).
  std::vector<std::string> excluded;
  size_t begin = 0;  // the block in the text: its first character
  size_t end = 0;    // one past its closing "}"
  std::string body;  // the text between the braces
};

// Every such block that stands as a statement of its own, outermost first. A configure(...)
// whose argument names no project (configure(tasks...), configure(someList)) is not one.
std::vector<CrossProjectBlock> FindCrossProjectBlocks(std::string_view text);

// Whether the block applies to the project `module_path` (":a:b"), the block standing in the
// script of the project `owner_path`; a block never applies to its own project except through
// allprojects.
bool AppliesTo(const CrossProjectBlock& block, std::string_view owner_path,
               std::string_view module_path);

// The text without the blocks that do not apply to the script's own project (all but
// allprojects), blanked out with line breaks kept.
std::string WithoutOtherProjectsBlocks(std::string_view text,
                                       const std::vector<CrossProjectBlock>& blocks);

}  // namespace tw::gradle
