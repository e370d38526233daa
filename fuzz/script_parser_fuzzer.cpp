// The lexer and parser of Gradle build logic on arbitrary text: the first byte picks the dialect
// (its value modulo 3: Groovy, Kotlin, Java; '0', '1', '2'), the rest is the script. Besides the
// sanitizers' findings, a node without its script's file, or with a line outside the text, stops
// the run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gradle/script_parser.h"
#include "gradle/script_syntax.h"

namespace {

void CheckTree(const tw::gradle::Script& script, uint32_t last_line) {
  std::vector<const tw::gradle::Node*> pending{&script.Root()};
  while (!pending.empty()) {
    const tw::gradle::Node* node = pending.back();
    pending.pop_back();
    if (node->Where.File != &script.File() || node->Where.Line < 1 ||
        node->Where.Line > last_line) {
      __builtin_trap();
    }
    for (const tw::gradle::Node* child : {node->Target, node->Value, node->Body, node->Else}) {
      if (child) pending.push_back(child);
    }
    for (const tw::gradle::Node* item : node->Items) {
      if (!item) __builtin_trap();
      pending.push_back(item);
    }
    for (const tw::gradle::Parameter& param : node->Params) {
      if (param.Default) pending.push_back(param.Default);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr tw::gradle::ScriptDialect kDialects[] = {tw::gradle::ScriptDialect::kGroovy,
                                                            tw::gradle::ScriptDialect::kKotlin,
                                                            tw::gradle::ScriptDialect::kJava};
  const auto dialect = kDialects[data[0] % 3];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  uint32_t lines = 1;
  for (char c : text) lines += c == '\n';
  const auto script = tw::gradle::internal::ParseScript("build.gradle", text, dialect);
  CheckTree(*script, lines);
  (void)tw::gradle::internal::PrintScript(*script);
  return 0;
}
