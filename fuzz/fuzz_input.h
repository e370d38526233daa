// What the fuzz targets over file readers share: the input written to a file of a given name in
// a private temporary directory, and logging that does not flood the fuzzer's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tw::fuzz {

// The directory made for this process (under /dev/shm when it exists, else /tmp).
const std::string& InputDir();

// Writes the input to InputDir()/name, replacing what an earlier call wrote, and returns the
// path. Aborts when the file cannot be written: a target that cannot write its input tests
// nothing.
std::string WriteInputFile(const std::string& name, const uint8_t* data, size_t size);

}  // namespace tw::fuzz
