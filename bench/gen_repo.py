#!/usr/bin/env python3
"""Writes a synthetic Maven repository and a 50-module source tree for timing tarnwick.

The repository holds layered artifacts (every layer depends on the next one, so the graph is
more than eight levels deep), two levels of parent POMs that manage versions, artifacts in two
versions (conflicts), many diamonds, exclusions, optional and test dependencies, and a tiny jar
for every artifact. The tree's modules depend on the first layer and on each other.

usage: gen_repo.py OUT_DIR [--layers N] [--per-layer N] [--modules N] [--seed N]
"""
import argparse
import io
import os
import random
import zipfile

GROUP = "bench.synthetic"
PARENT_GROUP = "bench.parents"


def jar_bytes(group, artifact, version):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo("META-INF/MANIFEST.MF", (2024, 1, 1, 0, 0, 0))
        z.writestr(info, "Manifest-Version: 1.0\r\n\r\n")
        info = zipfile.ZipInfo("META-INF/maven/%s/%s/pom.properties" % (group, artifact),
                               (2024, 1, 1, 0, 0, 0))
        z.writestr(info, "groupId=%s\nartifactId=%s\nversion=%s\n" % (group, artifact, version))
    return buf.getvalue()


def dep_xml(group, artifact, version=None, scope=None, optional=False, exclusions=(), indent=4):
    pad = " " * indent
    s = pad + "<dependency>\n"
    s += pad + "  <groupId>%s</groupId>\n" % group
    s += pad + "  <artifactId>%s</artifactId>\n" % artifact
    if version:
        s += pad + "  <version>%s</version>\n" % version
    if scope:
        s += pad + "  <scope>%s</scope>\n" % scope
    if optional:
        s += pad + "  <optional>true</optional>\n"
    if exclusions:
        s += pad + "  <exclusions>\n"
        for g, a in exclusions:
            s += pad + "    <exclusion><groupId>%s</groupId><artifactId>%s</artifactId></exclusion>\n" % (g, a)
        s += pad + "  </exclusions>\n"
    return s + pad + "</dependency>\n"


def pom_xml(coords, parent=None, packaging=None, props=(), managed=(), deps=(), modules=()):
    g, a, v = coords
    s = '<?xml version="1.0" encoding="UTF-8"?>\n<project xmlns="http://maven.apache.org/POM/4.0.0">\n'
    s += "  <modelVersion>4.0.0</modelVersion>\n"
    if parent:
        pg, pa, pv, rel = parent
        s += "  <parent>\n    <groupId>%s</groupId>\n    <artifactId>%s</artifactId>\n    <version>%s</version>\n" % (pg, pa, pv)
        if rel is not None:
            s += "    <relativePath>%s</relativePath>\n" % rel
        s += "  </parent>\n"
    if g:
        s += "  <groupId>%s</groupId>\n" % g
    s += "  <artifactId>%s</artifactId>\n" % a
    if v:
        s += "  <version>%s</version>\n" % v
    if packaging:
        s += "  <packaging>%s</packaging>\n" % packaging
    if props:
        s += "  <properties>\n" + "".join("    <%s>%s</%s>\n" % (k, x, k) for k, x in props) + "  </properties>\n"
    if modules:
        s += "  <modules>\n" + "".join("    <module>%s</module>\n" % m for m in modules) + "  </modules>\n"
    if managed:
        s += "  <dependencyManagement>\n    <dependencies>\n" + "".join(managed) + "    </dependencies>\n  </dependencyManagement>\n"
    if deps:
        s += "  <dependencies>\n" + "".join(deps) + "  </dependencies>\n"
    return s + "</project>\n"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as f:
        f.write(data)


