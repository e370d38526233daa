#!/usr/bin/env python3
"""Generates the NuGet benchmark: a static NuGet v3 feed and a 30-project .NET solution.

<work>/feed: index.json (PackageBaseAddress) and the flat container <id>/index.json,
<id>/<v>/<id>.<v>.nupkg for 1,000 packages (1 to 3 versions each, .nuspec dependency groups for
net45, netstandard2.0 and net6.0, minimum versions, bounded ranges and diamonds: package i
depends on packages below it, so many paths meet) plus microsoft.netcore.app.ref 6.0.0.
<work>/tree: Bench.sln, NuGet.Config naming the feed (the port is filled in by run_nuget.sh)
and 30 projects (net6.0, netstandard2.0, net48, one multi-targeted) with 8 package references
each and a project reference to the previous project.

usage: gen_nuget.py <work dir>
"""
import io
import json
import os
import random
import sys
import zipfile

COUNT = 1000
PROJECTS = 30
GROUPS = [".NETFramework4.5", ".NETStandard2.0", "net6.0"]
LIB = {".NETFramework4.5": "net45", ".NETStandard2.0": "netstandard2.0", "net6.0": "net6.0"}


def versions_of(i):
    return ["1.0.0", "1.1.0", "2.0.0"][: 1 + i % 3]


def pkg_id(i):
    return "Bench.Pkg%04d" % i


def nupkg(pid, version, groups):
    deps = "<dependencies>"
    for tfm, entries in groups.items():
        deps += '<group targetFramework="%s">' % tfm
        deps += "".join('<dependency id="%s" version="%s" exclude="Build,Analyzers" />' % e
                        for e in entries)
        deps += "</group>"
    deps += "</dependencies>"
    nuspec = ('<?xml version="1.0" encoding="utf-8"?>\n<package xmlns="http://schemas.microsoft.'
              'com/packaging/2013/05/nuspec.xsd"><metadata><id>%s</id><version>%s</version>'
              "<authors>bench</authors><description>synthetic</description>%s</metadata>"
              "</package>\n" % (pid, version, deps))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(pid + ".nuspec", nuspec)
        for tfm in groups or {".NETStandard2.0": []}:
            z.writestr("lib/%s/%s.dll" % (LIB[tfm], pid), "MZ" + "\0" * 64)
        z.writestr("[Content_Types].xml", "<Types/>")
    return buf.getvalue()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def range_for(rng, j):
    vs = versions_of(j)
    kind = rng.random()
    if kind < 0.5:
        return vs[0]                       # minimum version, optimal
    if kind < 0.8:
        return "[%s, 3.0.0)" % rng.choice(vs)  # bounded range
    return "[1.0.0, )"


def main():
    work = sys.argv[1]
    rng = random.Random(42)
    feed = os.path.join(work, "feed")
    write(os.path.join(feed, "index.json"), json.dumps({"version": "3.0.0", "resources": [
        {"@id": "FEED_URL/flat/", "@type": "PackageBaseAddress/3.0.0"}]}))
    packages = [(pkg_id(i), versions_of(i), i) for i in range(COUNT)]
    packages.append(("Microsoft.NETCore.App.Ref", ["6.0.0"], -1))
    for pid, vs, i in packages:
        lower = pid.lower()
        write(os.path.join(feed, "flat", lower, "index.json"), json.dumps({"versions": vs}))
        for v in vs:
            groups = {}
            if i > 0:
                for g in GROUPS:
                    n = rng.randint(0, 4)
                    # Dependencies on lower-numbered packages, mostly near ones: deep chains
                    # that meet again (diamonds).
                    picks = sorted({max(0, i - rng.randint(1, 40)) for _ in range(n)})
                    groups[g] = [(pkg_id(j), range_for(rng, j)) for j in picks]
            write(os.path.join(feed, "flat", lower, v, "%s.%s.nupkg" % (lower, v)),
                  nupkg(pid, v, groups))

    tree = os.path.join(work, "tree")
    sln = "Microsoft Visual Studio Solution File, Format Version 12.00\n"
    frameworks = ["net6.0", "netstandard2.0", "net48"]
    for p in range(PROJECTS):
        name = "Project%02d" % p
        sln += 'Project("{}") = "%s", "%s\\%s.csproj", "{}"\nEndProject\n' % (name, name, name)
        tf = "<TargetFramework>%s</TargetFramework>" % frameworks[p % 3]
        if p == PROJECTS - 1:
            tf = "<TargetFrameworks>net6.0;net48</TargetFrameworks>"
        refs = "".join('<PackageReference Include="%s" Version="%s" />'
                       % (pkg_id(j), range_for(rng, j))
                       for j in sorted(rng.sample(range(500, COUNT), 8)))
        if p > 0:
            refs += '<ProjectReference Include="..\\Project%02d\\Project%02d.csproj" />' % (p - 1, p - 1)
        write(os.path.join(tree, name, name + ".csproj"),
              '<Project Sdk="Microsoft.NET.Sdk"><PropertyGroup>%s</PropertyGroup>'
              "<ItemGroup>%s</ItemGroup></Project>\n" % (tf, refs))
    write(os.path.join(tree, "Bench.sln"), sln)


if __name__ == "__main__":
    main()
