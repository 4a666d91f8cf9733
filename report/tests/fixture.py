#!/usr/bin/python3
"""Fixture game directories for tolvane, and the report bytes they must give.

Data flow: a table of players (PLAYERS) becomes players.dat records (player_record); a
game directory gets tolvane.cfg, GAME/varnock.cfg and GAME/players.dat (write_fixture);
expected_report() lays out a whole report from the same table, piece by piece, in any of
the six styles, so a run of any build can be compared byte for byte.

As a command:
    fixture.py DIR                 writes a fixture game directory into DIR
    fixture.py DIR --expected TIME writes the six expected reports into DIR/EXPECTED,
                                   TIME being the clock the run saw, "YYYY-MM-DD HH:MM"
Run tolvane in DIR; it writes DIR/REPORTS/*, to be compared with DIR/EXPECTED/*.
"""
import calendar
import os
import subprocess
import sys
import time

import decoders
import tolvane_data

# The example game and its tolvane.cfg, as they ship.
EXAMPLES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                         "examples"))

# Fields in the order of tolvane_data.FIELDS. Byte strings are stored as given; short ones are
# padded with blanks to their width.
PLAYERS = [
    (b"`%Quick`9Silver", b"M", b" ", b"ABC", b"2", b"00012345", b"07", b"12/01/1996", b"003"),
    (b"Marla Vey", b"F", b" ", b"  1", b"0", b"00000100", b"01", b"11/30/1996", b"000"),
    (b"DELETED Someone", b"M", b" ", b"000", b"0", b"00000000", b"01", b"01/01/1996", b"000"),
    (b"`1Bob`2By`@Mary", b"m", b"X", b"999", b"9", b"99999999", b"99", b"02/29/1996", b"999"),
    (b"deleted lower", b"M", b"\x00", b"x y", b"1", b"12", b"2", b"3/4/96", b"1"),
    (b"DELETEDxxxxxxxx", b"F", b" ", b"", b"", b"", b"", b"", b""),
    (b"Nul\x00Alias\x00\x00\x00", b"\x00", b" ", b"\x00\x00\x00", b"\x00", b"\x00" * 8,
     b"\x00\x00", b"\x00" * 10, b"\x00\x00\x00"),
    (b"`xOdd`code", b"M", b"N", b"ab", b"e", b"1", b"10", b"", b"42"),
    (b"trailing`", b"F", b" ", b"\xdb\xb2\xb1", b"\x01", b"\x1b[2J", b"\x0d\x0a", b"\xfe" * 10,
     b"\x1a\x1a\x1a"),
    (b"Esc\x1b[31mRed", b"M", b" ", b"abc", b"z", b"00000001", b"00", b"10/10/1996", b"100"),
    (b"Cls@CLS@here", b"M", b" ", b"@X1", b"@", b"@CLS@\x1b[5", b"@@", b"@HANGUP@\x16\x01", b"X@0"),
    (b"`9At@X1F`@\x7fB@", b"F", b"*", b"\x16\x01\x1f", b"\x0c", b"Wc@0C@Re", b"\x01@",
     b"\x10\x7f@PAUSE@\x1a", b"@0C"),
]

