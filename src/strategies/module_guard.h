// One module's resolution run so that running out of memory in it costs that module only: the
// allocation failure becomes the module's error, naming its file, and the run goes on with the
// next module (the memory of the failed attempt is released as its frames unwind).
#pragma once

#include <new>
#include <string>
#include <utility>

#include "util/error.h"

namespace tw::strategies {

// "out of memory while resolving \"<file>\" (std::bad_alloc)".
Error OutOfMemoryError(const std::string& module_file);

// Calls `resolve` (returning a Result) for the module of `module_file`.
template <class Resolve>
auto GuardModule(const std::string& module_file, Resolve&& resolve)
    -> decltype(std::forward<Resolve>(resolve)()) {
  try {
    return std::forward<Resolve>(resolve)();
  } catch (const std::bad_alloc&) {
    return OutOfMemoryError(module_file);
  }
}

}  // namespace tw::strategies
