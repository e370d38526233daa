// Times the configuration of Gradle builds by the evaluator (settings, every project, their
// plugins), without resolution:
//
//   gradle_config_bench [-n runs] <build dir>...
//
// For each build: the projects, the declarations, the scripts parsed, and the best and median
// wall and CPU time of the runs (each run configures the build from nothing). Build with
// `cmake --build build --target gradle_config_bench`; bench/gen_gradle_build.py writes a build.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gradle/build_configurator.h"
#include "gradle/script_library.h"
#include "util/environment.h"
#include "util/logging.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      dirs.emplace_back(argv[i]);
    }
  }
  const tw::SystemEnvironment env;
  for (const std::string& dir : dirs) {
    std::vector<double> walls, cpus;
    size_t projects = 0, declarations = 0, parsed = 0;
    for (int run = 0; run < runs; ++run) {
      const double cpu0 = CpuSeconds();
      const auto wall0 = std::chrono::steady_clock::now();
      tw::gradle::GradleBuilds builds(env, {});
      std::string settings = dir + "/settings.gradle.kts";
      FILE* probe = std::fopen(settings.c_str(), "r");
      if (probe == nullptr) {
        settings = dir + "/settings.gradle";
      } else {
        std::fclose(probe);
      }
      tw::gradle::GradleBuildState* build = builds.BuildAt(dir, settings);
      projects = declarations = 0;
      if (build != nullptr) {
        for (const auto& project : build->Projects) {
          ++projects;
          declarations += builds.DeclarationsOf(*project)->Dependencies.size();
        }
      }
      parsed = builds.Library().ParsedCount();
      walls.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count());
      cpus.push_back(CpuSeconds() - cpu0);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    std::printf(
        "%s: %zu projects, %zu declarations, %zu scripts parsed; wall best %.3f s median "
        "%.3f s; CPU best %.3f s median %.3f s (%d runs)\n",
        dir.c_str(), projects, declarations, parsed, walls.front(), walls[walls.size() / 2],
        cpus.front(), cpus[cpus.size() / 2], runs);
  }
  return 0;
}