def repo_path(root, g, a, v, ext):
    return os.path.join(root, *g.split("."), a, v, "%s-%s.%s" % (a, v, ext))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--layers", type=int, default=10)
    ap.add_argument("--per-layer", type=int, default=200)
    ap.add_argument("--modules", type=int, default=50)
    ap.add_argument("--parents", type=int, default=20)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    repo = os.path.join(args.out, "repo")
    tree = os.path.join(args.out, "tree")

    def name(layer, i):
        return "l%02d-a%03d" % (layer, i)

    # Some artifacts exist in two versions; dependencies pick either, so conflicts arise.
    versions = {}
    for layer in range(args.layers):
        for i in range(args.per_layer):
            versions[(layer, i)] = ["1.0", "1.1"] if rnd.random() < 0.1 else ["1.0"]

    # Parents: one root parent, then parents that each manage a slice of the artifacts.
    managed_by = {}
    parent_managed = {j: [] for j in range(args.parents)}
    for (layer, i), vs in versions.items():
        if layer > 0 and rnd.random() < 0.3:
            j = rnd.randrange(args.parents)
            managed_by[(layer, i)] = j
            parent_managed[j].append((layer, i, vs[-1]))
    pom_count = 0
    jar = {}
    write(repo_path(repo, PARENT_GROUP, "root", "1", "pom"),
          pom_xml((PARENT_GROUP, "root", "1"), packaging="pom", props=[("bench.default.version", "1.0")]))
    pom_count += 1
    for j in range(args.parents):
        managed = [dep_xml(GROUP, name(layer, i), "${managed.%s}" % name(layer, i), indent=6)
                   for layer, i, _ in parent_managed[j]]
        props = [("managed.%s" % name(layer, i), v) for layer, i, v in parent_managed[j]]
        write(repo_path(repo, PARENT_GROUP, "parent-%02d" % j, "1", "pom"),
              pom_xml((None, "parent-%02d" % j, None), parent=(PARENT_GROUP, "root", "1", None),
                      packaging="pom", props=props, managed=managed))
        pom_count += 1

    artifacts = 0
    for (layer, i), vs in versions.items():
        j = i % args.parents
        for v in vs:
            deps = []
            if layer + 1 < args.layers:
                for t in rnd.sample(range(args.per_layer), 3):
                    target = (layer + 1, t)
                    tv = rnd.choice(versions[target])
                    if managed_by.get(target) == j:
                        tv = None  # the parent's dependency management gives the version
                    excl = ()
                    if layer + 2 < args.layers and rnd.random() < 0.07:
                        excl = [(GROUP, name(layer + 2, rnd.randrange(args.per_layer)))]
                    r = rnd.random()
                    scope = "test" if r < 0.04 else ("provided" if r < 0.06 else None)
                    optional = 0.06 <= r < 0.09
                    deps.append(dep_xml(GROUP, name(*target), tv, scope, optional, excl))
            write(repo_path(repo, GROUP, name(layer, i), v, "pom"),
                  pom_xml((None, name(layer, i), v), parent=(PARENT_GROUP, "parent-%02d" % j, "1", None),
                          deps=deps))
            write(repo_path(repo, GROUP, name(layer, i), v, "jar"), jar_bytes(GROUP, name(layer, i), v))
            pom_count += 1
            artifacts += 1

    # The source tree: an aggregator whose dependency management overrides some versions for
    # the whole graph, and modules that depend on the first layer and on earlier modules.
    overrides = [dep_xml(GROUP, name(1, i), "1.0", indent=6) for i in range(0, args.per_layer, 10)]
    modules = ["m%02d" % m for m in range(args.modules)]
    write(os.path.join(tree, "pom.xml"),
          pom_xml(("bench.tree", "tree", "1.0-SNAPSHOT"), packaging="pom", modules=modules, managed=overrides))
    for m in range(args.modules):
        deps = [dep_xml(GROUP, name(0, t), rnd.choice(versions[(0, t)]))
                for t in rnd.sample(range(args.per_layer), 4)]
        if m > 0:
            deps.append(dep_xml("bench.tree", "m%02d" % (m // 2), "${project.version}"))
        deps.append(dep_xml(GROUP, name(args.layers - 1, m % args.per_layer), "1.0", scope="test"))
        write(os.path.join(tree, "m%02d" % m, "pom.xml"),
              pom_xml((None, "m%02d" % m, None), parent=("bench.tree", "tree", "1.0-SNAPSHOT", None), deps=deps))
    print("wrote %d artifacts (%d POMs) in %d layers and %d modules under %s"
          % (artifacts, pom_count, args.layers, args.modules, args.out))


if __name__ == "__main__":
    main()
