#!/usr/bin/env bash
# Sets up a fresh machine, builds the program and inspects the example trees offline.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j2
mkdir -p out
root=$(pwd)
for dir in examples/*/; do
  name=$(basename "$dir")
  # From inside the example. The .NET example's NuGet.Config names its feed folder relative to
  # itself, which is where that folder is looked for, whatever the working directory.
  (cd "$dir" && "$root/build/tarnwick" inspect --dir . --output-file "$root/out/$name.json")
  echo "wrote out/$name.json"
done
