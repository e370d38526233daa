// Parts of the update-check records that only their tests call.
#pragma once

#include "maven/update_check.h"

namespace tw::maven {

// The record of where the files in the folder of `path` came from (`_remote.repositories`).
std::string OriginRecordPath(const std::string& path);

// Java properties: read (escapes undone; comments and blank lines skipped) and written as
// Properties.store writes them (keys and values escaped, a comment line first).
std::map<std::string, std::string> ParseJavaProperties(const std::string& text);

}  // namespace tw::maven
