#!/usr/bin/env python3
"""Checks the README and the manual in docs/ against each other and against
the program, so that neither drifts:

  docs_test.py links SOURCE        every link and picture resolves, headings
                                   included, README and manual link each other,
                                   and no page holds a merge's conflict marks
  docs_test.py coverage SOURCE BIN every option of --help, every script command
                                   and every window key has its row in exactly one
                                   page of the manual
  docs_test.py commands SOURCE BIN every command the docs show to be run
                                   (`build/bobblekin ...`, a script's first line,
                                   docs/install.md's install and its removal)
                                   runs, and writes the files it names
  docs_test.py package-commands SOURCE
                                   prints docs/install.md's commands of the
                                   Debian package, which CI runs as they stand
                                   (scripts/install-package-check.sh)
"""
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile


def fail(message):
    print(f"docs_test: {message}", file=sys.stderr)
    sys.exit(1)


def manual_pages(source):
    return sorted((source / "docs").glob("*.md"))


def all_pages(source):
    return [source / "README.md"] + manual_pages(source)


def markdown_lines(text):
    """Each line of a Markdown text with whether it is code (in a fenced or
    an indented block); fence lines are left out, and an indented code line
    loses its indent."""
    fenced = False
    previous_blank = True
    in_indented = False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            yield True, line
            continue
        if line.startswith("    ") and (previous_blank or in_indented):
            in_indented = True
            yield True, line[4:]
            continue
        in_indented = False
        previous_blank = not line.strip()
        yield False, line


def prose_lines(text):
    """The lines of a Markdown text outside code blocks, fenced or indented."""
    return (line for code, line in markdown_lines(text) if not code)


def code_lines(text):
    """The lines of a Markdown text's code blocks, fenced or indented."""
    return (line for code, line in markdown_lines(text) if code)


def heading_anchors(text):
    """The anchors a Markdown renderer gives the headings of a text."""
    anchors = set()
    for line in prose_lines(text):
        m = re.match(r"#+\s+(.*)", line)
        if m:
            title = m.group(1).strip().lower()
            anchors.add(re.sub(r"[^\w\- ]", "", title).replace(" ", "-"))
    return anchors


LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HTML_LINK = re.compile(r"<(?:img|a)\b[^>]*?\b(?:src|href)=\"([^\"]+)\"")


def links(text):
    for line in prose_lines(text):
        # Inline code is no link.
        line = re.sub(r"`[^`]*`", "", line)
        yield from LINK.findall(line)
        yield from HTML_LINK.findall(line)


def check_links(source):
    problems = []
    linked_from_readme = set()
    for page in all_pages(source):
        text = page.read_text(encoding="utf-8")
        if re.search(r"^(<{7}|={7}|>{7})( |$)", text, re.M):
            problems.append(f"{page.relative_to(source)} holds the marks of a merge left unresolved")
        for target in links(text):
            if re.match(r"[a-z]+:", target):
                continue  # a web address: not ours to check here
            path, _, anchor = target.partition("#")
            resolved = (page.parent / path).resolve() if path else page.resolve()
            name = page.relative_to(source)
            if not resolved.is_file():
                problems.append(f"{name}: the link {target} leads to no file")
                continue
            if anchor and resolved.suffix == ".md":
                if anchor not in heading_anchors(resolved.read_text(encoding="utf-8")):
                    problems.append(f"{name}: the link {target} leads to no heading")
            if page.name == "README.md" and page.parent == source:
                linked_from_readme.add(resolved)
        if page.parent != source and (source / "README.md").resolve() not in {
                (page.parent / t.partition("#")[0]).resolve() for t in links(text)}:
            problems.append(f"{page.relative_to(source)} does not link back to the README")
    for page in manual_pages(source):
        if page.resolve() not in linked_from_readme:
            problems.append(f"the README does not link the manual page {page.relative_to(source)}")
    return problems


def first_cells(text):
    """The first cell of every table row below a table's heading row."""
    lines = list(prose_lines(text))
    for i, line in enumerate(lines):
        separator = re.compile(r"\|\s*:?-+")
        if line.startswith("|") and not separator.match(line) and \
                not (i + 1 < len(lines) and separator.match(lines[i + 1])):
            yield re.split(r"(?<!\\)\|", line)[1].replace("\\|", "|").strip()


