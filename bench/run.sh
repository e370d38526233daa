#!/usr/bin/env bash
# Times tarnwick on two trees served from one local repository:
#   synthetic: a repository of >2000 artifacts ten layers deep and a 50-module tree (gen_repo.py);
#   large: a tree shaped like a large real project, 60 modules below an aggregator and
#          intermediate parents, BOM imports and shaded jars (gen_large_repo.py);
# each once cold (empty local cache, every POM, metadata file and jar fetched from a local HTTP
# server) and three times warm (the same run again, everything found in the local cache).
# Prints wall time (m:ss), user and system CPU time, peak resident memory and the number of requests the server answered,
# one line per run; bench/README.md keeps the figures measured so far.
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

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/repo" 2>"$work/server.log" >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done

# A home of its own: the settings send every repository to the local server and keep the cache
# inside the bench directory.
home="$work/home"
mkdir -p "$home/.m2"
cat >"$home/.m2/settings.xml" <<XML
<settings>
  <localRepository>$work/m2</localRepository>
  <mirrors>
    <mirror><id>bench</id><mirrorOf>*</mirrorOf><url>http://127.0.0.1:$port/</url></mirror>
  </mirrors>
</settings>
XML

run() {
  local label=$1 tree=$2 name=$3
  local before
  before=$(grep -c '"GET ' "$work/server.log" || true)
  HOME="$home" /usr/bin/time -v "$bin" --quiet inspect --dir "$tree" \
      --output-file "$work/$name-$label.json" 2>"$work/$name-$label.time" >/dev/null
  local after
  after=$(grep -c '"GET ' "$work/server.log" || true)
  local wall mem user sys
  user=$(sed -n 's/.*User time (seconds): //p' "$work/$name-$label.time")
  sys=$(sed -n 's/.*System time (seconds): //p' "$work/$name-$label.time")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$name-$label.time")
  mem=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$name-$label.time")
  local modules components
  modules=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(len(d["Modules"]))' "$work/$name-$label.json")
  components=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(sum(len(m["Components"]) for m in d["Modules"].values()))' "$work/$name-$label.json")
  printf '%-5s  %9s  %6s s  %6s s  %7s MB  %8d  %7s  %10s\n' \
      "$label" "$wall" "$user" "$sys" "$((mem / 1024))" "$((after - before))" "$modules" \
      "$components"
}

bench_tree() {
  local name=$1 tree=$2
  echo "$name tree:"
  printf '%-5s  %9s  %8s  %8s  %10s  %8s  %7s  %10s\n' run wall user sys "peak RSS" requests \
      modules components
  rm -rf "$work/m2"
  run cold "$tree" "$name"
  # Warm runs vary by a few hundredths of a second on this machine: three of them show the spread.
  for _ in 1 2 3; do run warm "$tree" "$name"; done
  if cmp -s "$work/$name-cold.json" "$work/$name-warm.json"; then
    echo "cold and warm runs wrote the same output"
  else
    echo "cold and warm runs wrote different outputs" >&2
    exit 1
  fi
}

bench_tree synthetic "$work/tree"
bench_tree large "$work/large-tree"
