#!/usr/bin/env python3
"""Validates SBOM documents against the official JSON schemas, offline.

usage: validate_sbom.py SCHEMA_DIR (cyclonedx|spdx) FILE...

SCHEMA_DIR holds bom-1.6.schema.json with the two schemas it refers to (spdx.schema.json,
jsf-0.82.schema.json) and spdx-2.3.schema.json. Uses Debian's python3-jsonschema only; the
relative references of the CycloneDX schema are resolved to the files beside it. Prints one line
per file and exits 1 when any document does not validate.
"""
import json
import os
import sys

import jsonschema


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def validator(schema_dir, kind):
    if kind == "spdx":
        schema = load(os.path.join(schema_dir, "spdx-2.3.schema.json"))
        store = {}
    else:
        schema = load(os.path.join(schema_dir, "bom-1.6.schema.json"))
        store = {}
        for name in ("spdx.schema.json", "jsf-0.82.schema.json"):
            referred = load(os.path.join(schema_dir, name))
            store[name] = referred
            if "$id" in referred:
                store[referred["$id"]] = referred
    cls = jsonschema.validators.validator_for(schema)
    resolver = jsonschema.RefResolver(
        base_uri="file://" + os.path.abspath(schema_dir) + "/", referrer=schema, store=store)
    return cls(schema, resolver=resolver)


def main(argv):
    if len(argv) < 4 or argv[2] not in ("cyclonedx", "spdx"):
        print(__doc__, file=sys.stderr)
        return 2
    check = validator(argv[1], argv[2])
    failed = False
    for path in argv[3:]:
        errors = sorted(check.iter_errors(load(path)), key=lambda e: list(e.path))
        if errors:
            failed = True
            for e in errors[:20]:
                print("%s: INVALID at %s: %s" % (path, "/".join(str(p) for p in e.path), e.message))
        else:
            print("%s: valid" % path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