def code_name(cell):
    """What a cell that starts with code names: `--scale N` names --scale."""
    m = re.match(r"`([^` ]+)", cell)
    return m.group(1) if m else None


def help_options(help_text):
    options = []
    for line in help_text.splitlines():
        m = re.match(r"\s+(?:-\w,)?(--[a-z][a-z-]*)", line)
        if m:
            options.append(m.group(1))
    return options


def help_window_keys(help_text):
    """The keys of the window's part of --help: the text before the column
    where the descriptions start."""
    keys = []
    section = help_text.split("Keys of the window", 1)[1].split("\n\n", 1)[0]
    entries = section.splitlines()[1:]
    column = re.match(r"  \S.*?\s{2,}", entries[0]).end()
    for line in entries:
        label = line[:column].strip()
        if label:
            keys.append(label)
    return keys


def script_commands(binary):
    with tempfile.TemporaryDirectory() as folder:
        script = pathlib.Path(folder) / "unknown.txt"
        script.write_text("no-such-command\n")
        run = subprocess.run([binary, "--headless", "--script", str(script)],
                             capture_output=True, text=True, cwd=folder)
    m = re.search(r"use (.*)$", run.stderr, re.M)
    if run.returncode == 0 or not m:
        fail(f"an unknown script command did not get the list of commands: {run.stderr!r}")
    return re.split(r", | or ", m.group(1).strip())


def check_coverage(source, binary):
    help_text = subprocess.run([binary, "--help"], capture_output=True, text=True, check=True).stdout
    kinds = [("option", help_options(help_text), code_name),
             ("window key", help_window_keys(help_text), lambda cell: cell.replace("`", "")),
             ("script command", script_commands(binary), code_name)]
    problems = []
    pages = {page.relative_to(source): list(first_cells(page.read_text(encoding="utf-8")))
             for page in manual_pages(source)}
    for kind, names, row_name in kinds:
        if not names:
            problems.append(f"found no {kind} in the program's own list")
        for name in names:
            holders = [str(page) for page, cells in pages.items()
                       for cell in cells if row_name(cell) == name]
            if len(holders) != 1:
                where = ", ".join(holders) if holders else "no page"
                problems.append(f"the {kind} {name} has a row in {where}, not in exactly one page")
    return problems


def output_files(args):
    """The files a command line names as outputs."""
    return [args[i + 1] for i, a in enumerate(args[:-1]) if a in ("--wav", "--video", "--trace")]


PACKAGE_HEADING = "## As a Debian package"


def install_commands(source):
    """docs/install.md's commands, each with whether it is one of the Debian
    package's (in the code under PACKAGE_HEADING)."""
    heading = None
    for code, line in markdown_lines((source / "docs" / "install.md").read_text(encoding="utf-8")):
        if not code and line.startswith("#"):
            heading = line.strip()
        elif code and line.strip():
            yield heading == PACKAGE_HEADING, line.strip()


