#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/ with clang (a build, not a fuzzing run), so that a
# target that no longer compiles is seen at once. Configures build-fuzz-ci on first use.
# FUZZ_BUILD_JOBS (default 2) sets the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
  echo "build-fuzz: clang++ is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
build=build-fuzz-ci
if [[ ! -f "$build/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Release
fi
# The default target of a fuzzing configuration is the program and every fuzz target.
cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-2}"
echo "build-fuzz: every fuzz target built"
