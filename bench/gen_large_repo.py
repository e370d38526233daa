#!/usr/bin/env python3
"""Writes a repository and a source tree shaped like a large real project, for timing tarnwick.

The tree: an aggregator (packaging pom) whose dependency management imports two BOMs and
manages the tree's own modules, four intermediate parents (each a module of the aggregator,
with properties and dependencies every child inherits) and 60 leaf modules below them that
depend on repository artifacts (mostly without versions: the BOMs give them), on earlier
modules and on test libraries.

The repository: an organisation parent, family parents below it, a platform BOM that imports a
second BOM, artifacts in six layers (every layer depends on the next one; some in two versions),
and shaded jars: their published POM uses the shade plugin and lists fewer dependencies than
the complete POM the jar carries at META-INF/maven/<group>/<artifact>/pom.xml.

usage: gen_large_repo.py OUT_DIR [--modules N] [--seed N]
       (writes OUT_DIR/repo, shared with gen_repo.py, and OUT_DIR/large-tree)
"""
import argparse
import io
import os
import random
import zipfile

from gen_repo import dep_xml, repo_path, write

GROUP = "bench.large"
ORG = "bench.large.org"
LAYERS = 6
PER_LAYER = 120
FAMILIES = 6
SHADED = 12
INTERMEDIATE = ["core", "services", "web", "tools"]


def name(layer, i):
    return "lib%d-%03d" % (layer, i)


def pom(coords, parent=None, packaging=None, props=(), managed=(), deps=(), modules=(),
        plugins=()):
    g, a, v = coords
    s = '<?xml version="1.0" encoding="UTF-8"?>\n<project xmlns="http://maven.apache.org/POM/4.0.0">\n'
    s += "  <modelVersion>4.0.0</modelVersion>\n"
    if parent:
        pg, pa, pv, rel = parent
        s += "  <parent>\n    <groupId>%s</groupId>\n    <artifactId>%s</artifactId>\n" % (pg, pa)
        s += "    <version>%s</version>\n" % pv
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
        s += "  <properties>\n" + "".join("    <%s>%s</%s>\n" % (k, x, k) for k, x in props)
        s += "  </properties>\n"
    if modules:
        s += "  <modules>\n" + "".join("    <module>%s</module>\n" % m for m in modules)
        s += "  </modules>\n"
    if managed:
        s += "  <dependencyManagement>\n    <dependencies>\n" + "".join(managed)
        s += "    </dependencies>\n  </dependencyManagement>\n"
    if deps:
        s += "  <dependencies>\n" + "".join(deps) + "  </dependencies>\n"
    if plugins:
        s += "  <build>\n    <plugins>\n"
        for pg, pa in plugins:
            s += "      <plugin><groupId>%s</groupId><artifactId>%s</artifactId></plugin>\n" % (pg, pa)
        s += "    </plugins>\n  </build>\n"
    return s + "</project>\n"


def import_xml(group, artifact, version):
    return ("      <dependency><groupId>%s</groupId><artifactId>%s</artifactId>"
            "<version>%s</version><type>pom</type><scope>import</scope></dependency>\n"
            % (group, artifact, version))


