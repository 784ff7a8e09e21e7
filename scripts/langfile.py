#!/usr/bin/env python3
"""Edit the language file, which is stored in UTF-16 LE with a byte-order mark.

  langfile.py export FILE.ini > texts.ini    # UTF-16 -> UTF-8 on stdout
  langfile.py import texts.ini FILE.ini      # UTF-8 -> UTF-16 LE with BOM, CR LF line ends
"""
import sys


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "export":
        data = open(sys.argv[2], "rb").read()
        sys.stdout.write(data.decode("utf-16").replace("\r\n", "\n"))
    elif len(sys.argv) == 4 and sys.argv[1] == "import":
        text = open(sys.argv[2], encoding="utf-8").read().replace("\r\n", "\n")
        with open(sys.argv[3], "wb") as out:
            out.write(b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le"))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
