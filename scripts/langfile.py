#!/usr/bin/env python3
"""Edit the language file, which is stored in UTF-16 LE with a byte-order mark.

  langfile.py export FILE.ini > texts.ini    # UTF-16 -> UTF-8 on stdout
  langfile.py import texts.ini FILE.ini      # UTF-8 -> UTF-16 LE with BOM, CR LF line ends
  langfile.py add keys.ini FILE.ini          # adds or replaces the keys of keys.ini (UTF-8) in FILE.ini
"""
import sys


def parse(text):
    """Sections in order, each an ordered list of [key, value] pairs."""
    sections, current = [], None
    for line in text.replace("\r\n", "\n").split("\n"):
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            current = [stripped[1:-1], []]
            sections.append(current)
        elif "=" in stripped and current is not None and not stripped.startswith(";"):
            key, value = stripped.split("=", 1)
            current[1].append([key.strip(), value.strip()])
    return sections


def render(sections):
    out = []
    for name, pairs in sections:
        out.append("[%s]" % name)
        out.extend("%s=%s" % (k, v) for k, v in pairs)
        out.append("")
    return "\n".join(out)


def add(fragment_path, file_path):
    target = parse(open(file_path, "rb").read().decode("utf-16"))
    for name, pairs in parse(open(fragment_path, encoding="utf-8").read()):
        section = next((s for s in target if s[0].lower() == name.lower()), None)
        if section is None:
            section = [name, []]
            target.append(section)
        for key, value in pairs:
            existing = next((p for p in section[1] if p[0].lower() == key.lower()), None)
            if existing:
                existing[1] = value
            else:
                section[1].append([key, value])
    with open(file_path, "wb") as out:
        out.write(b"\xff\xfe" + render(target).replace("\n", "\r\n").encode("utf-16-le"))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "export":
        data = open(sys.argv[2], "rb").read()
        sys.stdout.write(data.decode("utf-16").replace("\r\n", "\n"))
    elif len(sys.argv) == 4 and sys.argv[1] == "import":
        text = open(sys.argv[2], encoding="utf-8").read().replace("\r\n", "\n")
        with open(sys.argv[3], "wb") as out:
            out.write(b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le"))
    elif len(sys.argv) == 4 and sys.argv[1] == "add":
        add(sys.argv[2], sys.argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
