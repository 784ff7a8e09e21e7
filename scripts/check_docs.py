#!/usr/bin/env python3
"""Checks that the documents still match the program. Fails (exit 1, each finding on a line) on:
- a Markdown table that does not render as one: a row outside a table (after a paragraph), a
  table without its delimiter row, a row with another number of cells than its header;
- a command in the README that does not exist: a script, a program of build/bin, a labelctl
  command or a labelsim option that is not there;
- a labelctl command of `labelctl --help` that the man page or the command table of
  docs/labelctl.md does not list;
- a folder of src/ (and of src/windows/) that the README's layout table leaves out.
Usage: check_docs.py BUILD_DIR (a finished build: the programs and the man pages)."""
import gzip
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
findings = []


def find(where, what):
    findings.append(f"{where}: {what}")


def cells(row):
    # A cell ends at every | that is not escaped (in code spans too, as tables want it).
    return len(re.findall(r"(?<!\\)\|", row.strip().strip("|"))) + 1


def markdown_lines(path):
    """The lines of a Markdown file with their numbers, code blocks left out."""
    fenced = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        yield number, ("" if fenced or line.startswith("    ") else line)


def check_tables(path):
    lines = list(markdown_lines(path))
    in_table, header_cells, delimiter = False, 0, -1
    for i, (number, line) in enumerate(lines):
        where = f"{path.relative_to(ROOT)}:{number}"
        if not line.startswith("|"):
            in_table = False
            continue
        if in_table:
            if i != delimiter and cells(line) != header_cells:
                find(where, f"a table row of {cells(line)} cells under a header of {header_cells}")
            continue
        following = lines[i + 1][1] if i + 1 < len(lines) else ""
        if not re.fullmatch(r"\|(\s*:?-+:?\s*\|)+", following.strip()):
            find(where, "a table row outside a table (it shows as plain text): no header and delimiter row above it")
            continue
        if i > 0 and lines[i - 1][1].strip():
            find(where, "a table must follow an empty line")
        in_table, header_cells, delimiter = True, cells(line), i + 1
        if cells(following) != header_cells:
            find(where, "the delimiter row has another number of cells than the header")


def labelctl_commands(help_text):
    """The commands of labelctl's --help: "test", "params get", ... (a command with subcommands
    gives one entry for each)."""
    commands = set()
    section = help_text.split("\ncommands:\n", 1)[1].split("\n\n", 1)[0]
    for line in section.splitlines():
        if not re.match(r"  [a-z]", line):
            continue
        usage = re.split(r"\s{2,}", line.strip())[0]
        alternatives = [a.split() for a in usage.split(" | ")]
        first = alternatives[0]
        has_subcommands = len(first) > 1 and re.fullmatch(r"[a-z][a-z-]*", first[1])
        word = first[0]
        commands.add(word)
        for alternative in alternatives:
            if alternative[0] == word and len(alternative) > 1:
                alternative = alternative[1:]
            if not re.fullmatch(r"[a-z][a-z-]*", alternative[0]):
                continue
            commands.add(f"{word} {alternative[0]}" if has_subcommands else alternative[0])
    return commands


# Options of labelctl that take a value, before the command word.
VALUE_OPTIONS = {"--files", "--printer", "--model", "--port", "--timeout", "--pace"}


def check_readme_commands(build, commands, labelsim_help):
    path = ROOT / "README.md"
    text = path.read_text(encoding="utf-8")
    blocks = [line for line in text.splitlines() if line.startswith("    ")]
    blocks += re.findall(r"`([^`\n]+)`", text)
    for line in blocks:
        line = re.sub(r"\s#\s.*", "", line)
        for script in re.findall(r"\bscripts/[\w./-]+\.(?:sh|py)\b", line):
            if not (ROOT / script).is_file():
                find("README.md", f"{script} does not exist ({line.strip()})")
        for doc in re.findall(r"\bdocs/[\w.-]+\.md\b", line):
            if not (ROOT / doc).is_file():
                find("README.md", f"{doc} does not exist")
        for part in re.split(r"[;&|]+|\bdo\b", line):
            words = part.split()
            if not words or not words[0].startswith("build/bin/"):
                continue
            program = words[0][len("build/bin/"):]
            if not (build / "bin" / program).is_file():
                find("README.md", f"no program {words[0]} ({part.strip()})")
            elif program == "labelctl":
                check_labelctl_line(words[1:], commands, part.strip())
            elif program == "labelsim":
                for option in (w.split("=")[0] for w in words[1:] if w.startswith("--")):
                    if not re.search(re.escape(option) + r"\b", labelsim_help):
                        find("README.md", f"labelsim has no option {option} ({part.strip()})")


def check_labelctl_line(words, commands, line):
    i = 0
    while i < len(words) and words[i].startswith("-"):
        i += 2 if words[i] in VALUE_OPTIONS else 1
    if i >= len(words):
        return
    word = words[i]
    if word not in commands:
        find("README.md", f"labelctl has no command {word} ({line})")
        return
    subcommands = {c.split()[1] for c in commands if c.startswith(word + " ")}
    if subcommands and (i + 1 >= len(words) or words[i + 1] not in subcommands):
        find("README.md", f"labelctl {word} takes one of {', '.join(sorted(subcommands))} ({line})")


def command_table_entries(path):
    """The first cells of the rows of docs/labelctl.md's tables, as text."""
    entries = []
    for _, line in markdown_lines(path):
        if line.startswith("|"):
            first = re.split(r"(?<!\\)\|", line.strip().strip("|"))[0]
            entries.append(first.replace("\\|", "|").replace("`", ""))
    return entries


def check_commands_listed(build, commands):
    page = gzip.decompress((build / "packaging/man/labelctl.1.gz").read_bytes()).decode()
    page = re.sub(r"\\f[BIRP]", "", page.replace("\\-", "-").replace("\\e", "\\"))
    entries = command_table_entries(ROOT / "docs/labelctl.md")
    page = re.sub(r"(?m)^\\&", "", page)
    listed = labelctl_commands(page) if "\ncommands:\n" in page else set()
    for command in sorted(commands):
        if command not in listed:
            find("labelctl.1", f"does not list {command} (labelctl --help does)")
        if not any(re.match(re.escape(command) + r"(?![\w-])", e.strip()) or
                   re.search(r",\s*" + re.escape(command) + r"(?![\w-])", e) for e in entries):
            find("docs/labelctl.md", f"the command table does not list {command} (labelctl --help does)")


def check_layout_table():
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    folders = [p for p in sorted((ROOT / "src").iterdir()) if p.is_dir() and p.name != "windows"]
    folders += [p for p in sorted((ROOT / "src/windows").iterdir()) if p.is_dir()]
    for folder in folders:
        name = folder.relative_to(ROOT).as_posix()
        if f"| `{name}` |" not in text:
            find("README.md", f"the layout table leaves out {name}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = Path(sys.argv[1]).resolve()

    def help_of(program):
        return subprocess.run([build / "bin" / program, "--help"], capture_output=True, text=True,
                              check=True).stdout

    for path in [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]:
        check_tables(path)
    commands = labelctl_commands(help_of("labelctl"))
    check_readme_commands(build, commands, help_of("labelsim"))
    check_commands_listed(build, commands)
    check_layout_table()
    for finding in findings:
        print(finding, file=sys.stderr)
    if findings:
        sys.exit(f"{len(findings)} finding(s): the documents no longer match the program")
    print(f"Documents checked: {len(commands)} labelctl commands listed, tables whole, README commands exist.")


if __name__ == "__main__":
    main()
