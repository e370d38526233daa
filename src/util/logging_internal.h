// Parts of logging that only its tests call.
#pragma once

#include "util/logging.h"

namespace tw::logging {

// The same to the given file descriptor; the failure is wrapped with
// "writeJsonInternal: error encoding to JSON".
Status WriteJsonInternal(int fd, const std::string& type, const JsonValue::Object& data);

}  // namespace tw::logging
