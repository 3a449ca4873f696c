#!/usr/bin/env python3
"""The manual page against the program: every option of --help, every key of
the program and of the window, and every script command the program takes is
in the page, and no option or key is in the page that --help lacks. The page
renders without a warning at 80 columns, and its headless examples run.

usage: manual_test.py BOBBLEKIN MANUAL EXAMPLES_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

binary, manual, examples = sys.argv[1:4]
failures = []


def fail(message):
    failures.append(message)


# The page as a reader sees it: overstrikes gone, words split by a hyphen at
# a line's end joined again.
render = subprocess.run(["man", "--warnings", "-l", manual], capture_output=True, text=True,
                        env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8"))
if render.returncode != 0 or render.stderr.strip():
    fail(f"man renders the page with warnings (status {render.returncode}):\n{render.stderr}")
page = re.sub(r".\x08", "", render.stdout)
page = re.sub(r"[\u2010-](\n\s+)(?=[a-z])", "", page)

sections = {}
name = None
for line in page.splitlines():
    if re.fullmatch(r"[A-Z][A-Z ]+", line):
        name = line
        sections[name] = []
    elif name:
        sections[name].append(line)
for wanted in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "SCRIPTS", "FILES", "ENVIRONMENT",
               "EXIT STATUS", "EXAMPLES", "SEE ALSO"]:
    if wanted not in sections:
        fail(f"the page has no {wanted} section")


def headings(section):
    """The terms of a section's list: lines at the section's own indent with
    their description indented below them."""
    lines = sections.get(section, []) + [""]
    return [line.strip() for line, below in zip(lines, lines[1:])
            if re.match(r"^ {7}\S", line) and re.match(r"^ {8,}\S", below)]


help_text = subprocess.run([binary, "--help"], capture_output=True, text=True, check=True).stdout
options_part, _, keys_part = help_text.partition("Keys of the program")

# Options: the same set both ways, each named with its value in words.
help_options = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", options_part)) | {"-h"}
page_terms = headings("OPTIONS")
page_options = {o for term in page_terms for o in re.findall(r"(?<![\w-])--?[a-z][a-z-]*", term)}
for option in sorted(help_options - page_options):
    fail(f"--help has {option}, the page's OPTIONS do not")
for option in sorted(page_options - help_options):
    fail(f"the page's OPTIONS have {option}, which --help does not")
for line in options_part.splitlines():
    m = re.match(r"\s+(--[a-z-]+) (\S+)", line)
    if not m:
        continue
    term = next((t for t in page_terms if re.match(re.escape(m.group(1)) + r"\b", t)), "")
    if term and not re.match(re.escape(m.group(1)) + r" \S", term):
        fail(f"the page names no value for {m.group(1)}")
for parser_word in ["TEXT", "INT", "FILE:", "in ["]:
    if any(parser_word in t for t in page_terms):
        fail(f"the page's OPTIONS show the option parser's '{parser_word}'")

# Keys: the first column of both lists of --help, and every combination
# named anywhere in them; each is a term of the page's KEYS, one to a line.
help_keys = set()
for part in re.split(r"\n\n", keys_part)[:2]:
    lines = part.splitlines()[1:]
    column = re.match(r"\s+\S+(?: \S+)*\s{2,}", lines[0]).end()
    for line in lines:
        if len(line) > 2 and line[2] != " ":
            help_keys.update(k.strip() for k in line[2:column].split(", "))
    help_keys.update(re.findall(r"(?:Ctrl|Alt|Shift)\+[A-Za-z0-9]+(?:\+[A-Za-z0-9]+)*", part))
page_keys = {k.strip() for term in headings("KEYS") for k in term.split(", ")}
for key in sorted(help_keys - page_keys):
    fail(f"--help has the key '{key}', the page's KEYS do not")
for key in sorted(page_keys - help_keys):
    fail(f"the page's KEYS have '{key}', which --help does not")

# Script commands, as the program lists them when it meets one it does not know.
with tempfile.TemporaryDirectory() as tmp:
    script = os.path.join(tmp, "unknown.txt")
    with open(script, "w") as f:
        f.write("no-such-command\n")
    refusal = subprocess.run([binary, "--headless", "--script", script], capture_output=True, text=True).stderr
    commands = re.findall(r"[a-z][a-z-]*", refusal.partition("; use ")[2])
    if not commands:
        fail(f"the program's refusal lists no commands: {refusal!r}")
    page_commands = {term.split()[0] for term in headings("SCRIPTS")}
    for command in commands:
        if command not in page_commands and command != "or":
            fail(f"the script command '{command}' is not in the page's SCRIPTS")

    # The headless examples, as written, from the example scripts.
    literal = "\n".join(sections.get("EXAMPLES", []))
    literal = re.sub(r"\\\n\s*", "", literal)
    runs = [line.strip() for line in literal.splitlines() if "$examples/" in line]
    if not runs:
        fail("the page's EXAMPLES run no example script")
    for run in runs:
        args = [a.replace("$examples", examples) for a in run.split()]
        if args[0] != "bobblekin":
            fail(f"an example does not start bobblekin: {run}")
            continue
        done = subprocess.run([binary] + args[1:], cwd=tmp, capture_output=True, text=True)
        if done.returncode != 0:
            fail(f"the example '{run}' ends with status {done.returncode}: {done.stderr}")

for message in failures:
    print("manual_test:", message, file=sys.stderr)
sys.exit(1 if failures else 0)
