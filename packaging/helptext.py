"""Reads a program's own --help, so that its manual page and shell completion say the same."""

import os
import re
import subprocess

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)(?:[ =]<?([A-Z][A-Z0-9_]*|[a-z0-9]+(?:\|[a-z0-9]+)+)>?)?")


def run_help(program, args):
    """The text a program prints for args, run by its name so that no build path shows."""
    directory, name = os.path.split(os.path.abspath(program))
    env = dict(os.environ)
    env["PATH"] = directory + os.pathsep + env.get("PATH", "")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.setdefault("XDG_RUNTIME_DIR", "/tmp")
    result = subprocess.run([name] + args, env=env, capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        return None
    return result.stdout.strip("\n") or None


HEADING = re.compile(r"^\s*commands\s*:?\s*$", re.IGNORECASE)


def split(help_text):
    """The help text's lines outside its commands list, and the lines of that list."""
    outside, inside = [], []
    in_section = False
    for line in help_text.splitlines():
        if HEADING.match(line):
            in_section = True
            continue
        if in_section and line.strip() and not line.startswith(" "):
            in_section = False
        (inside if in_section else outside).append(line)
    return outside, inside


def commands(help_text):
    """The commands listed under a "commands:" heading, each with the rest of its line."""
    found = []
    for line in split(help_text)[1]:
        match = re.match(r"^\s{1,8}([a-z][a-z0-9-]*)(\s.*)?$", line)
        if match:
            found.append((match.group(1), (match.group(2) or "").strip()))
    return found


def options(text):
    """Every option a text names: {name: value} where value is None for a flag, a list of
    words for a choice (a|b), or the placeholder of a free value (FILE, SECONDS)."""
    found = {}
    for name, value in OPTION.findall(text):
        if name in ("-h",):
            continue
        if "|" in value:
            found[name] = value.split("|")
        elif value:
            found.setdefault(name, value)
            if found[name] is None:
                found[name] = value
        else:
            found.setdefault(name, None)
    return found


def global_part(help_text):
    """The help text without its commands list: the usage and the global options."""
    return "\n".join(split(help_text)[0])


def command_help(program, name, usage_line, global_help=None):
    """The command's own help where the program has one, else its line in the list."""
    for args in (["help", name], [name, "--help"]):
        text = run_help(program, args)
        if text and text != global_help:
            return text
    return name + (" " + usage_line if usage_line else "")


PLACEHOLDER = re.compile(r"^[A-Z][A-Z0-9_]*$")
WORD = re.compile(r"^[a-z][a-z0-9-]*$")


def top_level_alternatives(synopsis):
    """A synopsis's alternatives ("add IP_NUM | remove IP_NUM"), split at the bars outside
    brackets, so that "[--line IP_NUM | --random]" stays one."""
    parts, depth, current = [], 0, ""
    i = 0
    while i < len(synopsis):
        c = synopsis[i]
        depth += {"[": 1, "]": -1}.get(c, 0)
        if depth == 0 and synopsis.startswith(" | ", i):
            parts.append(current)
            current = ""
            i += 3
            continue
        current += c
        i += 1
    return [p.strip() for p in parts + [current] if p.strip()]


def positionals(synopsis, valued):
    """What a command takes besides its options: (words, first, after). words are the
    subcommand words of its first operand ("on", "off"); first the placeholder of a first
    operand that is no word ("PROVINCE"); after maps a word to the placeholder that follows it
    ("add" -> "IP_NUM"). valued names the options that take a value."""
    words, first, after = [], None, {}
    for alternative in top_level_alternatives(synopsis):
        tokens = alternative.replace("[", " ").replace("]", " ").split()
        operands, skip = [], False
        for token in tokens:
            if skip:
                skip = False
            elif token.startswith("-"):
                skip = "|" not in token and token in valued
            elif token != "|":
                operands.append(token)
        if not operands:
            continue
        head = operands[0]
        if WORD.match(head):
            if head not in words:
                words.append(head)
            if len(operands) > 1 and PLACEHOLDER.match(operands[1]):
                after[head] = operands[1]
        elif PLACEHOLDER.match(head) and first is None:
            first = head
    return words, first, after


def synopsis(help_text, name):
    """The part of a command's usage line after its name."""
    for line in help_text.splitlines():
        match = re.match(r"^usage:.*?\s" + re.escape(name) + r"(?:\s+(.*))?$", line)
        if match:
            return (match.group(1) or "").strip()
    return ""
