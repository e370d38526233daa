#include "cli/app.h"
#include "util/environment.h"

int main(int argc, char** argv) {
  const tw::SystemEnvironment env;
  return tw::cli::ProgramMain(argc, argv, env);
}
