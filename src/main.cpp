#include "cli/app.h"
#include "util/build_config.h"
#include "util/environment.h"

int main(int argc, char** argv) {
  // /proc/self is read here, once; everything else asks the environment.
  const tw::SystemEnvironment env(tw::ReadProcessSelf());
  // The process ends with the run: its caches are left to the exit, except where the leak checker
  // is to see them freed.
  return tw::cli::ProgramMain(
      argc, argv, env,
      tw::kCheckedBuild ? tw::cli::RunEnd::kFreeCaches : tw::cli::RunEnd::kProcessExits);
}
