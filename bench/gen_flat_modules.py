#!/usr/bin/env python3
"""Writes trees for the scaling benchmark (bench/scale.sh).

  gen_flat_modules.py <dir> <N> flat-maven   N Maven modules without dependencies
  gen_flat_modules.py <dir> <N> flat-gradle  N Gradle projects without dependencies
  gen_flat_modules.py <dir> <N> reactor      N Maven modules of one reactor, each depending on
                                             the one before it (module i reaches i-1 modules,
                                             so the output grows with the square of N)

Module folders are spread over folders of 50.
"""
import os
import sys


def main():
    root, count, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(root, exist_ok=True)
    if kind == "reactor":
        modules = "".join("<module>group%03d/m%05d</module>" % (i // 50, i) for i in range(count))
        with open(os.path.join(root, "pom.xml"), "w") as f:
            f.write("<project><modelVersion>4.0.0</modelVersion><groupId>bench.reactor</groupId>"
                    "<artifactId>root</artifactId><version>1.0</version><packaging>pom</packaging>"
                    "<modules>%s</modules></project>\n" % modules)
    for i in range(count):
        folder = os.path.join(root, "group%03d" % (i // 50), "m%05d" % i)
        os.makedirs(folder, exist_ok=True)
        if kind == "flat-gradle":
            with open(os.path.join(folder, "build.gradle"), "w") as f:
                f.write("plugins { id 'java' }\ngroup = 'bench.flat'\nversion = '1.0'\n")
            continue
        group = "bench.reactor" if kind == "reactor" else "bench.flat"
        deps = ""
        if kind == "reactor" and i > 0:
            deps = ("<dependencies><dependency><groupId>bench.reactor</groupId>"
                    "<artifactId>m%05d</artifactId><version>1.0</version></dependency>"
                    "</dependencies>" % (i - 1))
        with open(os.path.join(folder, "pom.xml"), "w") as f:
            f.write("<project><modelVersion>4.0.0</modelVersion><groupId>%s</groupId>"
                    "<artifactId>m%05d</artifactId><version>1.0</version>%s</project>\n"
                    % (group, i, deps))


if __name__ == "__main__":
    main()
