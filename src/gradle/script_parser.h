// Parsing of Gradle build logic (Groovy and Kotlin build, settings and plugin scripts, Kotlin
// sources of binary plugins) into the syntax tree of script_syntax.h. A statement that cannot
// be parsed is skipped (a DEBUG line names the file and line, and Script::Problems keeps it);
// the parser resumes after the line break or semicolon that ends it at its brace depth outside
// its brackets, so the rest of the script still counts. Parsing takes time linear in the size
// of the text and never recurses deeper than kMaxSyntaxDepth.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "gradle/script_syntax.h"
#include "util/error.h"

namespace tw::gradle {

// How deeply statements and expressions may nest (a closure in a call in a closure...). Real
// build logic stays below twenty; a statement nested deeper is a parse error of its own.
inline constexpr size_t kMaxSyntaxDepth = 160;

// How deep a syntax tree may grow: nesting and chains together (`a.b().c()...` and
// `a + b + ...` make trees as deep as they are long). Whatever walks a tree recursively may
// count on it: a level of nesting is up to three nodes, so no path from the root is longer than
// about 700 nodes. Real build scripts stay below 50; the deepest tree seen in public build logic
// (a Kotlin source generating code, one chain of 200 calls) is 410 nodes deep.
inline constexpr size_t kMaxTreeDepth = 512;

// Reads and parses the file at `path` (the dialect from its name). Fails only when the file
// cannot be read.
Result<std::shared_ptr<const Script>> ParseScriptFile(const std::string& path);

namespace internal {

// Kotlin for *.kts and *.kt files, Java for *.java files, Groovy otherwise.
ScriptDialect DialectOfPath(std::string_view path);

// Parses `text` as build logic of the given dialect; `file` names it in locations and log lines.
std::shared_ptr<const Script> ParseScript(std::string file, std::string_view text,
                                          ScriptDialect dialect);

}  // namespace internal

}  // namespace tw::gradle
