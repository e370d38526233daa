// Times the lexer and parser of Gradle build logic over the files given:
//
//   script_parse_bench [-n runs] <file>...
//
// For each file: its size, the statements and nodes of its tree, the skipped statements, and
// the best and median wall time of the runs (read once, parsed `runs` times) with the rate in
// MB/s. Build with `cmake --build build --target script_parse_bench`.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gradle/file_text.h"
#include "gradle/script_parser.h"

namespace {

size_t CountNodes(const tw::gradle::Node& root) {
  size_t count = 0;
  std::vector<const tw::gradle::Node*> pending{&root};
  while (!pending.empty()) {
    const tw::gradle::Node* node = pending.back();
    pending.pop_back();
    ++count;
    for (const tw::gradle::Node* child : {node->Target, node->Value, node->Body, node->Else}) {
      if (child) pending.push_back(child);
    }
    for (const tw::gradle::Node* item : node->Items) pending.push_back(item);
    for (const tw::gradle::Parameter& param : node->Params) {
      if (param.Default) pending.push_back(param.Default);
    }
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-n" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s [-n runs] <file>...\n", argv[0]);
    return 2;
  }
  for (const std::string& file : files) {
    auto text = tw::gradle::ReadFileText(file);
    if (!text.ok()) {
      std::fprintf(stderr, "%s\n", text.error().Text().c_str());
      return 1;
    }
    std::vector<double> seconds;
    size_t statements = 0;
    size_t nodes = 0;
    size_t skipped = 0;
    for (int r = 0; r < runs; ++r) {
      const auto start = std::chrono::steady_clock::now();
      const auto script =
          tw::gradle::internal::ParseScript(file, *text, tw::gradle::internal::DialectOfPath(file));
      const auto end = std::chrono::steady_clock::now();
      seconds.push_back(std::chrono::duration<double>(end - start).count());
      statements = script->Root().Items.size();
      nodes = CountNodes(script->Root());
      skipped = script->Problems().size();
    }
    std::sort(seconds.begin(), seconds.end());
    const double megabytes = static_cast<double>(text->size()) / (1024.0 * 1024.0);
    std::printf(
        "%s: %.2f MB, %zu statements, %zu nodes, %zu skipped; best %.3f s (%.1f MB/s), "
        "median %.3f s\n",
        file.c_str(), megabytes, statements, nodes, skipped, seconds.front(),
        megabytes / seconds.front(), seconds[seconds.size() / 2]);
  }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak RSS %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
