#!/usr/bin/env bash
# Peak memory and time of reading single large POM-shaped files, offline
# (--skip-binary-downloads, a settings file whose only repository is an empty folder):
#   managed-60:  about 60 MB of <dependencyManagement> entries (500,000 dependencies);
#   managed-200: the same, about 200 MB (refused by the 64 MiB document limit: measures that the
#                refusal costs nothing);
#   description-60, description-200: a POM whose <description> is about 60 or 200 MB of text.
# Every tree is inspected by each program given (default: build/tarnwick); one line per run with
# wall time, user and system CPU time, peak resident memory, and whether the output file equals
# the first program's.
#
# usage: bash bench/memory.sh [program ...]
# BENCH_DIR (default: a fresh directory under /tmp) receives the generated files.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bins=("$@")
[ ${#bins[@]} -gt 0 ] || bins=("$root/build/tarnwick")
for bin in "${bins[@]}"; do
  [ -x "$bin" ] || { echo "no program at $bin; build it first" >&2; exit 1; }
done
work=${BENCH_DIR:-$(mktemp -d /tmp/tarnwick-memory.XXXXXX)}
mkdir -p "$work"
echo "bench files in $work"

python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<project xmlns="http://maven.apache.org/POM/4.0.0">\n'
        '  <modelVersion>4.0.0</modelVersion>\n'
        '  <groupId>org.example.memory</groupId>\n'
        '  <artifactId>big</artifactId>\n'
        '  <version>1.0.0</version>\n'
        '  <packaging>pom</packaging>\n')
def write(name, size_mb, body):
    d = os.path.join(work, name)
    os.makedirs(d, exist_ok=True)
    path = os.path.join(d, "pom.xml")
    if os.path.exists(path) and os.path.getsize(path) >= size_mb * 1000 * 1000:
        return
    with open(path, "w") as f:
        f.write(head)
        body(f, size_mb * 1000 * 1000)
        f.write('</project>\n')
def managed(f, size):
    f.write('  <dependencyManagement>\n    <dependencies>\n')
    written, i = 0, 0
    while written < size:
        entry = ('      <dependency>\n'
                 '        <groupId>org.example.group%d</groupId>\n'
                 '        <artifactId>artifact-%d</artifactId>\n'
                 '        <version>1.%d.0</version>\n'
                 '      </dependency>\n') % (i % 1000, i, i % 97)
        f.write(entry)
        written += len(entry)
        i += 1
    f.write('    </dependencies>\n  </dependencyManagement>\n')
def description(f, size):
    f.write('  <description>')
    line = 'A long description of the project, with words &amp; an entity now and then.\n'
    for _ in range(size // len(line)):
        f.write(line)
    f.write('</description>\n')
for mb in (60, 200):
    write("managed-%d" % mb, mb, managed)
    write("description-%d" % mb, mb, description)
PY

mkdir -p "$work/home/.m2" "$work/empty-repo"
cat >"$work/home/.m2/settings.xml" <<XML
<settings>
  <localRepository>$work/m2</localRepository>
  <mirrors>
    <mirror><id>none</id><mirrorOf>*</mirrorOf><url>file://$work/empty-repo</url></mirror>
  </mirrors>
</settings>
XML

printf '%-16s  %-28s  %7s  %7s  %6s  %9s  %s\n' tree program wall user sys "peak RSS" output
for tree in managed-60 managed-200 description-60 description-200; do
  first=""
  for bin in "${bins[@]}"; do
    label=$(basename "$(dirname "$bin")")/$(basename "$bin")
    out="$work/$tree-$(echo "$label" | tr '/' '_').json"
    env HOME="$work/home" /usr/bin/time -v "$bin" --quiet inspect --dir "$work/$tree" \
        --output-file "$out" --skip-binary-downloads >/dev/null 2>"$out.time" || true
    user=$(sed -n 's/.*User time (seconds): //p' "$out.time")
    sys=$(sed -n 's/.*System time (seconds): //p' "$out.time")
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out.time")
    mem=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out.time")
    same="-"
    if [ -z "$first" ]; then
      first=$out
    elif cmp -s "$first" "$out"; then
      same="same as first"
    else
      same="DIFFERS from first"
    fi
    printf '%-16s  %-28s  %7s  %7s  %6s  %6d MB  %s\n' "$tree" "$label" "$wall" "$user" "$sys" \
        $(( (mem + 512) / 1024 )) "$same"
  done
done
