// Parts of the front end's error records that only their tests call.
#pragma once

#include "cli/cli_errors.h"

namespace tw::cli {

// One step down a chain: the cause of a wrapping error, the error itself otherwise.
Error Unwrap(const Error& error);

}  // namespace tw::cli
