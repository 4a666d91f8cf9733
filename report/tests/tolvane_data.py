"""What tolvane reads and shows, each fact kept once for the example tools and the tests.

- The player file: players.dat is a run of RECORD_SIZE-byte records; FIELDS says where each
  field that tolvane shows sits in a record. player_record() lays one out from its values,
  fields() reads them back.
- Code page 437 on the PC screen: every byte is a glyph, the control bytes too (CONTROL_GLYPHS);
  glyphs() turns bytes into the text a PC would show.
- The transcript: every line tolvane shows on the terminal, as (colour number, bytes) pieces,
  the colour being set before its bytes are written; transcript() puts together the lines of a
  whole run. screen_row() gives a line as the text and the colours seen on a screen.

The tests of tolvane import it from beside them; tools/show-report and tools/make-players
import it from here too.
"""
import os
import re


# ---- players.dat ----

RECORD_SIZE = 240

# Name, offset and width of the fields tolvane shows, in the order in which tables of players
# give them. Every other byte of a record is left alone by tolvane.
FIELDS = [
    ("alias", 0, 15),  # colour codes allowed; DELETED at its start marks a deleted player
    ("sex", 31, 1),  # M is male, anything else female
    ("alive", 37, 1),  # a blank is alive
    ("laid", 42, 3),
    ("esc", 46, 1),
    ("exp", 66, 8),
    ("lvl", 74, 2),
    ("lastplay", 76, 10),
    ("kills", 89, 3),
]


def player_record(values, filler=b"\x00"):
    """One record from byte strings in FIELDS order; each is padded with blanks or cut to its
    width, and the bytes between the fields hold filler (NUL in a file the game made)."""
    if len(values) != len(FIELDS):
        raise ValueError("a player record has %d fields, not %d" % (len(FIELDS), len(values)))
    record = bytearray(filler * RECORD_SIZE)
    for (_, offset, width), value in zip(FIELDS, values):
        record[offset:offset + width] = (bytes(value) + b" " * width)[:width]
    return bytes(record)


def fields(record):
    """The fields of a record by name, blanks included."""
    return {name: record[offset:offset + width] for name, offset, width in FIELDS}


# ---- code page 437 glyphs ----

# What the PC shows for the bytes 00h-1Fh; 7Fh is a house and 20h-FEh are code page 437.
CONTROL_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
                  "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
                  "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
DEL_GLYPH = "\u2302"


def glyph(byte):
    """The glyph of one byte; Python's cp437 codec leaves 00h-1Fh and 7Fh as controls."""
    if byte < 0x20:
        return CONTROL_GLYPHS[byte]
    return DEL_GLYPH if byte == 0x7F else bytes([byte]).decode("cp437")


def glyphs(data):
    return "".join(glyph(b) for b in data)


# ---- the transcript ----

# The PC's sixteen colour numbers.
(BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHT_GREY, DARK_GREY, LIGHT_BLUE, LIGHT_GREEN,
 LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE) = range(16)


def project_version():
    """The version the build gives tolvane's banner: the one in project() of CMakeLists.txt."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(top, encoding="utf-8") as f:
        return re.search(r"project\(\w+ VERSION ([0-9.]+)", f.read()).group(1).encode()


VERSION = project_version()
BAR = (LIGHT_BLUE, b"\xb3 ")
FRAME_TOP = [(LIGHT_BLUE, b"\xda" + b"\xc4" * 47)]
FRAME_SEPARATOR = [(LIGHT_BLUE, b"\xc3" + b"\xc4" * 47)]
FRAME_BOTTOM = [(LIGHT_BLUE, b"\xc0" + b"\xc4" * 47)]
BANNER = [
    FRAME_TOP,
    [BAR, (WHITE, b"\xfe "), (LIGHT_RED, b"Tolvane v" + VERSION)],
    [BAR, (WHITE, b"\xfe "), (CYAN, b"Varnock Stats Generator by Quenby")],
    FRAME_SEPARATOR,
]
DOUBLE_RULE = [BAR, (WHITE, b"\xc4\xc4" + b"\xcd" * 42 + b"\xc4\xc4")]
DONE = [BAR, (YELLOW, b"Done "), (MAGENTA, b"\xfe"), (LIGHT_MAGENTA, b"\xfe\xfe"),
        (WHITE, b"\xfe\xfe\xfe"), (LIGHT_MAGENTA, b"\xfe\xfe"), (MAGENTA, b"\xfe")]

NO_CONFIG = b"TOLVANE.CFG not found"
NO_BOARD = b"VARNOCK.CFG not found"
FAREWELL = b"Flirting with Zoriel"
# The line before each report, in the order of the report paths in tolvane.cfg.
ANNOUNCEMENTS = [b"Creating ANSi report", b"Creating ASCii report", b"Creating Avatar report",
                 b"Creating Maximus BBS report", b"Creating PC Board report",
                 b"Creating Wildcat report"]


def message(text):
    return [BAR, (LIGHT_GREEN, text)]


def board_line(name):
    """The line naming the board; name is its pieces, the colour codes already applied and the
    trailing blanks gone."""
    return [BAR, (GREEN, b"Reports for ")] + list(name)


def transcript(board=None, announcements=(), config_found=True):
    """Every line of a run that goes to its end. board is the board name's pieces, None when
    varnock.cfg is not found; announcements are the texts of the reports made."""
    lines = list(BANNER)
    if not config_found:
        return lines + [message(NO_CONFIG), FRAME_BOTTOM]
    if board is None:
        lines += [message(NO_BOARD), FRAME_SEPARATOR]
        board = []
    lines += [board_line(board), DOUBLE_RULE]
    for text in announcements:
        lines += [message(text), DONE]
    return lines + [message(FAREWELL), DONE, FRAME_BOTTOM]


def screen_row(line):
    """A line as a screen shows it: its text, and (column, colour) where each piece starts."""
    text = ""
    colours = []
    for colour, data in line:
        if data:
            colours.append((len(text), colour))
            text += glyphs(data)
    return text, colours
