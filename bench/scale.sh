#!/usr/bin/env bash
# Times tarnwick on trees of many module files, to show that a run costs O(N) outside the
# modules' own resolution: Maven modules without dependencies (2,000 / 4,000 / 8,000), Gradle
# projects without dependencies (SCALE_GRADLE, default "500 1000 2000"), and a reactor whose
# module i depends on module i-1 (SCALE_REACTOR, default "250 500 1000": the output grows with
# the square of N, the memory of the run should not). Offline: no repository is asked for
# anything. Prints, per run: N, wall time, peak resident memory and the output file's size.
#
# usage: bash bench/scale.sh [build dir]     (default: build; the program must be built)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(pwd)/${1:-build}/tarnwick"
[ -x "$bin" ] || { echo "no program at $bin; build it first" >&2; exit 1; }
work=${BENCH_DIR:-$(mktemp -d /tmp/tarnwick-scale.XXXXXX)}
mkdir -p "$work/home/.m2" "$work/empty-repo"
# Every repository is an empty folder beside the trees: nothing is downloaded.
cat >"$work/home/.m2/settings.xml" <<XML
<settings><localRepository>$work/m2</localRepository><mirrors><mirror><id>none</id>
<mirrorOf>*</mirrorOf><url>file://$work/empty-repo/</url></mirror></mirrors></settings>
XML

run() {
  local kind=$1 n=$2 tree="$work/$1-$2"
  [ -d "$tree" ] || python3 bench/gen_flat_modules.py "$tree" "$n" "$kind"
  local stats
  stats=$( { HOME="$work/home" /usr/bin/time -f "%e %M" "$bin" inspect --dir "$tree" \
      --output-file "$work/out.json" --skip-binary-downloads >/dev/null 2>"$work/err"; } 2>&1; \
      tail -n 1 "$work/err")
  read -r secs kb <<<"$stats"
  printf '%-12s N=%-6s %7.2f s %8d MB  output %d MB\n' "$kind" "$n" "$secs" $((kb / 1024)) \
    $(( $(stat -c %s "$work/out.json") / 1048576 ))
}

for n in ${SCALE_MAVEN:-2000 4000 8000}; do run flat-maven "$n"; done
for n in ${SCALE_GRADLE:-500 1000 2000}; do run flat-gradle "$n"; done
for n in ${SCALE_REACTOR:-250 500 1000}; do run reactor "$n"; done
echo "trees and output in $work"