# Callers' text that would command other callers' software, or the board that shows the
# report, if it were shown as stored: a macro, a clear screen, colours, a blink, a pause, a
# Ctrl-Z, in the alias and the fields.
ATTACKS = [
    (b"Bye@HANGUP@", b"M", b" ", b"@X1", b"@", b"@CLS@\x1b[5", b"@@", b"@HANGUP@\x16\x01", b"X@0"),
    (b"Cls@CLS@here", b"F", b"*", b"\x16\x01\x1f", b"\x0c", b"Wc@0C@Re", b"\x01@",
     b"\x10\x7f@PAUSE@\x1a", b"@0C"),
    (b"At@X1FBlue", b"M", b" ", b"\x19A\x09", b"\x1a", b"@MORE@\x08\x07", b"\x1b[",
     b"\x1b[2J\x1b[5m", b"@@@"),
    (b"Wc@0C@Red", b"F", b" ", b"abc", b"1", b"00000001", b"01", b"@BBS@", b"@X0"),
    (b"Esc\x1b[5mBlink", b"M", b" ", b"abc", b"\x1b", b"\x1b[1;31m", b"02", b"10/10/1996", b"\x1b[J"),
    (b"Avt\x16\x01\x1fX", b"M", b" ", b"\x16\x08\x01", b"\x16", b"\x16\x01\x1f\x0c", b"03",
     b"\x19X\x50", b"\x16\x02"),
    (b"Max\x01pause", b"F", b"X", b"\x01\x0f\x10", b"\x01", b"\x01\x0a\x0d", b"04", b"x\x01y",
     b"\x10\x0c"),
    (b"CtrlZ\x1aEnd", b"M", b" ", b"\x1a\x1a\x1a", b"\x7f", b"\x1a", b"05", b"\x1a", b"\x1a"),
    (b"`9Mix@X0C`@z@\x07", b"M", b" ", b"abc", b"e", b"@X0F", b"06", b"@CLS@", b"@01"),
    # The boards' own codes: pipe codes, @-codes and PCBoard's and Wildcat's colours, which a
    # board expands in any file it shows; NUL; and 80h-9Fh, which stay.
    (b"|00Black|14Y", b"M", b" ", b"|CL", b"|", b"|PA|UH|0", b"|#", b"@EOF@|23xx", b"|00"),
    (b"@HANGUP@@EOF@", b"F", b" ", b"@X", b"@", b"@EXEC:x@", b"@@", b"@CLS@PAUSE", b"@0C"),
    (b"@X1F@0C@BBS@", b"M", b"*", b"|[X", b"@", b"@X1FABCD", b"@X", b"@0C@@X1F@", b"|$C"),
    (b"Nul\x00ed\x00Alias", b"M", b" ", b"\x00\x00\x00", b"\x00", b"1\x002", b"\x00",
     b"\x00" * 10, b"a\x00"),
    (b"joe@bbs a@b@c@", b"F", b" ", b"a@b", b"|", b"x@ @y|@", b"|@", b"me@home @x", b"@ @"),
    (b"abcdefghijklm@X", b"F", b" ", b"@xA", b"@", b"@|A@|", b"a|", b"@Fe", b"@0|"),
    (b"`%|`9|`@@`#@`x@", b"M", b" ", b"@@@", b"@", b"||||||||", b"@|", b"@@@@@@@@@@", b"|||"),
    (b"\x80\x81\x9b2J\x9f|`1@", b"M", b" ", b"\x9b2J", b"\x85", b"\x9b5m\x90", b"\x8f",
     b"\x9a\x9b\x9c", b"\x9b0c"),
]

BBS_NAME = b"`9The `%Iron `4Gate BBS   "
PATHS = [b"REPORTS\\ANSI.ANS", b"REPORTS\\ASCII.ASC", b"REPORTS\\AVATAR.AVT",
         b"REPORTS\\MAXIMUS.BBS", b"REPORTS\\PCBOARD.PCB", b"REPORTS\\WILDCAT.WC"]
STYLES = ["ansi", "ascii", "avatar", "maximus", "pcboard", "wildcat"]


def faked_clock(clock):
    """Environment that starts a program's clock at CLOCK ("YYYY-MM-DD HH:MM:SS", UTC).

    libfaketime is preloaded directly, with the offset in seconds the faketime command would
    hand over. The command itself is not used: it makes a semaphore and a shared memory
    object named after its own process id and leaves both behind when it is killed (a
    test's timeout), and a later faketime that gets the same id fails with "sem_open: File
    exists". The library alone makes such a pair too, named after the program's process
    id, and takes an old one of that name over; it removes it only at a normal exit, which
    tolvane's _exit skips: whoever ran the program calls remove_clock_names after it.
    """
    offset = calendar.timegm(time.strptime(clock, "%Y-%m-%d %H:%M:%S")) - int(time.time())
    # $LIB is the loader's own: the same string names the library of a cross-built program.
    return {"FAKETIME": "%+d" % offset, "LD_PRELOAD": "/usr/$LIB/faketime/libfaketime.so.1"}


