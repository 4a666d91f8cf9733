"""How a caller's software reads a report, one decoder per style, written from what the
styles' public documents say (what display-codes.md gathers), not from tolvane.

decode(style, data) reads the bytes left to right, as a reader does: a code is taken
where it begins and its bytes are consumed. It gives a list of tokens (kind, value):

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
# A macro's word: letters, digits and the few signs PCBoard and Wildcat macros use. Any such
# word is taken as a macro, known or not, so that a word a reader knows is never missed.
MACRO = re.compile(rb"@([A-Za-z0-9_:#+\-]+)@")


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


def _ansi(data):
    tokens, i, bold, fg = [], 0, False, 7
    while i < len(data):
        m = re.compile(rb"\x1b\[([0-9;]*)([@-~])").match(data, i)
        if m:
            params, final = m.group(1), m.group(2)
            values = [int(p) if p else 0 for p in params.split(b";")]
            plain = final == b"m" and all(v in (0, 1) or 30 <= v <= 37 for v in values)
            if plain:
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
            i = m.end()
            continue
        nxt = _control(data, i, tokens)
        if nxt is None:
            tokens.append(("glyph", data[i]))
            i += 1
        else:
            i = nxt
    return tokens


def _avatar(data, maximus=False):
    tokens, i = [], 0
    while i < len(data):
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
                    i = at + 1
                    continue
            tokens.append(("command", data[i:i + 2]))
            i += 2
            continue
        if byte == 0x19:  # ^Y glyph count: a repeat
            tokens.append(("command", data[i:i + 3]))
            i += 3
            continue
        if maximus and byte == 0x01:  # Press ENTER, and the next LF is swallowed
            tokens.append(("command", data[i:i + 1]))
            i += 2 if data[i + 1:i + 2] == b"\n" else 1
            continue
        nxt = _control(data, i, tokens)
        if nxt is None:
            tokens.append(("glyph", byte))
            i += 1
        else:
            i = nxt
    return tokens


def _at_codes(data, pcboard):
    tokens, i = [], 0
    while i < len(data):
        if data[i] == 0x40:
            if pcboard:
                code = data[i + 1:i + 4]
                is_colour = len(code) == 3 and code[0] == 0x58 and all(c in HEX for c in code[1:])
                hexes = code[1:]
            else:
                code = data[i + 1:i + 4]
                is_colour = len(code) == 3 and all(c in HEX for c in code[:2]) and code[2] == 0x40
                hexes = code[:2]
            if is_colour:
                attribute = int(hexes, 16)
                if attribute & 0xF0:
                    tokens.append(("command", data[i:i + 4]))
                else:
                    tokens.append(("colour", attribute))
                i += 4
                continue
            m = MACRO.match(data, i)
            if m:
                tokens.append(("command", m.group(0)))
                i = m.end()
                continue
            tokens.append(("glyph", 0x40))
            i += 1
            continue
        nxt = _control(data, i, tokens)
        if nxt is None:
            tokens.append(("glyph", data[i]))
            i += 1
        else:
            i = nxt
    return tokens


def _ascii(data):
    tokens, i = [], 0
    while i < len(data):
        nxt = _control(data, i, tokens)
        if nxt is None:
            tokens.append(("glyph", data[i]))
            i += 1
        else:
            i = nxt
    return tokens


def decode(style, data):
    return {
        "ansi": _ansi,
        "ascii": _ascii,
        "avatar": _avatar,
        "maximus": lambda d: _avatar(d, maximus=True),
        "pcboard": lambda d: _at_codes(d, pcboard=True),
        "wildcat": lambda d: _at_codes(d, pcboard=False),
    }[style](data)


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
