#!/usr/bin/python3
"""Checks what orvaneip-cli --json printed against the program's output schema.

usage: check-output.py SCHEMA COMMAND < LINES

Each line of standard input must be one JSON object that is COMMAND's result (the schema's
definition cmd-COMMAND) or an error object. Prints one line per fault and exits 1 when there
is any."""

import json
import sys

import jsonschema


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    schema_path, command = sys.argv[1:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    if "cmd-" + command not in schema["$defs"]:
        print(f"the schema has no definition for {command}")
        return 1
    shape = dict(schema)
    shape.pop("anyOf")
    shape["anyOf"] = [{"$ref": "#/$defs/cmd-" + command}, {"$ref": "#/$defs/error"}]
    validator = jsonschema.Draft202012Validator(shape)
    faults = 0
    for number, line in enumerate(sys.stdin, 1):
        line = line.rstrip("\n")
        if not line:
            continue
        try:
            instance = json.loads(line)
        except ValueError as e:
            print(f"{command} line {number}: not JSON ({e}): {line}")
            faults += 1
            continue
        # The branch that fits best says most about what is wrong.
        error = jsonschema.exceptions.best_match(validator.iter_errors(instance))
        if error is not None:
            where = "/".join(str(p) for p in error.absolute_path) or "(the object)"
            print(f"{command} line {number}: {where}: {error.message}: {line}")
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