def remove_clock_names(pid):
    """Removes the semaphore and shared memory libfaketime left for process PID."""
    for name in ("sem.faketime_sem_%d" % pid, "faketime_shm_%d" % pid):
        try:
            os.unlink(os.path.join("/dev/shm", name))
        except FileNotFoundError:
            pass


def run_at(clock, argv, env, timeout=60, **options):
    """subprocess.run of ARGV (a program that execs, so keeps its process id) at CLOCK,
    output captured; the names the clock library leaves are removed after the run."""
    with subprocess.Popen(argv, env=dict(env, **faked_clock(clock)), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, **options) as process:
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise
        finally:
            process.wait()
            remove_clock_names(process.pid)
    return subprocess.CompletedProcess(argv, process.returncode, out, err)


def player_record(*values, filler=b"\xa5"):
    """One record; the bytes the report does not read hold a filler no field has."""
    return tolvane_data.player_record(values, filler)


def players_dat(players=PLAYERS):
    return b"".join(player_record(*p) for p in players)


def config_text(paths=PATHS, game=b"GAME\\"):
    paths = (list(paths) + [b""] * 6)[:6]
    lines = [b"Tolvane configuration", b"line 2 is ignored"] + paths + [game]
    return b"\r\n".join(lines) + b"\r\n"


def write_fixture(directory, players=PLAYERS, bbs_name=BBS_NAME, paths=PATHS):
    os.makedirs(os.path.join(directory, "GAME"), exist_ok=True)
    os.makedirs(os.path.join(directory, "REPORTS"), exist_ok=True)
    with open(os.path.join(directory, "tolvane.cfg"), "wb") as f:
        f.write(config_text(paths))
    with open(os.path.join(directory, "GAME", "varnock.cfg"), "wb") as f:
        f.write(bbs_name + b"\r\nother settings of the game\r\n")
    with open(os.path.join(directory, "GAME", "players.dat"), "wb") as f:
        f.write(players_dat(players))


# ---- the expected report ----

def _codes():
    ansi_digit = [None, 4, 2, 6, 1, 5, 3, 7]  # PC colour order to the ECMA-48 digit
    ansi = [b""] + [b"\x1b[0;3%dm" % ansi_digit[n] for n in range(1, 7)] + [b"\x1b[0m"]
    ansi += [b"\x1b[1;3%dm" % ([0] + ansi_digit[1:])[n - 8] for n in range(8, 16)]
    return {
        "ansi": (b"\x1b[2J", ansi, b""),
        "ascii": (b"", [b""] * 16, b""),
        "avatar": (b"\x0c", [b""] + [b"\x16\x01" + bytes([n]) for n in range(1, 16)], b""),
        "maximus": (b"\x0c", [b""] + [b"\x16\x01\x10" + bytes([5 if n == 5 else 0x80 + n])
                                      for n in range(1, 16)], b"\x01"),
        "pcboard": (b"@CLS@", [b""] + [b"@X0%X" % n for n in range(1, 16)], b"@PAUSE@"),
        "wildcat": (b"@CLS@", [b""] + [b"@0%X@" % n for n in range(1, 16)], b"@PAUSE@"),
    }


CODES = _codes()
CODE_CHARS = b"1234567890!@#$%"


# The style without codes: a caller's | and @ cannot be followed by one there.
PLAIN_STYLES = ("ascii",)


def marked(glyphs):
    """Plain text's form of a caller's shown bytes: every | as B3h (the same bar), and an @
    as A6h where a board's code could begin at it: an X right after it (PCBoard colours),
    or another @ after it before the next blank (a macro, an @-code, Wildcat colours)."""
    out = bytearray(glyphs.replace(b"|", b"\xb3"))
    for i, byte in enumerate(out):
        if byte != 0x40:
            continue
        word = out[i + 1:].split(b" ")[0]
        if word[:1] in (b"X", b"x") or b"@" in word:
            out[i] = 0xa6
    return bytes(out)


