#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs one of them.
#
#   scripts/fuzz.sh <target> <seconds> [libFuzzer options...]
#
# Targets: condition_fuzzer, property_fuzzer, version_fuzzer (expressions and versions) and one
# per reader of outside input: pom_fuzzer (POM and maven-metadata.xml), maven_settings_fuzzer,
# java_properties_fuzzer, gradle_script_fuzzer (Groovy and Kotlin DSL), nuget_config_fuzzer,
# package_manifest_fuzzer, msbuild_project_fuzzer, version_catalog_fuzzer, nupkg_unpack_fuzzer,
# directory_scan_fuzzer, nuget_feed_fuzzer, shaded_jar_fuzzer. The corpus grows in
# build-fuzz/corpus/<target> (seeded from fuzz/seeds/<target>); crashes, hangs and sanitizer
# reports are written to build-fuzz/artifacts/<target>/. Inputs reach 1 MiB, so that the
# nesting and size limits are within reach. The fuzzer runs under nice -n 19, its standard
# output (the program's INFO and WARN lines) discarded.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 <target> <seconds> [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

if [[ ! -f "$root/fuzz/$target.cpp" ]]; then
  echo "unknown target: $target" >&2
  exit 2
fi
dict_option=()
dict="$root/fuzz/${target%_fuzzer}.dict"
[[ -f "$dict" ]] && dict_option=(-dict="$dict")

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
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTARNWICK_FUZZ=ON \
    -DTARNWICK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
nice -n 19 cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-1}" --target "$target"

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
cd "$build"
exec nice -n 19 "$build/fuzz/$target" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 -close_fd_mask=1 \
  "${dict_option[@]}" -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" \
  "$corpus" "$root/fuzz/seeds/$target" </dev/null
