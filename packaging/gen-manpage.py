#!/usr/bin/python3
"""Writes a manual page from its template and the program's own --help text.

usage: gen-manpage.py TEMPLATE PROGRAM OUTPUT VERSION DATE [--commands]

The page's section is the template's last suffix before .in (orvaneip.1.in).

The template holds what only the manual says (description, files, environment, exit status);
@HELP@ becomes the program's --help and, with --commands, @COMMANDS@ one entry per command
with that command's own help."""

import gzip
import sys

import helptext


def roff(text):
    """Text shown as written: backslashes, leading dots and minus signs escaped."""
    out = []
    for line in text.splitlines():
        line = line.replace("\\", "\\e").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        out.append(line)
    return "\n".join(out)


def preformatted(text):
    return ".nf\n" + roff(text) + "\n.fi"


def main():
    args = sys.argv[1:]
    with_commands = "--commands" in args
    args = [a for a in args if a != "--commands"]
    if len(args) != 5:
        sys.exit(__doc__)
    template, program, output, version, date = args
    with open(template, encoding="utf-8") as f:
        page = f.read()
    # A page without @HELP@ is all the manual's own (a program without --help).
    help_text = helptext.run_help(program, ["--help"]) if "@HELP@" in page else ""
    if help_text is None:
        sys.exit(f"gen-manpage: {program} --help failed")
    page = page.replace("@VERSION@", version).replace("@DATE@", date)
    if with_commands:
        entries = []
        for name, usage in helptext.commands(help_text):
            entries.append(".TP\n.B " + name + "\n" +
                           preformatted(helptext.command_help(program, name, usage, help_text)))
        page = page.replace("@HELP@", preformatted(helptext.global_part(help_text)))
        page = page.replace("@COMMANDS@", "\n".join(entries))
    else:
        page = page.replace("@HELP@", preformatted(help_text))
    # A fixed time stamp keeps the compressed page the same from one build to the next.
    with open(output, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as f:
            f.write(page.encode("utf-8"))


if __name__ == "__main__":
    main()