def shown(data, colours, colour, plain=False, whole=True):
    """A caller's bytes as every other caller is shown them: each control byte (00h-1Fh,
    7Fh) a blank, each | and @ followed by the code of the colour in force, so that no
    board's code begins there; in plain text marked() instead, over the whole field."""
    out = bytearray()
    for byte in data:
        if byte < 0x20 or byte == 0x7f:
            byte = 0x20
        out.append(byte)
        if byte in b"|@":
            out += colours[colour]
    return marked(bytes(out)) if plain and whole else bytes(out)


def coded(text, colours, pad, callers_colour=None, plain=False):
    """A text with its backquote colour codes replaced by the style's codes. A caller's text
    (callers_colour the colour in force where it begins) is shown as shown() says, in the
    colour its codes last selected; the sysop's own text stands as it is."""
    work = bytearray(text)
    out = bytearray()
    colour = callers_colour
    i = 0
    while i < len(work):
        pending = b""
        if work[i] == 0x60:
            i += 1
            if i < len(work) and work[i] in CODE_CHARS:
                pending = colours[CODE_CHARS.index(work[i]) + 1]
                colour = CODE_CHARS.index(work[i]) + 1
            i += 1
            if pad:
                work += b" " * min(2, 255 - len(work))
        out += pending
        if i < len(work):
            if callers_colour is None:
                out.append(work[i])
            else:
                out += shown(work[i:i + 1], colours, colour, whole=False)
        i += 1
    return marked(bytes(out)) if plain and callers_colour is not None else bytes(out)


def expected_report(style, clock, players=PLAYERS, bbs_name=BBS_NAME):
    """The bytes of a whole report; clock is (hour, minute, year, month, day)."""
    clear, c, pause = CODES[style]
    with_pause = style in ("maximus", "pcboard", "wildcat")
    plain = style in PLAIN_STYLES
    rule = b"\xc4"
    eol = b"\r\n"
    upper = (c[15] + b"\xfa\xf9\xf8" + rule * 2 + c[7] + rule * 19 + c[8] + rule * 29 + c[7]
             + rule * 19 + c[15] + rule * 2 + b"\xf8\xf9\xfa" + eol)
    lower = upper.replace(b"\xf8", b".")
    hour, minute, year, month, day = clock
    out = [
        clear + c[15] + b" " * 26 + c[14] + b"\xfe " + c[5] + b"Varnock Player Report" + c[14]
        + b" \xfe" + eol,
        c[15] + b"\xda" + rule * 4 + b" " + c[7] + b"\xc4  \xc4   \xc4   \xfa\xf9\xf8" + rule * 4
        + c[8] + rule * 29 + c[7] + rule * 4 + b"\xf8\xf9\xfa" + b"   \xc4   \xc4  \xc4" + c[15]
        + b" " + rule * 4 + b"\xbf" + eol,
        c[13] + b"  Alias          Sex    Exp      Kills  Lvl  Esc   Laid   Alive  Lastplay" + eol,
        c[15] + b"\xc0" + rule * 4 + b" " + c[7] + b"\xc4  \xc4   \xc4   \xfa\xf9." + rule * 4
        + c[8] + rule * 29 + c[7] + rule * 4 + b".\xf9\xfa" + b"   \xc4   \xc4  \xc4" + c[15]
        + b" " + rule * 4 + b"\xd9" + eol,
        c[9] + b"  Report generated for " + coded(bbs_name.rstrip(b" "), c, False) + c[9]
        + b" at " + c[15] + b"%d:%02d" % (hour, minute) + c[9] + b" on " + c[15]
        + b"%d/%d/%d" % (month, day, year) + eol,
        upper,
    ]
    males = females = 0
    for p in players:
        f = tolvane_data.fields(player_record(*p))
        if f["alias"].startswith(b"DELETED"):
            continue
        if f["sex"] == b"M":
            males += 1
            sex = c[14] + b"Male   "
        else:
            females += 1
            sex = c[10] + b"Female "
        alive = c[15] + b"YES    " if f["alive"] == b" " else c[7] + b"NO     "

        def column(colour, name):
            return c[colour] + shown(f[name], c, colour, plain)

        out.append(c[15] + b"\xb3 " + coded(f["alias"], c, True, 15, plain) + sex
                   + column(11, "exp") + b" " + column(12, "kills") + b"    " + column(10, "lvl")
                   + b"   " + column(13, "esc") + b"     " + column(3, "laid") + b"    " + alive
                   + column(2, "lastplay") + c[15] + b" \xb3" + eol)
    out += [lower, eol, upper]
    for label, n in ((b"Total players: ", males + females), (b"Males        : ", males),
                     (b"Females      : ", females)):
        out.append(c[10] + b"\xfa" + c[2] + label + c[15] + b"%d" % n + eol)
    out.append(lower)
    out.append(c[14] + b"           -=> " + c[9] + b"Players are deleted after 9 days of inactivity"
               + c[14] + b" <=-" + eol)
    if with_pause:
        out.append(pause + eol)
    out.append(c[7])
    return b"".join(out)


