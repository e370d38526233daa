/*
 * Builds the error GuardModule returns in place of a module's result.
 */
#include "strategies/module_guard.h"

#include "util/format.h"

namespace tw::strategies {

Error OutOfMemoryError(const std::string& module_file) {
  return Errorf("out of memory while resolving \"%s\" (std::bad_alloc)", module_file);
}

}  // namespace tw::strategies
