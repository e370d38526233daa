#pragma once

namespace tw::cli {
// Runs the program with the process's command line and returns the exit code.
int Main(int argc, char** argv);
}  // namespace tw::cli
