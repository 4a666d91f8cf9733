"""How a caller's software reads a report, one decoder per style, written from what the
styles' and the boards' public documents say (what display-codes.md gathers), not from
tolvane.

decode(style, data) reads the bytes left to right, as a reader does: a code is taken
where it begins and its bytes are consumed. Beside the style's own codes, every style is
read with the codes a board expands in any file it shows: pipe codes, @-codes and macros,
and PCBoard's and Wildcat's colour codes. It gives a list of tokens (kind, value):

    ("glyph", byte)     a byte shown as its code page 437 glyph
    ("colour", n)       the foreground colour becomes PC colour n, the background black
    ("line", None)      CR LF, the end of a line
    ("nul", None)       NUL, which some readers drop and others show as a blank
    ("command", bytes)  anything else a reader acts on: a clear, a pause, a macro, a
                        cursor move, an attribute other than a plain colour, a control byte
"""
import re

HEX = b"0123456789ABCDEFabcdef"
# ECMA-48 colour digits 0-7 (black, red, green, yellow, blue, magenta, cyan, white) as PC
# colour numbers.
ECMA_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
# A macro or @-code: an @, a word without blanks and another @ (PCBoard and Wildcat macros,
# Synchronet's @-codes with their arguments, such as @EXEC:module@). Any such word is taken
# as a code, known or not, so that a word a board knows is never missed.
MACRO = re.compile(rb"@([\x21-\x3f\x41-\x7e]+)@")
# A pipe code: a pipe and two characters (Renegade, WWIV and ENiGMA colours |00-|23, WWIV's
# |#0-|#9, Mystic's and other boards' letter codes such as |CL, |PA, |UH, and Mystic's
# codes that begin with a sign, |$C, |[X, |&1, |!1), in any case, known or not.
PIPE = re.compile(rb"\|[A-Za-z0-9#$&!\[][A-Za-z0-9#]")


def _control(data, i, tokens):
    """The bytes every style shares: CR LF ends a line, NUL is itself, every other byte
    below 20h and 7Fh is acted on; returns the next position, or None for a glyph."""
    byte = data[i]
    if byte == 0x0D and data[i + 1:i + 2] == b"\n":
        tokens.append(("line", None))
        return i + 2
    if byte == 0:
        tokens.append(("nul", None))
        return i + 1
    if byte < 0x20 or byte == 0x7F:
        tokens.append(("command", data[i:i + 1]))
        return i + 1
    return None


def _board(data, i, tokens):
    """The codes boards expand in any file they show, at position i: a pipe code, a PCBoard
    or Wildcat colour code (Synchronet reads both in any display file), a macro or @-code;
    returns the next position, or None."""
    m = PIPE.match(data, i)
    if m:
        tokens.append(("command", m.group(0)))
        return m.end()
    if data[i] != 0x40:
        return None
    code = data[i + 1:i + 4]
    if len(code) == 3 and code[0] == 0x58 and all(c in HEX for c in code[1:]):
        hexes = code[1:]  # PCBoard: @X, background and foreground in hex
    elif len(code) == 3 and all(c in HEX for c in code[:2]) and code[2] == 0x40:
        hexes = code[:2]  # Wildcat: @, background and foreground in hex, @
    else:
        m = MACRO.match(data, i)
        if not m:
            return None
        tokens.append(("command", m.group(0)))
        return m.end()
    attribute = int(hexes, 16)
    tokens.append(("command", data[i:i + 4]) if attribute & 0xF0 else ("colour", attribute))
    return i + 4


def _read(data, own):
    """Reads data with own(data, i, tokens) for the style's own codes, then the boards'
    codes, then the bytes every style shares, then glyphs."""
    tokens, i = [], 0
    while i < len(data):
        for reader in (own, _board, _control):
            nxt = reader(data, i, tokens)
            if nxt is not None:
                i = nxt
                break
        else:
            tokens.append(("glyph", data[i]))
            i += 1
    return tokens


ANSI_SEQUENCE = re.compile(rb"\x1b\[([0-9;]*)([@-~])")


def _ansi(data, i, tokens):
    """ESC [ parameters and a final byte; a colour when it sets nothing but SGR 0, 1 and
    30-37 (the reader's state carries on in the token list's last colour)."""
    m = ANSI_SEQUENCE.match(data, i)
    if not m:
        return None
    params, final = m.group(1), m.group(2)
    values = [int(p) if p else 0 for p in params.split(b";")]
    if final == b"m" and all(v in (0, 1) or 30 <= v <= 37 for v in values):
        bold, fg = _ansi_state(tokens)
        for v in values:
            if v == 0:
                bold, fg = False, 7
            elif v == 1:
                bold = True
            else:
                fg = ECMA_TO_PC[v - 30]
        tokens.append(("colour", fg + 8 * bold))
    else:
        tokens.append(("command", m.group(0)))
    return m.end()


def _ansi_state(tokens):
    """Bold and foreground after the last colour token (the reader starts in light grey)."""
    for kind, value in reversed(tokens):
        if kind == "colour":
            return value >= 8, value & 7
    return False, 7


def _avatar(data, i, tokens, maximus=False):
    byte = data[i]
    if byte == 0x16:
        if data[i + 1:i + 2] == b"\x01":
            # ^V^A attribute; Maximus takes the attribute after a DLE.
            at = i + 2
            if maximus and data[at:at + 1] == b"\x10":
                at += 1
            if at < len(data):
                attribute = data[at] & 0x7F
                if attribute & 0x70:
                    tokens.append(("command", data[i:at + 1]))
                else:
                    tokens.append(("colour", attribute & 0x0F))
                return at + 1
        tokens.append(("command", data[i:i + 2]))
        return i + 2
    if byte == 0x19:  # ^Y glyph count: a repeat
        tokens.append(("command", data[i:i + 3]))
        return i + 3
    if maximus and byte == 0x01:  # Press ENTER, and the next LF is swallowed
        tokens.append(("command", data[i:i + 1]))
        return i + 2 if data[i + 1:i + 2] == b"\n" else i + 1
    return None


def _none(data, i, tokens):
    return None


def decode(style, data):
    own = {
        "ansi": _ansi,
        "ascii": _none,
        "avatar": _avatar,
        "maximus": lambda d, i, t: _avatar(d, i, t, maximus=True),
        "pcboard": _none,
        "wildcat": _none,
    }[style]
    return _read(data, own)


def lines(tokens):
    """The tokens line by line, without the line ends."""
    out = [[]]
    for token in tokens:
        if token[0] == "line":
            out.append([])
        else:
            out[-1].append(token)
    return out


def cells(line, colour=None):
    """The glyphs of a line with the colour each is shown in, starting in colour."""
    out = []
    for kind, value in line:
        if kind == "colour":
            colour = value
        elif kind == "glyph":
            out.append((value, colour))
    return out
