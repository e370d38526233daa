#!/usr/bin/env bash
# Sets up a fresh machine, builds the program and inspects the example trees offline.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j2
mkdir -p out
for dir in examples/*/; do
  name=$(basename "$dir")
  build/tarnwick inspect --dir "$dir" --output-file "out/$name.json"
  echo "wrote out/$name.json"
done
