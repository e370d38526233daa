#!/usr/bin/env python3
"""Writes the C++ table of the SPDX licence list from the list's licenses.json.

usage: gen_spdx_licenses.py LICENSES_JSON OUTPUT_CPP

Each licence gives its id, its name and its reference URLs (the "reference" page and every
"seeAlso" URL), in the order of the list. Run by CMake when the build is configured.
"""
import json
import sys


def literal(text):
    out = '"'
    for ch in text:
        code = ord(ch)
        if ch in '"\\':
            out += "\\" + ch
        elif 32 <= code < 127:
            out += ch
        else:
            out += "".join("\\%03o" % b for b in ch.encode("utf-8"))
    return out + '"'


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        data = json.load(f)
    lines = [
        "// Generated when the build is configured, by scripts/gen_spdx_licenses.py from",
        "// " + argv[1].replace("\n", " ") + " (SPDX licence list " +
        str(data.get("licenseListVersion", "")) + ").",
        '#include "strategies/spdx_license_list.h"',
        "",
        "namespace tw::strategies {",
        "",
        "const char kSpdxLicenseListVersionText[] = " +
        literal(str(data.get("licenseListVersion", ""))) + ";",
        "",
        "const SpdxLicenseEntry kSpdxLicenseEntries[] = {",
    ]
    count = 0
    for entry in data.get("licenses", []):
        if not isinstance(entry, dict) or not isinstance(entry.get("licenseId"), str):
            continue
        urls = []
        if isinstance(entry.get("reference"), str):
            urls.append(entry["reference"])
        for url in entry.get("seeAlso") or []:
            if isinstance(url, str):
                urls.append(url)
        lines.append("    {%s, %s, %s}," % (literal(entry["licenseId"]),
                                            literal(entry.get("name") or ""),
                                            literal("\n".join(urls))))
        count += 1
    lines += ["};", "", "const size_t kSpdxLicenseEntryCount = %d;" % count, "",
              "}  // namespace tw::strategies", ""]
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
