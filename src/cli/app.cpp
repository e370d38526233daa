#include "cli/app.h"

#include "util/build_config.h"
#include "util/logging.h"

namespace tw::cli {
int Main(int, char**) {
  logging::Info(std::string("tarnwick ") + kBuildVersion);
  return 0;
}
}  // namespace tw::cli
