#!/usr/bin/env bash
# Fails when a C++ file of src/, tests/, fuzz/ or bench/ is not formatted as the root
# .clang-format says (Google style, 100 columns); prints the places that differ.
# usage: bash scripts/check-format.sh [clang-format program]   (default: clang-format)
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${1:-clang-format}
command -v "$formatter" >/dev/null 2>&1 || { echo "check-format: no $formatter; run scripts/setup.sh" >&2; exit 2; }
mapfile -t files < <(git ls-files -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'fuzz/*.h' \
  'fuzz/*.cpp' 'bench/*.cpp' | grep -v '/fixtures/')
[ ${#files[@]} -gt 0 ] || exit 0
if "$formatter" --style=file --dry-run -Werror "${files[@]}"; then
  echo "check-format: ${#files[@]} files formatted"
else
  echo "check-format: run clang-format -i on the files above" >&2
  exit 1
fi
