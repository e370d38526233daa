#!/usr/bin/env python3
# Compares the components of a tarnwick output with the gradle.lockfiles of the inspected tree:
# per module (the build script beside each lockfile), the group:artifact:version set of our
# components against the entries locked for the main and test classpaths, annotationProcessor,
# kapt/ksp and the configurations the script declares dependencies in (build plugins' tool
# configurations such as spotbugs left out). Prints per module and the totals with precision and
# recall; a fourth argument lists the extra and missing entries.
# usage: compare-with-lockfiles.py out.json tree-with-lockfiles inspected-tree [v]
import glob
import json
import os
import re
import sys

KEEP = {"compileClasspath","runtimeClasspath","testCompileClasspath","testRuntimeClasspath","annotationProcessor"}
out = json.load(open(sys.argv[1])); tree = sys.argv[2]; root = sys.argv[3]
tot_ours=tot_lock=tot_both=0
verbose = len(sys.argv) > 4
for lf in sorted(glob.glob(tree + "/**/gradle.lockfile", recursive=True)):
    rel = os.path.relpath(os.path.dirname(lf), tree)
    lock = {}
    script = ""
    for name in ("build.gradle", "build.gradle.kts"):
        sp = os.path.join(os.path.dirname(lf), name)
        if os.path.exists(sp): script = open(sp, errors="replace").read()

    # Configurations the script declares dependencies in (not extension blocks such as spotbugs { }).
    declared = set(re.findall(r'(?m)^\s*"?([A-Za-z]\w*)"?\s*(?:\(|\s+[\'"]|\s+group\s*:|\s+libs\.|\s+project\()', script))
    keep = (KEEP | {"kapt", "kaptTest", "ksp", "kspTest"} | declared) - {"spotbugs"}
    for line in open(lf):
        line=line.strip()
        if not line or line.startswith('#') or '=' not in line: continue
        gav, confs = line.split('=',1)
        if gav == 'empty': continue
        confs = set(c.strip() for c in confs.split(','))
        if confs & keep: lock[gav] = confs & keep
    mod = None
    for name in ("build.gradle", "build.gradle.kts"):
        cand = os.path.normpath(os.path.join(root, rel, name))
        if cand in out["Modules"]: mod = cand
    ours = set()
    if mod:
        for c in out["Modules"][mod]["Components"].values():
            if c.get("DependencySource") == "MODULE": continue
            mc = c["MavenCoordinates"]
            ours.add("%s:%s:%s" % (mc["GroupId"], mc["ArtifactId"], mc["Version"]))
    both = ours & set(lock)
    tot_ours += len(ours); tot_lock += len(lock); tot_both += len(both)
    print("%-40s ours=%3d locked=%3d both=%3d" % (rel, len(ours), len(lock), len(both)))
    if verbose:
        for x in sorted(ours - set(lock)): print("    extra", x)
        for x in sorted(set(lock) - ours): print("    missing", x, ",".join(sorted(lock[x])))
p = tot_both/tot_ours if tot_ours else 0; r = tot_both/tot_lock if tot_lock else 0
print("TOTAL ours=%d locked=%d both=%d precision=%.3f recall=%.3f" % (tot_ours, tot_lock, tot_both, p, r))
