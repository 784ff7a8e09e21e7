#!/usr/bin/env python3
"""Checks JSON documents, one per line, against a JSON Schema (draft 2020-12).

Usage: validate_json.py SCHEMA FILE
Each line of FILE is one document; a line may be prefixed with a label and a tab, which is
named in the report. Prints every document that does not match, with why; exit status 1 when
one does not, 2 when the schema itself is not valid.
"""
import json
import sys

import jsonschema


def main() -> int:
    schema_path, lines_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as e:
        print(f"{schema_path}: not a valid schema: {e.message}")
        return 2
    validator = jsonschema.Draft202012Validator(schema)
    bad = 0
    count = 0
    with open(lines_path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            label, _, text = line.rpartition("\t")
            count += 1
            try:
                document = json.loads(text)
            except json.JSONDecodeError as e:
                print(f"{label or number}: not JSON: {e}")
                bad += 1
                continue
            for error in validator.iter_errors(document):
                where = "/".join(str(p) for p in error.absolute_path) or "(top)"
                print(f"{label or number}: {where}: {error.message}")
                bad += 1
    print(f"{count} documents, {bad} problems")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
