#!/usr/bin/env bash
# Times tarnwick on a synthetic NuGet feed (1,000 packages) and a 30-project .NET solution:
#   cold: empty packages folder, every version list and package fetched from a local HTTP server;
#   warm: the same run again, every package found unpacked in the packages folder.
# Prints wall time (m:ss), user and system CPU time, peak resident memory and the number of
# requests the server answered, one line per run.
#
# usage: bash bench/run_nuget.sh [build dir]     (default: build; the program must be built)
# BENCH_DIR (default: a fresh directory under /tmp) receives the generated files.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin="$root/${1:-build}/tarnwick"
[ -x "$bin" ] || { echo "no program at $bin; build it first" >&2; exit 1; }
work=${BENCH_DIR:-$(mktemp -d /tmp/tarnwick-nuget-bench.XXXXXX)}
mkdir -p "$work"
echo "bench files in $work"

python3 bench/gen_nuget.py "$work"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
sed -i "s|FEED_URL|http://127.0.0.1:$port|" "$work/feed/index.json"
cat >"$work/tree/NuGet.Config" <<XML
<configuration><packageSources><clear />
<add key="bench" value="http://127.0.0.1:$port/index.json" />
</packageSources></configuration>
XML
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/feed" 2>"$work/server.log" >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/index.json" && break
  sleep 0.1
done

home="$work/home"
mkdir -p "$home"

run() {
  local label=$1
  local before
  before=$(grep -c '"GET ' "$work/server.log" || true)
  HOME="$home" DOTNET_ROOT="$work/no-dotnet" XDG_DATA_HOME="$work/xdg" /usr/bin/time -v \
      "$bin" --quiet inspect --dir "$work/tree" --build-system MSBUILD \
      --output-file "$work/$label.json" 2>"$work/$label.time" >/dev/null
  local after
  after=$(grep -c '"GET ' "$work/server.log" || true)
  local wall mem user sys
  user=$(sed -n 's/.*User time (seconds): //p' "$work/$label.time")
  sys=$(sed -n 's/.*System time (seconds): //p' "$work/$label.time")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$label.time")
  mem=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$label.time")
  local modules components
  modules=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(len(d["Modules"]))' "$work/$label.json")
  components=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(sum(len(m["Components"]) for m in d["Modules"].values()))' "$work/$label.json")
  printf '%-5s  %9s  %6s s  %6s s  %7s MB  %8d  %7s  %10s\n' \
      "$label" "$wall" "$user" "$sys" "$((mem / 1024))" "$((after - before))" "$modules" \
      "$components"
}

printf '%-5s  %9s  %8s  %8s  %10s  %8s  %7s  %10s\n' run wall user sys "peak RSS" requests \
    modules components

rm -rf "$home/.nuget"
run cold
for _ in 1 2 3; do run warm; done
if cmp -s "$work/cold.json" "$work/warm.json"; then
  echo "cold and warm runs wrote the same output"
else
  echo "cold and warm runs wrote different outputs" >&2
  exit 1
fi