def check_install(source, binary):
    """docs/install.md's install into ~/.local and its removal, run in a home
    of their own against the build: the installed program runs, and the
    removal leaves no file and no folder of bobblekin's behind. Every other
    command of the page is the Debian package's, which CI runs; a command
    the page shows that nobody runs is a fault."""
    problems = []
    build = pathlib.Path(binary).parent
    manifest = build / "install_manifest.txt"
    commands = [line for package, line in install_commands(source) if not package]
    if not any(line.startswith("cmake --install") for line in commands):
        return ["docs/install.md: no `cmake --install` command found"]
    package_commands = [line for package, line in install_commands(source) if package]
    if not package_commands:
        problems.append(f"docs/install.md: no command found under '{PACKAGE_HEADING}'")
    # The package's file name carries the version the program says it is.
    version = subprocess.run([binary, "--version"], capture_output=True, text=True).stdout.split("\n")[0].split(" ")[-1]
    for line in package_commands:
        for named in re.findall(r"bobblekin_([^_ ]+)_", line):
            if named != version:
                problems.append(f"docs/install.md: `{line}` names version {named}, not {version}")
    # The build's own list of what a person installed is kept as it was.
    kept = manifest.read_bytes() if manifest.exists() else None
    try:
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            home = folder / "home"
            home.mkdir()
            (folder / "build").symlink_to(build)
            env = dict(os.environ, HOME=str(home))
            for line in commands:
                if not re.match(r"(cmake --install build |xargs rm < build/install_manifest\.txt$|rmdir ~/\.local/)", line):
                    problems.append(f"docs/install.md: `{line}` is a command the docs test does not know to run")
                    continue
                run = subprocess.run(["bash", "-c", line], capture_output=True, text=True, cwd=folder, env=env)
                if run.returncode != 0:
                    problems.append(f"docs/install.md: `{line}` failed: {run.stderr.strip()}")
                    return problems
                if line.startswith("cmake --install"):
                    installed = subprocess.run([str(home / ".local/bin/bobblekin"), "--version"],
                                               capture_output=True, text=True)
                    if installed.returncode != 0 or "MIT licence" not in installed.stdout:
                        problems.append(f"docs/install.md: after `{line}` the installed program does not run")
                print(f"docs_test: docs/install.md: `{line}` ok")
            left = [p for p in (home / ".local").rglob("*") if p.is_file() or "bobblekin" in p.name]
            if left:
                problems.append("docs/install.md: the removal leaves behind " +
                                ", ".join(str(p.relative_to(home)) for p in left[:5]))
    finally:
        if kept is None:
            manifest.unlink(missing_ok=True)
        else:
            manifest.write_bytes(kept)
    return problems


def check_commands(source, binary):
    problems = []
    ran = 0
    for page in all_pages(source):
        name = page.relative_to(source)
        for line in code_lines(page.read_text(encoding="utf-8")):
            with tempfile.TemporaryDirectory() as folder:
                folder = pathlib.Path(folder)
                # From the top of the repository, as the docs say: its examples
                # are there, the outputs land in a folder of their own.
                (folder / "examples").symlink_to(source / "examples")
                if line.startswith("build/bobblekin "):
                    args = [binary] + shlex.split(line)[1:]
                    scripts = [args[i + 1] for i, a in enumerate(args[:-1]) if a == "--script"]
                    expected = output_files(args)
                    for script in scripts:
                        expected += re.findall(r"^screenshot (.*)$", (folder / script).read_text(), re.M)
                elif line.startswith("# bobblekin "):
                    # A script's first line, naming its machine: a script that
                    # starts with it runs.
                    (folder / "first_line.txt").write_text(line + "\nwait 1s\n")
                    args = [binary, "--headless", "--script", "first_line.txt"]
                    expected = []
                else:
                    continue
                ran += 1
                run = subprocess.run(args, capture_output=True, text=True, cwd=folder)
                if run.returncode != 0:
                    problems.append(f"{name}: `{line}` failed: {run.stderr.strip()}")
                    continue
                for output in expected:
                    if not (folder / output).is_file() or (folder / output).stat().st_size == 0:
                        problems.append(f"{name}: `{line}` wrote no {output}")
                print(f"docs_test: {name}: `{line}` ok")
    if ran == 0:
        problems.append("found no command to run in the docs")
    return problems + check_install(source, binary)


def main():
    if len(sys.argv) < 3:
        fail(__doc__)
    what, source = sys.argv[1], pathlib.Path(sys.argv[2]).resolve()
    binary = str(pathlib.Path(sys.argv[3]).resolve()) if len(sys.argv) > 3 else None
    if what == "links":
        problems = check_links(source)
    elif what == "coverage":
        problems = check_coverage(source, binary)
    elif what == "commands":
        problems = check_commands(source, binary)
    elif what == "package-commands":
        for package, line in install_commands(source):
            if package:
                print(line)
        return
    else:
        fail(__doc__)
    for problem in problems:
        print(f"docs_test: {problem}", file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"docs_test: {what}: all passed")


if __name__ == "__main__":
    main()
