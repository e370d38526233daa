#!/usr/bin/env bash
# Times tarnwick on two trees served from one local repository:
#   synthetic: a repository of >2000 artifacts ten layers deep and a 50-module tree (gen_repo.py);
#   large: a tree shaped like a large real project, 60 modules below an aggregator and
#          intermediate parents, BOM imports and shaded jars (gen_large_repo.py);
# each cold (empty local cache, every POM, metadata file and jar fetched from a local HTTP server:
# at once, then with a delay per request and, for comparison, one download at a time) and three
# times warm (the same run again, everything found in the local cache).
# Prints wall time (m:ss), user and system CPU time, peak resident memory and the number of
# requests and connections the server saw, one line per run; bench/README.md keeps the figures
# measured so far. DELAY_MS (default 20) sets the delay; BENCH_SEQUENTIAL=0 skips the
# one-at-a-time run.
#
# usage: bash bench/run.sh [build dir]     (default: build; the program must be built)
# BENCH_DIR (default: a fresh directory under /tmp) receives the generated files.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin="$root/${1:-build}/tarnwick"
[ -x "$bin" ] || { echo "no program at $bin; build it first" >&2; exit 1; }
work=${BENCH_DIR:-$(mktemp -d /tmp/tarnwick-bench.XXXXXX)}
mkdir -p "$work"
echo "bench files in $work"

python3 bench/gen_repo.py "$work"
python3 bench/gen_large_repo.py "$work"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
# Two servers of the same repository: one answering at once, one waiting DELAY_MS (default 20)
# before every answer, like a nearby remote repository. Both answer concurrently with keep-alive.
delay_ms=${DELAY_MS:-20}
fast_port=$(free_port)
python3 bench/repo_server.py "$work/repo" "$fast_port" &
fast_server=$!
slow_port=$(free_port)
python3 bench/repo_server.py "$work/repo" "$slow_port" --delay-ms "$delay_ms" &
slow_server=$!
trap 'kill "$fast_server" "$slow_server" 2>/dev/null || true' EXIT
for port in "$fast_port" "$slow_port"; do
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/__stats" && break
    sleep 0.1
  done
done

# A home of its own per server: the settings send every repository to that server and keep the
# cache inside the bench directory.
for port in "$fast_port" "$slow_port"; do
  mkdir -p "$work/home-$port/.m2"
  cat >"$work/home-$port/.m2/settings.xml" <<XML
<settings>
  <localRepository>$work/m2</localRepository>
  <mirrors>
    <mirror><id>bench</id><mirrorOf>*</mirrorOf><url>http://127.0.0.1:$port/</url></mirror>
  </mirrors>
</settings>
XML
done

stats() { curl -s "http://127.0.0.1:$1/__stats"; }

# run LABEL PORT TREE NAME [ENV...]: one inspection of TREE against the server on PORT.
run() {
  local label=$1 port=$2 tree=$3 name=$4
  shift 4
  local before after
  before=$(stats "$port")
  # SBOM=1 in the arguments writes both SBOM documents beside the output file.
  local sbom=()
  if [ "${1:-}" = SBOM=1 ]; then
    sbom=(--cyclonedx-file "$work/$name-$label.cdx.json" --spdx-file "$work/$name-$label.spdx.json")
    shift
  fi
  env HOME="$work/home-$port" "$@" /usr/bin/time -v "$bin" --quiet inspect --dir "$tree" \
      --output-file "$work/$name-$label.json" "${sbom[@]}" 2>"$work/$name-$label.time" >/dev/null
  after=$(stats "$port")
  local requests connections
  requests=$(( $(echo "$after" | awk '{print $2}') - $(echo "$before" | awk '{print $2}') ))
  connections=$(( $(echo "$after" | awk '{print $4}') - $(echo "$before" | awk '{print $4}') ))
  local wall mem user sys
  user=$(sed -n 's/.*User time (seconds): //p' "$work/$name-$label.time")
  sys=$(sed -n 's/.*System time (seconds): //p' "$work/$name-$label.time")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$name-$label.time")
  mem=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$name-$label.time")
  local modules components
  modules=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(len(d["Modules"]))' "$work/$name-$label.json")
  components=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(sum(len(m["Components"]) for m in d["Modules"].values()))' "$work/$name-$label.json")
  printf '%-16s  %9s  %6s s  %6s s  %7s MB  %8d  %11d  %7s  %10s\n' \
      "$label" "$wall" "$user" "$sys" "$((mem / 1024))" "$requests" "$connections" "$modules" \
      "$components"
}

same() {
  if ! cmp -s "$work/$1.json" "$work/$2.json"; then
    echo "runs $1 and $2 wrote different outputs" >&2
    exit 1
  fi
}

bench_tree() {
  local name=$1 tree=$2
  echo "$name tree:"
  printf '%-16s  %9s  %8s  %8s  %10s  %8s  %11s  %7s  %10s\n' run wall user sys "peak RSS" \
      requests connections modules components
  rm -rf "$work/m2"
  run cold "$fast_port" "$tree" "$name"
  rm -rf "$work/m2"
  run "cold-${delay_ms}ms" "$slow_port" "$tree" "$name"
  same "$name-cold" "$name-cold-${delay_ms}ms"
  # The same downloads one at a time (BENCH_SEQUENTIAL=0 leaves this long run out).
  if [ "${BENCH_SEQUENTIAL:-1}" != 0 ]; then
    rm -rf "$work/m2"
    run "cold-${delay_ms}ms-seq" "$slow_port" "$tree" "$name" TARNWICK_SEQUENTIAL_DOWNLOADS=1
    same "$name-cold" "$name-cold-${delay_ms}ms-seq"
  fi
  # Warm runs vary by a few hundredths of a second on this machine: three of them show the
  # spread.
  for _ in 1 2 3; do run "warm-${delay_ms}ms" "$slow_port" "$tree" "$name"; done
  same "$name-cold" "$name-warm-${delay_ms}ms"
  # The same warm run writing the CycloneDX and SPDX documents too (their digests read every
  # jar of the cache once); its output file is the same.
  for _ in 1 2 3; do run "warm-sbom" "$slow_port" "$tree" "$name" SBOM=1; done
  same "$name-cold" "$name-warm-sbom"
  echo "all runs wrote the same output"
}

bench_tree synthetic "$work/tree"
bench_tree large "$work/large-tree"
