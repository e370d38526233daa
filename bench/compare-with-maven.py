#!/usr/bin/env python3
"""Compares tarnwick's Maven results with what real Maven resolves.

Usage: compare-with-maven.py OUTPUT.json TREE [--list-name .mvn-deps.txt] [--quiet]

TREE is the source tree tarnwick inspected, after
    mvn -B -q dependency:list -DoutputFile=.mvn-deps.txt
ran in it (every module then holds .mvn-deps.txt). For every Maven module found in both, and in
total, prints precision and recall on group:artifact:classifier:version, once over all scopes and
once over the compile and runtime scopes only, and the artifacts only one side lists. Shaded
artifacts (components with ShadedBy) are left out: Maven does not list them.
Run by hand, never in CI.
"""
import argparse
import json
import os
import sys


def maven_list(path):
    """{gacv: scope} from a dependency:list output file."""
    found = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if not line.startswith(" "):
                continue
            text = line.strip().split(" ")[0]
            parts = text.split(":")
            if len(parts) == 5:
                g, a, _type, v, scope = parts
                c = ""
            elif len(parts) == 6:
                g, a, _type, c, v, scope = parts
            else:
                continue
            found[f"{g}:{a}:{c}:{v}"] = scope
    return found


def our_list(module):
    """{gacv: scope} from one module of our output (shaded components left out)."""
    found = {}
    for component in (module.get("Components") or {}).values():
        if component.get("ShadedBy"):
            continue
        c = component.get("MavenCoordinates")
        if not c:
            continue
        key = f"{c['GroupId']}:{c['ArtifactId']}:{c.get('Classifier') or ''}:{c['Version']}"
        found[key] = component.get("Scope", "")
    return found


def ratio(hit, total):
    return hit / total if total else 1.0


class Tally:
    def __init__(self):
        self.both = self.ours = self.theirs = 0

    def add(self, ours, theirs):
        both = len(set(ours) & set(theirs))
        self.both += both
        self.ours += len(ours)
        self.theirs += len(theirs)
        return ratio(both, len(ours)), ratio(both, len(theirs))

    def text(self):
        return (f"precision {ratio(self.both, self.ours):.3f} recall "
                f"{ratio(self.both, self.theirs):.3f} ({self.both} shared, {self.ours} ours, "
                f"{self.theirs} Maven's)")


def shipped(listing):
    return {k: s for k, s in listing.items() if s in ("compile", "runtime")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("tree")
    parser.add_argument("--list-name", default=".mvn-deps.txt")
    parser.add_argument("--quiet", action="store_true", help="figures only, no differences")
    args = parser.parse_args()

    with open(args.output, encoding="utf-8") as f:
        output = json.load(f)
    base = output.get("Dir") or args.tree
    all_scopes, shipping = Tally(), Tally()
    compared = 0
    for key, module in sorted(output.get("Modules", {}).items()):
        if module.get("Strategy") != "MAVEN":
            continue
        module_file = module.get("ModuleFile") or key
        if not os.path.isabs(module_file):
            module_file = os.path.join(base, module_file)
        relative = os.path.relpath(os.path.dirname(module_file), base)
        listing = os.path.join(args.tree, relative, args.list_name)
        if not os.path.exists(listing):
            print(f"{relative}: no {args.list_name}, skipped")
            continue
        compared += 1
        ours, theirs = our_list(module), maven_list(listing)
        p_all, r_all = all_scopes.add(ours, theirs)
        p_run, r_run = shipping.add(shipped(ours), shipped(theirs))
        print(f"{relative}: all {p_all:.3f}/{r_all:.3f}  compile+runtime {p_run:.3f}/{r_run:.3f}")
        if args.quiet:
            continue
        for k in sorted(set(ours) - set(theirs)):
            print(f"    only ours:  {k} ({ours[k]})")
        for k in sorted(set(theirs) - set(ours)):
            print(f"    only Maven: {k} ({theirs[k]})")
        for k in sorted(set(ours) & set(theirs)):
            if ours[k] != theirs[k]:
                print(f"    scope:      {k} ours {ours[k]}, Maven {theirs[k]}")
    print(f"modules compared: {compared}")
    print(f"all scopes:       {all_scopes.text()}")
    print(f"compile+runtime:  {shipping.text()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
