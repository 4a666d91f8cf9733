#!/usr/bin/env python3
# Draws the built-in page of splash and writes it as page.bin: 80x25 cells, each a
# character byte and an attribute byte (foreground in bits 0-3, background in bits 4-6),
# 160 bytes a row. Any 4000-byte screen drawn in an ANSI editor can replace page.bin;
# this script only keeps ours reproducible.  Usage: make_page.py [OUTPUT]
import sys

FULL, LOWER, LEFT, RIGHT, UPPER = 0xDB, 0xDC, 0xDD, 0xDE, 0xDF
ROWS, COLS = 25, 80
cells = [[(0x20, 0x08) for _ in range(COLS)] for _ in range(ROWS)]


def put(row, col, char, attr):
    if 0 <= row < ROWS and 0 <= col < COLS:
        cells[row][col] = (char, attr)


def text(row, col, s, attr):
    for i, ch in enumerate(s):
        put(row, col + i, ord(ch), attr)


def attr(fg, bg):
    return (bg << 4) | fg


def frame(top, left, bottom, right, a):
    # Half blocks that hug the inside: lower halves on top, upper halves below.
    for c in range(left, right + 1):
        put(top, c, LOWER, a)
        put(bottom, c, UPPER, a)
    for r in range(top + 1, bottom):
        put(r, left, RIGHT, a)
        put(r, right, LEFT, a)


# The picture: a watchtower with a lit window against a sunset, left of column 31.
sky = [5, 5, 5, 4, 4, 4, 6, 6, 6, 6, 6, 6]      # backgrounds of rows 1-12
for r, bg in enumerate(sky, start=1):
    for c in range(1, 30):
        put(r, c, 0x20, attr(0, bg))
# Hills along the horizon, dark against the sky.
hill = [12, 11, 11, 10, 10, 10, 11, 11, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13,
        13, 13, 13, 13, 13, 13, 12, 11, 11, 12, 12]
for i, top in enumerate(hill):
    c = i + 1
    for r in range(top, 13):
        put(r, c, FULL, attr(8, 6))
    put(top - 1, c, LOWER, attr(8, sky[top - 2]))
# The sun going down between the hills.
for c in range(17, 26):
    put(9, c, LOWER, attr(14, 6))
for c in range(16, 27):
    put(10, c, FULL, attr(14, 6))
for c in range(15, 28):
    put(11, c, FULL, attr(14, 6))
for c in range(15, 28):
    put(12, c, UPPER, attr(12, 6))
# Fields in front, rows 13-22.
for r in range(13, 23):
    for c in range(1, 30):
        ch, a = ((LOWER, attr(2, 0)) if (r * 7 + c * 3) % 11 == 0 else
                 (UPPER, attr(6, 0)) if (r * 5 + c * 2) % 13 == 0 else (0x20, 0x08))
        put(r, c, ch, a)
# The tower: a stone shaft with battlements and one lit window.
for r in range(3, 21):
    for c in range(6, 12):
        put(r, c, FULL, attr(7, 0) if c == 6 else attr(8, 0))
for c in range(5, 13):
    put(3, c, FULL, attr(8, 0))
for c in (5, 7, 9, 11):
    put(2, c, LOWER, attr(8, 5))
put(6, 9, FULL, attr(14, 0))
put(7, 9, UPPER, attr(14, 0))
put(20, 8, RIGHT, attr(0, 6))
put(20, 9, LEFT, attr(0, 6))
for c in range(4, 14):
    put(21, c, UPPER, attr(8, 0))
# A frame of half blocks around the picture.
frame(0, 0, 23, 30, attr(4, 0))

# The panel: light grey face in a dark grey frame, rows 1-22, columns 32-79.
for r in range(2, 22):
    for c in range(33, 79):
        put(r, c, 0x20, attr(7, 7))
frame(1, 32, 22, 79, attr(8, 0))

title = "T H E   I R O N   L A N T E R N"
text(3, 56 - len(title) // 2, title, attr(15, 7))
sub = "bulletin board system"
text(4, 56 - len(sub) // 2, sub, attr(8, 7))
for c in range(36, 76):
    put(5, c, UPPER, attr(8, 7))

lines = [
    ("Home of Varnock, the door game", 4),
    ("Four nodes, open day and night", 1),
    ("Ten thousand files to download", 2),
    ("Echo mail from forty networks", 5),
    ("Weekly tournaments with prizes", 4),
    ("New callers welcome, no fees", 1),
    ("The sysop chats every evening", 2),
    ("Message bases for every taste", 5),
]
for i, (line, colour) in enumerate(lines):
    r = 7 + i * 1 + (i // 4)
    put(r, 36, RIGHT, attr(colour, 7))
    text(r, 38, line, attr(0, 7) if i % 2 else attr(8, 7))
for c in range(36, 76):
    put(17, c, LOWER, attr(8, 7))
text(18, 39, "Call 555-0142, 2400 to 33600 baud", attr(4, 7))
text(20, 46, "Press any key to enter", attr(15, 7))

# Row 24 stays blank.
for c in range(COLS):
    put(24, c, 0x20, 0x07)

data = bytearray()
for row in cells:
    for ch, a in row:
        assert ch in (FULL, LOWER, LEFT, RIGHT, UPPER) or 0x20 <= ch <= 0x7E
        assert a < 0x80 and (a >> 4) in (0, 4, 5, 6, 7)
        data += bytes((ch, a))
assert len(data) == 4000
out = sys.argv[1] if len(sys.argv) > 1 else "page.bin"
with open(out, "wb") as f:
    f.write(data)
