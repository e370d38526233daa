#include <cstdlib>

#include "cli/app.h"
#include "util/build_config.h"
#include "util/environment.h"

int main(int argc, char** argv) {
  // Without TZ, glibc looks at /etc/localtime again on every local-time conversion, and libzip
  // converts the time of every entry of every jar it opens (97,000 stat calls in one warm run of
  // a 92-module tree). Naming the same file keeps the zone and lets glibc read it once.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  // /proc/self is read here, once; everything else asks the environment.
  const tw::SystemEnvironment env(tw::ReadProcessSelf());
  // The process ends with the run: its caches are left to the exit, except where the leak checker
  // is to see them freed.
  return tw::cli::ProgramMain(
      argc, argv, env,
      tw::kCheckedBuild ? tw::cli::RunEnd::kFreeCaches : tw::cli::RunEnd::kProcessExits);
}
