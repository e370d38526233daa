// Builds a directory tree from arbitrary bytes (folders, files, named pipes and symbolic links,
// whose targets may climb out of the tree, point at the root or at each other) and walks it as
// the inspection does. The walk must end, must never open a pipe, and must name only paths
// inside the tree.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "scan/scanner.h"

namespace {

class PickBuildFiles : public tw::scan::FileVisitor {
 public:
  tw::scan::SelectedFiles Visit(const std::string& path,
                                tw::scan::SelectedFiles selected) const override {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name == "pom.xml" || name.ends_with(".gradle")) selected[path] = true;
    return selected;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const std::string root = tw::fuzz::InputDir() + "/tree";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root, ec);

  static const char* const kNames[] = {"a",    "b",      "pom.xml", "build.gradle",
                                       ".git", "vendor", "c",       "d"};
  std::vector<std::string> dirs = {root};
  std::vector<std::string> made = {root};
  // Each step takes two bytes: what to make and where, and its name or link target.
  for (size_t i = 0; i + 1 < size && i < 128; i += 2) {
    const uint8_t what = data[i];
    const uint8_t arg = data[i + 1];
    const std::string& parent = dirs[(what >> 3) % dirs.size()];
    const std::string path = parent + "/" + kNames[arg % 8];
    switch (what & 7) {
      case 0:
      case 1:
        if (::mkdir(path.c_str(), 0700) == 0) dirs.push_back(path);
        break;
      case 2:
        if (FILE* f = std::fopen(path.c_str(), "wx")) std::fclose(f);
        break;
      case 3:
        ::mkfifo(path.c_str(), 0600);
        break;
      default: {
        // A link to something made before, to an ancestor, out of the tree or to the root.
        std::string target;
        switch ((arg >> 3) % 5) {
          case 0:
            target = made[(arg >> 5) % made.size()];
            break;
          case 1:
            target = "..";
            break;
          case 2:
            target = "../..";
            break;
          case 3:
            target = "/";
            break;
          default:
            target = ".";
            break;
        }
        ::symlink(target.c_str(), path.c_str());
        break;
      }
    }
    made.push_back(path);
  }

  tw::scan::Visitors visitors;
  visitors["BUILD"] = std::make_unique<PickBuildFiles>();
  auto scanner = tw::scan::NewScanner(std::move(visitors), {});
  if (!scanner.ok()) std::abort();
  auto files = scanner->IdentifyFiles(root);
  if (files.ok()) {
    for (const auto& [name, list] : *files) {
      for (const std::string& path : list) {
        if (path.rfind(root + "/", 0) != 0) std::abort();
      }
    }
  }
  fs::remove_all(root, ec);
  return 0;
}