def jar_bytes(group, artifact, version, full_pom=None):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        stamp = (2024, 1, 1, 0, 0, 0)
        z.writestr(zipfile.ZipInfo("META-INF/MANIFEST.MF", stamp), "Manifest-Version: 1.0\r\n\r\n")
        z.writestr(zipfile.ZipInfo("META-INF/maven/%s/%s/pom.properties" % (group, artifact), stamp),
                   "groupId=%s\nartifactId=%s\nversion=%s\n" % (group, artifact, version))
        if full_pom is not None:
            z.writestr(zipfile.ZipInfo("META-INF/maven/%s/%s/pom.xml" % (group, artifact), stamp),
                       full_pom)
    return buf.getvalue()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--modules", type=int, default=60)
    ap.add_argument("--seed", type=int, default=11)
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    repo = os.path.join(args.out, "repo")
    tree = os.path.join(args.out, "large-tree")
    poms = 0

    versions = {}
    for layer in range(LAYERS):
        for i in range(PER_LAYER):
            versions[(layer, i)] = ["2.0", "2.1"] if rnd.random() < 0.15 else ["2.0"]

    # The organisation parent and the family parents (properties, managed test libraries).
    write(repo_path(repo, ORG, "org-parent", "7", "pom"),
          pom((ORG, "org-parent", "7"), packaging="pom",
              props=[("project.build.sourceEncoding", "UTF-8"), ("org.release", "7")]))
    poms += 1
    for f in range(FAMILIES):
        managed = [dep_xml(GROUP, name(LAYERS - 1, t), "2.0", scope="test", indent=6)
                   for t in range(f * 5, f * 5 + 5)]
        write(repo_path(repo, ORG, "family-%d" % f, "7", "pom"),
              pom((None, "family-%d" % f, None), parent=(ORG, "org-parent", "7", None),
                  packaging="pom", props=[("family.name", "family-%d" % f)], managed=managed))
        poms += 1

    # Two BOMs: the platform BOM manages the first three layers and imports the extras BOM,
    # which manages the rest.
    bom_versions = {key: vs[-1] for key, vs in versions.items()}
    platform = [dep_xml(GROUP, name(layer, i), "${v.%s}" % name(layer, i), indent=6)
                for (layer, i) in sorted(versions) if layer < 3]
    platform.append(import_xml(ORG, "extras-bom", "3.0"))
    write(repo_path(repo, ORG, "platform-bom", "3.0", "pom"),
          pom((ORG, "platform-bom", "3.0"), parent=(ORG, "org-parent", "7", None), packaging="pom",
              props=[("v.%s" % name(layer, i), bom_versions[(layer, i)])
                     for (layer, i) in sorted(versions) if layer < 3],
              managed=platform))
    extras = [dep_xml(GROUP, name(layer, i), bom_versions[(layer, i)], indent=6)
              for (layer, i) in sorted(versions) if layer >= 3]
    write(repo_path(repo, ORG, "extras-bom", "3.0", "pom"),
          pom((ORG, "extras-bom", "3.0"), packaging="pom", managed=extras))
    poms += 2

    # Artifacts; the first SHADED of layer 1 are shaded jars.
    for (layer, i), vs in sorted(versions.items()):
        family = i % FAMILIES
        for v in vs:
            deps = []
            if layer + 1 < LAYERS:
                for t in rnd.sample(range(PER_LAYER), 4):
                    target = (layer + 1, t)
                    r = rnd.random()
                    scope = "test" if r < 0.05 else ("runtime" if r < 0.15 else None)
                    excl = ()
                    if layer + 2 < LAYERS and rnd.random() < 0.08:
                        excl = [(GROUP, name(layer + 2, rnd.randrange(PER_LAYER)))]
                    deps.append(dep_xml(GROUP, name(*target), rnd.choice(versions[target]), scope,
                                        0.15 <= r < 0.18, excl))
            parent = (ORG, "family-%d" % family, "7", None)
            coords = (GROUP, name(layer, i), v)
            shaded = layer == 1 and i < SHADED
            full = None
            if shaded:
                # The complete POM names what the jar re-packages; the published one does not.
                inner = [dep_xml(GROUP, name(3, (i * 7 + k) % PER_LAYER), "2.0") for k in range(3)]
                full = pom(coords, parent=parent, deps=deps + inner)
                published = pom(coords, parent=parent, deps=deps,
                                plugins=[("org.apache.maven.plugins", "maven-shade-plugin")])
            else:
                published = pom(coords, parent=parent, deps=deps)
            write(repo_path(repo, GROUP, name(layer, i), v, "pom"), published)
            write(repo_path(repo, GROUP, name(layer, i), v, "jar"),
                  jar_bytes(GROUP, name(layer, i), v, full))
            poms += 1

    # The tree: aggregator, intermediate parents, leaf modules.
    per_parent = (args.modules + len(INTERMEDIATE) - 1) // len(INTERMEDIATE)
    leaves = []
    for m in range(args.modules):
        leaves.append((INTERMEDIATE[m // per_parent], "%s-%02d" % (INTERMEDIATE[m // per_parent], m)))
    own = [dep_xml("bench.large.app", a, "${project.version}", indent=6) for _, a in leaves]
    imports = [import_xml(ORG, "platform-bom", "3.0")]
    write(os.path.join(tree, "pom.xml"),
          pom(("bench.large.app", "app-root", "5.0.0-SNAPSHOT"),
              parent=(ORG, "org-parent", "7", ""), packaging="pom", modules=INTERMEDIATE,
              props=[("slf.version", "2.0")], managed=own + imports))
    for k, inter in enumerate(INTERMEDIATE):
        common = [dep_xml(GROUP, name(0, k * 3 + j), None) for j in range(2)]
        common.append(dep_xml(GROUP, name(LAYERS - 1, k), "2.0", scope="test"))
        children = [a for p, a in leaves if p == inter]
        write(os.path.join(tree, inter, "pom.xml"),
              pom((None, inter + "-parent", None),
                  parent=("bench.large.app", "app-root", "5.0.0-SNAPSHOT", None), packaging="pom",
                  modules=children, props=[("area", inter)], deps=common))
    for m, (inter, artifact) in enumerate(leaves):
        deps = [dep_xml(GROUP, name(rnd.choice([0, 0, 1, 2]), t), None)
                for t in rnd.sample(range(PER_LAYER), 5)]
        for j in range(min(2, m)):
            deps.append(dep_xml("bench.large.app", leaves[rnd.randrange(m)][1], None))
        if m % 5 == 0:
            deps.append(dep_xml(GROUP, name(1, m % SHADED), None))
        deps.append(dep_xml(GROUP, name(LAYERS - 1, 20 + m % 10), "2.0", scope="test"))
        write(os.path.join(tree, inter, artifact, "pom.xml"),
              pom((None, artifact, None),
                  parent=("bench.large.app", inter + "-parent", "5.0.0-SNAPSHOT", None),
                  deps=deps))
    print("wrote %d POMs (%d artifacts, %d shaded) and a tree of %d modules below %d parents under %s"
          % (poms, len(versions), SHADED, args.modules, len(INTERMEDIATE) + 1, args.out))


if __name__ == "__main__":
    main()