# ---- what a caller sees of a row ----

def blanked(data):
    """A caller's bytes with each control byte a blank."""
    return bytes(0x20 if b < 0x20 or b == 0x7f else b for b in data)


def expected_row_cells(player, style):
    """The cells (glyph, colour) a caller sees in a player's row: the alias in the colours
    its codes select, two blanks at its end per code; every field in its column's colour,
    control bytes as blanks; in plain text each field's | and @ as marked() says and
    no colours."""
    plain = style in PLAIN_STYLES
    mark = marked if plain else (lambda glyphs: glyphs)
    f = tolvane_data.fields(player_record(*player))
    alias, colours, colour, i, pad = bytearray(), [], 15, 0, 0
    text = f["alias"]
    while i < len(text):
        if text[i] == 0x60:
            if i + 1 < len(text) and text[i + 1] in CODE_CHARS:
                colour = CODE_CHARS.index(text[i + 1]) + 1
            i, pad = i + 2, pad + 2
            if i >= len(text):
                break
        alias.append(text[i])
        colours.append(colour)
        i += 1
    alias += b" " * pad
    colours += [colour] * pad
    alias_cells = list(zip(mark(blanked(bytes(alias))), colours))[:15]
    male, alive = f["sex"] == b"M", f["alive"] == b" "
    pieces = [(15, b"\xb3 "), (14 if male else 10, b"Male   " if male else b"Female "),
              (11, mark(blanked(f["exp"])) + b" "), (12, mark(blanked(f["kills"])) + b"    "),
              (10, mark(blanked(f["lvl"])) + b"   "), (13, mark(blanked(f["esc"])) + b"     "),
              (3, mark(blanked(f["laid"])) + b"    "),
              (15 if alive else 7, b"YES    " if alive else b"NO     "),
              (2, mark(blanked(f["lastplay"]))), (15, b" \xb3")]
    cells = [(b, colour) for colour, text in pieces for b in text]
    cells = cells[:2] + alias_cells + cells[2:]
    return [(b, None) for b, _ in cells] if plain else cells


def assert_no_caller_commands(test, style, report, players):
    """For the end-to-end and DOS tests: the report of players, read by the style's decoder
    (decoders.py) with the boards' languages, holds no command but the clear and the pause,
    no NUL, and each row shows expected_row_cells."""
    tokens = decoders.decode(style, report)
    clear, _, pause = CODES[style]
    test.assertEqual([value for kind, value in tokens if kind in ("command", "nul")],
                     [code for code in (clear, pause) if code])
    rows = decoders.lines(tokens)[6:6 + len(players)]
    for player, row in zip(players, rows):
        test.assertEqual(decoders.cells(row), expected_row_cells(player, style), player[0])


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--expected"):
        sys.stderr.write(__doc__)
        return 2
    directory = argv[1]
    if len(argv) == 2:
        write_fixture(directory)
        return 0
    date, time = argv[3].split()
    year, month, day = (int(x) for x in date.split("-"))
    hour, minute = (int(x) for x in time.split(":"))
    os.makedirs(os.path.join(directory, "EXPECTED"), exist_ok=True)
    for style, path in zip(STYLES, PATHS):
        name = path.decode().split("\\")[-1]
        with open(os.path.join(directory, "EXPECTED", name), "wb") as f:
            f.write(expected_report(style, (hour, minute, year, month, day)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
