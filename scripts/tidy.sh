#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (the naming convention of the README) over every
# C++ file of src/, tests/, bench/ and fuzz/, one clang-tidy per file, in parallel.
#
# usage: scripts/tidy.sh [--fix [--declared-in=REGEX] [--export-fixes=FILE]] [-jN] [FILE-REGEX]
#   (default)  check mode: prints every finding once and exits with 1 when there is any
#   --fix      applies the suggested fixes (renames move every use with the declaration) and
#              formats what changed
#   --declared-in=REGEX  with --fix: only the renames of names declared in files whose path
#              (from the repository root) matches REGEX; their uses move wherever they are
#   --export-fixes=FILE  with --fix: writes the fixes to FILE (clang-apply-replacements' YAML)
#              instead of applying them
#   -jN        clang-tidy processes at once (default: nproc)
#   FILE-REGEX only the files whose path matches it (all by default)
#
# The compilation database comes from a CMake configure with CMAKE_EXPORT_COMPILE_COMMANDS in
# build-tidy (the program, the test suites and the bench programs) and build-tidy-fuzz (the fuzz
# targets, which build only with clang); nothing is compiled.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=check
jobs=$(nproc)
filter=.
declared_in=.
export_fixes=
for arg in "$@"; do
  case $arg in
    --fix) mode=fix ;;
    --declared-in=*) declared_in=${arg#--declared-in=} ;;
    --export-fixes=*) export_fixes=$(realpath -m "${arg#--export-fixes=}") ;;
    -j*) jobs=${arg#-j} ;;
    -*) sed -n '2,12p' "$0" >&2; exit 2 ;;
    *) filter=$arg ;;
  esac
done
# Debian's clang-tidy package brings clang-apply-replacements under its versioned name only.
apply=$(command -v clang-apply-replacements || command -v clang-apply-replacements-14 || true)
if ! command -v clang-tidy >/dev/null || [ -z "$apply" ]; then
  echo "tidy: clang-tidy is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi

cmake -S . -B build-tidy -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DTARNWICK_TESTS=ON >/dev/null
CXX=clang++ cmake -S . -B build-tidy-fuzz -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF >/dev/null

# One database: our own files only (not the generated ones), the fuzz targets from the clang one.
work=build-tidy/tidy
rm -rf "$work"
mkdir -p "$work/db" "$work/out" "$work/fixes"
python3 - "$root" "$work" "$filter" <<'PY'
import json, re, sys
root, work, filt = sys.argv[1:]
entries = {}
for db, folders in (("build-tidy", ("src", "tests", "bench")), ("build-tidy-fuzz", ("fuzz",))):
    for e in json.load(open(f"{root}/{db}/compile_commands.json")):
        if any(e["file"].startswith(f"{root}/{f}/") for f in folders) and re.search(filt, e["file"]):
            entries.setdefault(e["file"], e)
json.dump(list(entries.values()), open(f"{work}/db/compile_commands.json", "w"), indent=1)
open(f"{work}/files", "w").write("".join(f + "\n" for f in sorted(entries)))
PY

# Findings in our headers too (HeaderFilterRegex of .clang-tidy says the same, for editors).
export TIDY_WORK=$work TIDY_MODE=$mode TIDY_HEADERS="^$root/(src|tests|bench|fuzz)/"
start=$(date +%s)
tr '\n' '\0' <"$work/files" | xargs -0 -P "$jobs" -n 1 sh -c '
  name=$(printf %s "$1" | tr / _)
  if [ "$TIDY_MODE" = fix ]; then
    set -- "$1" "--export-fixes=$TIDY_WORK/fixes/$name.yaml"
  else
    set -- "$1" "--warnings-as-errors=*"
  fi
  clang-tidy -p "$TIDY_WORK/db" --quiet "--header-filter=$TIDY_HEADERS" "$@" \
    >"$TIDY_WORK/out/$name.txt" 2>&1 || echo "$1" >>"$TIDY_WORK/failed"
' _ || true
files=$(wc -l <"$work/files")

# A finding in a header shows once per file that includes it: print each once.
findings=$(cat "$work"/out/*.txt 2>/dev/null |
  grep -E '^/.*:[0-9]+:[0-9]+: (warning|error):' | sed "s#^$root/##" | sort -u || true)
count=0
if [ -n "$findings" ]; then count=$(printf '%s\n' "$findings" | wc -l); fi

if [ $mode = fix ]; then
  # clang-tidy 14 also "renames" the capture default of a lambda that uses a renamed local
  # ([&] becomes [new_name]): only replacements of the old name's own spelling are kept.
  python3 - "$root" "$work" "$declared_in" <<'PY'
import glob, re, sys, yaml
root, work, declared_in = sys.argv[1:]
kept, dropped, renames = [], 0, set()
for path in sorted(glob.glob(f"{work}/fixes/*.yaml")):
    doc = yaml.safe_load(open(path)) or {}
    for diag in doc.get("Diagnostics") or []:
        msg = diag["DiagnosticMessage"]
        old = re.search(r"'([^']*)'$", msg["Message"])
        if not old or not re.search(declared_in, msg["FilePath"][len(root) + 1:]):
            continue
        good = []
        for r in msg.get("Replacements") or []:
            with open(r["FilePath"], "rb") as f:
                f.seek(r["Offset"])
                text = f.read(r["Length"]).decode()
            if text == old.group(1):
                good.append(r)
            else:
                dropped += 1
        msg["Replacements"] = good
        renames.add((msg["FilePath"], msg["FileOffset"]))
        kept.append(diag)
with open(f"{work}/merged.yaml", "w") as f:
    yaml.safe_dump({"MainSourceFile": "", "Diagnostics": kept}, f)
print(f"tidy: {len(renames)} renames, {dropped} replacements of other text left out")
PY
  if [ -n "$export_fixes" ]; then
    mv "$work/merged.yaml" "$export_fixes"
    echo "tidy: $files files, $count findings, fixes written to $export_fixes"
    exit 0
  fi
  rm -rf "$work/fixes" && mkdir -p "$work/fixes" && mv "$work/merged.yaml" "$work/fixes/"
  "$apply" -format -style=file "$work/fixes"
  echo "tidy: $files files, $count findings, fixes applied, $(($(date +%s) - start)) s"
  exit 0
fi
if [ -n "$findings" ]; then printf '%s\n' "$findings"; fi
echo "tidy: $files files, $count findings, $(($(date +%s) - start)) s"
if [ "$count" != 0 ] || [ -s "$work/failed" ]; then
  if [ "$count" = 0 ]; then
    echo "tidy: clang-tidy failed on:" >&2
    for f in $(cat "$work/failed"); do cat "$work/out/$(printf %s "$f" | tr / _).txt" >&2; done
  fi
  exit 1
fi
