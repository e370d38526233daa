#!/usr/bin/env python3
"""Writes the example's local NuGet feed: feed/<id>/<version>/<id>.<version>.nupkg.

Each package holds its .nuspec manifest and one tiny placeholder assembly per framework folder.
Run it again after changing the table below; the archives are committed beside it.
"""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

# id, version, assembly framework folders, manifest dependency groups {group framework: [(id, range)]}
PACKAGES = [
    ("Example.Logging", "1.0.0", ["netstandard2.0"], {}),
    ("Example.Logging", "1.2.0", ["netstandard2.0"],
     {".NETStandard2.0": [("Example.Text", "1.0.0")]}),
    ("Example.Logging", "2.0.0", ["netstandard2.0"], {}),
    ("Example.Json", "2.1.0", ["net45", "netstandard2.0"],
     {".NETFramework4.5": [], ".NETStandard2.0": [("Example.Text", "[1.1.0, 2.0.0)")]}),
    ("Example.Json", "3.0.0", ["netstandard2.0"], {}),
    ("Example.Text", "1.0.0", ["netstandard2.0"], {}),
    ("Example.Text", "1.1.0", ["netstandard2.0"], {}),
    ("Example.Legacy", "1.0.0", ["net45"], {}),
    ("Microsoft.NETCore.App.Ref", "6.0.0", [], {}),
    ("NETStandard.Library", "2.0.3", [], {}),
    ("Microsoft.NETFramework.ReferenceAssemblies.net472", "1.0.0", [], {}),
]


def nuspec(pkg_id, version, groups):
    deps = ""
    if groups:
        deps = "<dependencies>"
        for tfm, entries in groups.items():
            deps += '<group targetFramework="%s">' % tfm
            deps += "".join('<dependency id="%s" version="%s" />' % e for e in entries)
            deps += "</group>"
        deps += "</dependencies>"
    return ('<?xml version="1.0" encoding="utf-8"?>\n<package><metadata><id>%s</id>'
            "<version>%s</version><authors>example</authors>%s</metadata></package>\n"
            % (pkg_id, version, deps))


def main():
    for pkg_id, version, tfms, groups in PACKAGES:
        lower = pkg_id.lower()
        folder = os.path.join(HERE, "feed", lower, version)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "%s.%s.nupkg" % (lower, version))
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            # Fixed dates keep the archives byte for byte the same on every run.
            def add(name, data):
                info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data)
            add(pkg_id + ".nuspec", nuspec(pkg_id, version, groups))
            for tfm in tfms:
                add("lib/%s/%s.dll" % (tfm, pkg_id), "placeholder assembly\n")
        print(os.path.relpath(path, HERE))


if __name__ == "__main__":
    main()
