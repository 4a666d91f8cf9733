#!/usr/bin/env python3
"""Shows a tolvane report in a UTF-8 terminal, in colour, whatever its style.

Usage: show-report.py REPORT [--plain]

The report's bytes are code page 437; they are shown as their PC glyphs. The style's
colour codes (ANSI, Avatar, Maximus, PCBoard, Wildcat) become terminal colours, its clear
code clears nothing (the report is simply printed) and its pause code shows as [pause].
With --plain, colour codes are dropped and only the text is printed.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import tolvane_data  # noqa: E402

PC_TO_SGR = [30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97]

CODES = re.compile(rb"\x1b\[[0-9;]*[A-Za-z]|\x16\x01\x10(.)|\x16\x01(.)|@X0([0-9A-F])"
                   rb"|@0([0-9A-F])@|@CLS@|@PAUSE@|\x0c|\x01", re.S)


def glyph(byte):
    """A byte's PC glyph; CR and LF still end the report's lines."""
    return chr(byte) if byte in (0x0D, 0x0A) else tolvane_data.glyph(byte)


def colour(n, plain):
    return "" if plain else "\x1b[0;%dm" % PC_TO_SGR[n & 15]


def show(data, plain):
    out = []
    position = 0
    for m in CODES.finditer(data):
        out.append("".join(glyph(b) for b in data[position:m.start()]))
        position = m.end()
        code = m.group(0)
        if code.startswith(b"\x1b["):
            out.append("" if plain or code.endswith(b"J") else code.decode())
        elif m.group(1) is not None:
            out.append(colour(m.group(1)[0] & 0x0F, plain))
        elif m.group(2) is not None:
            out.append(colour(m.group(2)[0], plain))
        elif m.group(3) or m.group(4):
            out.append(colour(int(m.group(3) or m.group(4), 16), plain))
        elif code in (b"@PAUSE@", b"\x01"):
            out.append("[pause]")
    out.append("".join(glyph(b) for b in data[position:]))
    return "".join(out).replace("\r\n", "\n") + ("" if plain else "\x1b[0m") + "\n"


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        sys.stdout.write(show(f.read(), "--plain" in argv[2:]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
