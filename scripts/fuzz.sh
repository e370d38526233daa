#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs one of them.
#
#   scripts/fuzz.sh <target> <seconds> [libFuzzer options...]
#
# Targets: condition_fuzzer, property_fuzzer, version_fuzzer. The corpus grows in
# build-fuzz/corpus/<target> (seeded from fuzz/seeds/<target>); crashes, hangs and sanitizer
# reports are written to build-fuzz/artifacts/<target>/. The fuzzer runs under nice -n 19.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 <condition_fuzzer|property_fuzzer|version_fuzzer> <seconds> [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

case "$target" in
  condition_fuzzer) dict=condition.dict ;;
  property_fuzzer) dict=property.dict ;;
  version_fuzzer) dict=version.dict ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

# clang and its runtime libraries (libFuzzer, sanitizers) from the Debian packages.
missing=()
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

if [[ ! -f "$build/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTARNWICK_FUZZ=ON \
    -DTARNWICK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
nice -n 19 cmake --build "$build" -j1 --target "$target"

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
cd "$build"
exec nice -n 19 "$build/fuzz/$target" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -dict="$root/fuzz/$dict" -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" \
  "$corpus" "$root/fuzz/seeds/$target"
