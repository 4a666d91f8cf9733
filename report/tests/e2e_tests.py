#!/usr/bin/python3
"""End-to-end runs of the built tolvane in fresh temporary game directories.

Usage: e2e_tests.py TOLVANE [unittest arguments], e.g. `e2e_tests.py build/report/tolvane
Errors`. Runs without a terminal use a new session (no controlling terminal); transcript
runs go through a pseudo-terminal into pyte, a terminal emulator, so text, glyphs and
colours are checked as a sysop would see them. The clock comes from libfaketime, except
under Wine: there every run talks to one Wine server and its services, which would keep the
faked clock of whichever run started them. Wine runs read the machine's clock, and their
reports are checked against the minute each run began or ended in.
"""
import fcntl
import os
import pty
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

import pyte

import fixture
import tolvane_data
from tolvane_data import glyphs

TOLVANE = None
# tolvane.exe under Wine: Linux's resource limits, signals and terminal settings reach
# Wine, not the program, and the terminal shows what Wine's console makes of its output.
ON_WINE = os.environ.get("TOLVANE_EMULATED") == "wine"
CLOCK = "1996-03-05 09:07:00"
CLOCK_FIELDS = (9, 7, 1996, 3, 5)


def environment(extra=None):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC",
           # faketime preloads its library; the sanitizer runtime has to accept that.
           "ASAN_OPTIONS": "detect_leaks=0:verify_asan_link_order=0"}
    env.update(extra or {})
    return env


# The clock fields of the minutes the last run_detached began and ended in (TZ is UTC).
run_minutes = ()


def clock_fields(t):
    return t.tm_hour, t.tm_min, t.tm_year, t.tm_mon, t.tm_mday


def run_detached(directory, clock=CLOCK, command_prefix=(), preexec=None, program=None):
    """Runs tolvane with no controlling terminal; returns (status, stdout, stderr bytes).
    The output goes to files, not pipes: the run ends when the program does, even if a
    process it started (Wine's server) keeps a copy of them. A run that outlives its time
    is killed with its whole process group.

    Every status of tolvane but 0 and 255 comes with its error line on standard output.
    Under Wine, whose own messages are off, a run was once seen to end with 1 and say
    nothing, in a full suite, and never again in thousands of runs: a failure of Wine's, not
    the program's. Such a run is made once more, and standard error says so."""
    result = run_detached_once(directory, clock, command_prefix, preexec, program)
    if ON_WINE and result == (1, b"", b""):
        sys.stderr.write("Wine ended a run of tolvane with 1 and no word: run once more\n")
        result = run_detached_once(directory, clock, command_prefix, preexec, program)
    return result


def run_detached_once(directory, clock, command_prefix, preexec, program):
    global run_minutes
    argv = list(command_prefix) + [program or TOLVANE]
    faked = clock and not ON_WINE
    env = environment(fixture.faked_clock(clock) if faked else None)
    before = time.gmtime()
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(argv, cwd=directory, stdin=subprocess.DEVNULL, stdout=out,
                             stderr=err, env=env, start_new_session=True,
                             preexec_fn=preexec)
        try:
            status = p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            raise
        finally:
            if faked:
                fixture.remove_clock_names(p.pid)
        run_minutes = (clock_fields(before), clock_fields(time.gmtime()))
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read()


def missing_notice(words, path):
    """The line on standard error of a run without a terminal for a file it did not find:
    words as in the transcript, path the absolute one it was looked for by (Linux's, or
    Wine's name of it on drive Z:)."""
    if ON_WINE:
        return b"tolvane: %s not found: Z:%s\r\n" % (words, path.replace("/", "\\").encode())
    return b"tolvane: %s not found: %s\n" % (words, path.encode())


def clock_seen(report):
    """The clock fields the report of the last run_detached must show: the faked clock's,
    or under Wine those of the minute the run began or ended in, whichever it shows."""
    if not ON_WINE:
        return CLOCK_FIELDS
    shown = clock_now(report) if CLOCK_LINE.search(report) else None
    return shown if shown in run_minutes else run_minutes[0]


class PtyRun:
    """tolvane on a pseudo-terminal; `output` collects every byte it showed."""

    def __init__(self, directory, child=None):
        """child, if given, runs in the terminal's session instead of tolvane itself."""
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            try:
                signal.signal(signal.SIGINT, signal.SIG_DFL)
                os.chdir(directory)
                if child:
                    child()
                os.execve(TOLVANE, [TOLVANE], environment())
            finally:
                os._exit(127)
        self.output = b""
        self.status = None
        self.settings = termios.tcgetattr(self.master)

    def read_until(self, marker, timeout=20, start=0):
        """Reads until marker shows at or after byte start of the output."""
        deadline = time.monotonic() + timeout
        while marker not in self.output[start:] and time.monotonic() < deadline:
            if not self._read_some(deadline):
                break
        return marker in self.output[start:]

    def _read_some(self, deadline):
        ready, _, _ = select.select([self.master], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            return False
        try:
            data = os.read(self.master, 4096)
        except OSError:  # EIO: the child closed its side
            return False
        self.output += data
        return bool(data)

    def finish(self, timeout=30):
        deadline = time.monotonic() + timeout
        while self._read_some(deadline):
            pass
        # Whatever way the run ended, the terminal is left as it was found.
        self.settings_after = termios.tcgetattr(self.master)
        return self.wait(deadline)

    def wait(self, deadline):
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                break
            time.sleep(0.02)
        else:  # the child leads its session: its whole group goes
            os.killpg(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        if self.master is not None:
            os.close(self.master)
        return self.status

    def hang_up(self):
        """Closes the terminal's master side: the terminal is gone."""
        os.close(self.master)
        self.master = None


# Where the kernel puts a thread to sleep in the open of a FIFO until its other end is
# opened, in a read of an empty pipe or FIFO, and in poll (Wine's wait for a FIFO to
# read); the names differ between kernel versions.
FIFO_OPEN_WAITS = ("wait_for_partner", "fifo_open")
PIPE_READ_WAITS = ("pipe_read", "anon_pipe_read", "pipe_wait")
POLL_WAITS = ("do_sys_poll", "do_poll")


def blocked_on_fifo(pid):
    """What the threads of process pid sleep in: "open" (the open of a FIFO), and the path
    of each file one waits to read (the descriptor of its read, or those its poll names).
    From each thread's kernel wait channel and the system call it is in."""
    found = set()
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/wchan") as f:
                wchan = f.read()
            with open(f"/proc/{pid}/task/{task}/syscall") as f:
                args = [int(a, 16) for a in f.read().split()[1:3]]
            descriptors = []
            if wchan in FIFO_OPEN_WAITS:
                found.add("open")
            elif wchan in PIPE_READ_WAITS:
                descriptors = args[:1]
            elif wchan in POLL_WAITS:  # struct pollfd: int fd, short events, short revents
                with open(f"/proc/{pid}/mem", "rb") as mem:
                    mem.seek(args[0])
                    table = mem.read(8 * args[1])
                descriptors = [struct.unpack_from("i", table, 8 * i)[0] for i in range(args[1])]
            found.update(os.readlink(f"/proc/{pid}/fd/{fd}") for fd in descriptors if fd >= 0)
        except (OSError, ValueError, IndexError, struct.error):
            continue
    return found


def wait_blocked_on_fifo(pid, wanted, timeout=20):
    """Waits until a thread of process pid sleeps in wanted (see blocked_on_fifo); returns
    whether one did."""
    deadline = time.monotonic() + timeout
    while wanted not in blocked_on_fifo(pid):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


class LinuxConsoleScreen(pyte.Screen):
    """The Linux virtual console's SGR rules, which pyte follows: 90-97 set the colour and
    bold intensity, 30-37 set the colour and keep the intensity, 22 (or 0) clears it; a
    cell shows the bright colour while bold is on."""

    def pc_colour(self, cell):
        return PC_COLOURS.index((cell.fg, cell.bold))


class XtermScreen(pyte.Screen):
    """xterm's SGR rules: 30-37 and 90-97 choose one of 16 colours, bold stands apart."""

    def select_graphic_rendition(self, *attrs, **kwargs):
        super().select_graphic_rendition(*attrs, **kwargs)
        for a in attrs:
            if 30 <= a <= 37:
                self.cursor.attrs = self.cursor.attrs._replace(fg=PC_COLOURS[ECMA_TO_PC[a - 30]][0])
            elif 90 <= a <= 97:
                self.cursor.attrs = self.cursor.attrs._replace(fg="bright" + PC_COLOURS[ECMA_TO_PC[a - 90]][0])
        # What bold looks like does not matter here: it is never the colour.
        self.cursor.attrs = self.cursor.attrs._replace(bold=False)

    def pc_colour(self, cell):
        bright = cell.fg.startswith("bright")
        return PC_COLOURS.index((cell.fg[6:] if bright else cell.fg, bright))


# ECMA-48 colour digits to PC colour numbers.
ECMA_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def screen_of(output, rows=40, model=LinuxConsoleScreen):
    screen = model(80, rows)
    stream = pyte.ByteStream(screen)
    stream.feed(output)
    return screen


# PC colour numbers as pyte reports them: (colour name, bright).
PC_COLOURS = [("black", False), ("blue", False), ("green", False), ("cyan", False),
              ("red", False), ("magenta", False), ("brown", False), ("white", False),
              ("black", True), ("blue", True), ("green", True), ("cyan", True),
              ("red", True), ("magenta", True), ("brown", True), ("white", True)]


def transcript_rows(lines):
    """The screen rows of transcript lines: [(text, [(first column, colour number)...])]."""
    return [tolvane_data.screen_row(line) for line in lines]


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tolvane-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write_hooks(self):
        """The preloaded library of the tests' write hooks, at a path LD_PRELOAD takes
        whole (it splits at blanks and colons: a build under such a path preloads a copy),
        or None where the build has none."""
        library = os.environ.get("TOLVANE_ZERO_WRITE")
        if library and re.search(r"[\s:]", library):
            copy = tempfile.mkdtemp(prefix="tolvane-preload-", dir="/tmp")
            self.addCleanup(shutil.rmtree, copy, True)
            library = shutil.copy(library, copy)
        return library

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()

    def write(self, name, data):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "wb") as f:
            f.write(data)

    def assertBytesEqual(self, got, expected, what):
        """Line by line, so a failure shows the lines that differ."""
        self.assertEqual(got.split(b"\r\n"), expected.split(b"\r\n"), what)

    def assertClean(self, status, out, err):
        self.assertEqual((status, out, err), (0, b"", b""))


class Reports(TempDirTest):
    def test_every_style_gives_its_whole_report(self):
        fixture.write_fixture(self.dir)
        players = self.read("GAME", "players.dat")
        self.assertClean(*run_detached(self.dir))
        names = [path.decode().split("\\")[1] for path in fixture.PATHS]
        self.assertEqual(sorted(os.listdir(self.path("REPORTS"))), sorted(names))
        for style, name in zip(fixture.STYLES, names):
            got = self.read("REPORTS", name)
            self.assertBytesEqual(got, fixture.expected_report(style, clock_seen(got)), style)
        self.assertEqual(self.read("GAME", "players.dat"), players)

    def test_lines_ended_by_line_feeds_alone(self):
        """tolvane.cfg and varnock.cfg as a Linux editor saves them: every report is made,
        for the board named on the first line."""
        fixture.write_fixture(self.dir)
        self.write("tolvane.cfg", fixture.config_text().replace(b"\r\n", b"\n"))
        self.write("GAME/varnock.cfg", fixture.BBS_NAME + b"\nother settings of the game\n")
        self.assertClean(*run_detached(self.dir))
        for style, path in zip(fixture.STYLES, fixture.PATHS):
            got = self.read("REPORTS", path.decode().split("\\")[1])
            self.assertBytesEqual(got, fixture.expected_report(style, clock_seen(got)), style)

    def test_callers_text_commands_no_reader(self):
        """Aliases and fields holding the codes, macros and control bytes of every style and
        the codes boards expand in any file, read back by each style's own decoder with the
        boards' languages beside it: the only commands are the clear and the pause, and every
        row shows the caller's text in its columns and colours."""
        fixture.write_fixture(self.dir, players=fixture.ATTACKS)
        self.assertClean(*run_detached(self.dir))
        for style, path in zip(fixture.STYLES, fixture.PATHS):
            with self.subTest(style=style):
                report = self.read("REPORTS", path.decode().split("\\")[1])
                fixture.assert_no_caller_commands(self, style, report, fixture.ATTACKS)

    def test_board_name_is_written_as_the_sysop_wrote_it(self):
        """The board name is the sysop's own text, which may use the board's codes on
        purpose: its pipe codes, macros and control bytes reach every report as they stand,
        where a caller's would not."""
        name = b"`9|00The @BBS@ \x01Gate|CL"
        fixture.write_fixture(self.dir, bbs_name=name)
        self.assertClean(*run_detached(self.dir))
        for style, path in zip(fixture.STYLES, fixture.PATHS):
            got = self.read("REPORTS", path.decode().split("\\")[1])
            self.assertBytesEqual(got, fixture.expected_report(style, clock_seen(got),
                                                               bbs_name=name), style)

    @unittest.skipIf(ON_WINE, "Wine runs read the machine's clock, which no test sets")
    def test_clock_line_comes_from_one_reading(self):
        cases = [("2026-12-31 23:59:00", (23, 59, 2026, 12, 31)),
                 ("2000-01-01 00:00:00", (0, 0, 2000, 1, 1)),
                 ("1999-10-10 10:10:00", (10, 10, 1999, 10, 10))]
        fixture.write_fixture(self.dir, paths=[b"", b"REPORTS\\ASCII.ASC"])
        for clock, fields in cases:
            with self.subTest(clock=clock):
                self.assertClean(*run_detached(self.dir, clock=clock))
                self.assertBytesEqual(self.read("REPORTS", "ASCII.ASC"),
                                      fixture.expected_report("ascii", fields), clock)

    def test_counts_pass_32767(self):
        fixture.write_fixture(self.dir, paths=[b"", b"BIG.ASC"])
        male = fixture.player_record(*fixture.PLAYERS[0])
        self.write("GAME/players.dat", male * 32768 + fixture.player_record(*fixture.PLAYERS[1]))
        self.assertClean(*run_detached(self.dir))
        tail = self.read("BIG.ASC").split(b"\r\n")[-6:-3]
        self.assertEqual(tail, [b"\xfaTotal players: 32769", b"\xfaMales        : 32768",
                                b"\xfaFemales      : 1"])

    def test_empty_and_all_deleted_player_files_give_zero_totals(self):
        deleted = [p for p in fixture.PLAYERS if p[0].startswith(b"DELETED")]
        for players in ([], deleted):
            with self.subTest(records=len(players)):
                fixture.write_fixture(self.dir, players=players, paths=[b"", b"", b"", b"M.BBS"])
                self.assertClean(*run_detached(self.dir))
                got = self.read("M.BBS")
                self.assertBytesEqual(got, fixture.expected_report("maximus", clock_seen(got),
                                                                   players=[]), "maximus")

    def test_configuration_shapes(self):
        """Each case: tolvane.cfg lines 3-9 and the files that must exist afterwards."""
        cases = [
            # Windows drops trailing blanks from a file name, as DOS does.
            ("trailing blanks stay in the path", [b"A.ANS  "], ["A.ANS" if ON_WINE else "A.ANS  "],
             [] if ON_WINE else ["A.ANS"], None),
            ("a blank path makes no report", [b"   ", b"B.ASC"], ["B.ASC"], ["   "], None),
            ("same path twice: the later wins", [b"S.TXT", b"S.TXT"], ["S.TXT"], [], "ascii"),
            ("a NUL ends a path", [b"N.ANS\x00junk"], ["N.ANS"], [], "ansi"),
            # A long path is used whole: cutting it would write to another file.
            ("no cut at 79 characters", [b"REPORTS\\" + b"x" * 120 + b".ANS"],
             ["REPORTS/" + "x" * 120 + ".ANS"], ["REPORTS/" + "x" * 71], "ansi"),
            # The new file beside it has to fit the folder's limit on a name as well.
            ("a last name of 250 bytes", [b"x" * 246 + b".ANS"], ["x" * 246 + ".ANS"], [],
             "ansi"),
            ("backslash separates directories", [b"REPORTS\\DEEP\\X.ANS"],
             ["REPORTS/DEEP/X.ANS"], [], "ansi"),
        ]
        for name, paths, present, absent, style in cases:
            with self.subTest(name):
                shutil.rmtree(self.dir)
                fixture.write_fixture(self.dir, paths=paths)
                os.makedirs(self.path("REPORTS", "DEEP"))
                self.assertClean(*run_detached(self.dir))
                for p in present:
                    self.assertTrue(os.path.isfile(self.path(p)), p)
                for p in absent:
                    self.assertFalse(os.path.exists(self.path(p)), p)
                if style:
                    got = self.read(present[0])
                    self.assertBytesEqual(got, fixture.expected_report(style, clock_seen(got)),
                                          name)

    def test_game_files_are_found_in_any_letter_case(self):
        fixture.write_fixture(self.dir, paths=[b"", b"OUT.ASC"])
        os.rename(self.path("tolvane.cfg"), self.path("TOLVANE.CFG"))
        os.rename(self.path("GAME", "varnock.cfg"), self.path("GAME", "Varnock.Cfg"))
        os.rename(self.path("GAME", "players.dat"), self.path("GAME", "PLAYERS.DAT"))
        self.assertClean(*run_detached(self.dir))
        got = self.read("OUT.ASC")
        self.assertBytesEqual(got, fixture.expected_report("ascii", clock_seen(got)), "ascii")

    def test_game_directory_is_a_plain_prefix(self):
        fixture.write_fixture(self.dir)
        self.write("tolvane.cfg", fixture.config_text([b"R.ANS"], game=b"GAME\\old-"))
        self.write("GAME/old-players.dat", fixture.players_dat(fixture.PLAYERS[:2]))
        board = os.path.realpath(self.path("GAME", "old-varnock.cfg"))
        told = missing_notice(b"VARNOCK.CFG", board)
        self.assertEqual(run_detached(self.dir), (0, b"", told))
        got = self.read("R.ANS")
        self.assertBytesEqual(got, fixture.expected_report(
            "ansi", clock_seen(got), players=fixture.PLAYERS[:2], bbs_name=b""), "ansi")

    def test_missing_or_empty_configuration_writes_nothing(self):
        """Without a terminal the missing file (tolvane.cfg, or for an empty one varnock.cfg)
        is told on standard error, which cron mails; the status stays 0."""
        for name, content in (("missing", None), ("empty", b"")):
            with self.subTest(name):
                shutil.rmtree(self.dir)
                os.makedirs(self.dir)
                if content is not None:
                    self.write("tolvane.cfg", content)
                # An empty one names the current directory as the game's.
                missing = "varnock.cfg" if content is not None else "tolvane.cfg"
                told = missing_notice(missing.upper().encode(),
                                      os.path.realpath(self.path(missing)))
                self.assertEqual(run_detached(self.dir), (0, b"", told))
                self.assertEqual(sorted(os.listdir(self.dir)), [] if content is None else ["tolvane.cfg"])

    def test_missing_board_file_is_told_and_the_reports_made(self):
        """Without a terminal a missing varnock.cfg is told on standard error with the path
        the game directory gave it; the report is still made, for no board name. (A game
        directory glued to the name: test_game_directory_is_a_plain_prefix.)"""
        fixture.write_fixture(self.dir, paths=[b"R.ANS"])
        os.remove(self.path("GAME", "varnock.cfg"))
        told = missing_notice(b"VARNOCK.CFG", os.path.realpath(self.path("GAME", "varnock.cfg")))
        self.assertEqual(run_detached(self.dir), (0, b"", told))
        got = self.read("R.ANS")
        self.assertBytesEqual(got, fixture.expected_report("ansi", clock_seen(got), bbs_name=b""),
                              "ansi")


# Swaps FOLDER/ANSI.ANS for a symbolic link to TARGET and back, each by an atomic rename,
# until it is killed: back to a plain file, or with "none" to no file at all.
SWAPPER = """
import os, sys
folder, target, between = sys.argv[1:]
report, link, plain = (os.path.join(folder, n) for n in ("ANSI.ANS", "link.tmp", "plain.tmp"))
while True:
    os.symlink(target, link)
    os.rename(link, report)
    if between == "none":
        try:
            os.remove(report)
        except FileNotFoundError:  # a refused new report deleted, by its name at the time
            pass
    else:
        open(plain, "wb").close()
        os.rename(plain, report)
"""


class Errors(TempDirTest):
    def error_line(self, number, location):
        """The line on standard output: LF alone on Linux, CR LF on Windows."""
        return b"Runtime error %03d at %s.%s" % (number, location, b"\r\n" if ON_WINE else b"\n")

    def check(self, result, number, location, told=b""):
        status, out, err = result
        self.assertEqual((status, out, err), (number, self.error_line(number, location), told))

    def test_errors_of_the_player_and_report_files(self):
        """Each case: a change to the fixture, the error, its location, what the report holds."""
        def no_players():
            os.remove(self.path("GAME", "players.dat"))

        def no_game_dir():
            shutil.rmtree(self.path("GAME"))
            self.write("GAME2/varnock.cfg", b"x")

        def report_dir_missing():
            self.write("tolvane.cfg", fixture.config_text([b"NOWHERE\\R.ANS"]))

        def report_is_a_directory():
            os.remove(self.path("REPORTS", "ANSI.ANS"))
            os.makedirs(self.path("REPORTS", "ANSI.ANS"))

        def short_record():
            self.write("GAME/players.dat", fixture.players_dat()[:tolvane_data.RECORD_SIZE + 60])

        def full_disk():
            os.remove(self.path("REPORTS", "ANSI.ANS"))
            os.symlink("/dev/full", self.path("REPORTS", "ANSI.ANS"))

        def players_not_a_file(make):
            def change():
                os.remove(self.path("GAME", "players.dat"))
                make(self.path("GAME", "players.dat"))
            return change

        old_report = b"the report of yesterday\r\n"
        cases = [
            ("players.dat missing", no_players, 2, b"0003:0010", old_report),
            ("game directory missing", no_game_dir, 3, b"0003:0010", old_report),
            ("report folder missing", report_dir_missing, 3, b"0005:0010", old_report),
            ("report path is a folder", report_is_a_directory, 5, b"0005:0010", None),
            # A failed report never takes yesterday's place.
            ("partial last record", short_record, 100, b"0003:0040", old_report),
            # A device is written in place, as it stands.
            ("disk full", full_disk, 101, b"0005:0020", None),
            # A player file that is no file is no empty game.
            ("players.dat is /dev/null", players_not_a_file(lambda p: os.symlink("/dev/null", p)),
             5, b"0003:0010", old_report),
            ("players.dat is /dev/zero", players_not_a_file(lambda p: os.symlink("/dev/zero", p)),
             5, b"0003:0010", old_report),
        ]
        if not ON_WINE:  # Wine opens a FIFO without waiting, but not as a file either
            cases.append(("players.dat is a FIFO", players_not_a_file(os.mkfifo), 5,
                          b"0003:0010", old_report))
        for name, change, number, location, report in cases:
            with self.subTest(name):
                shutil.rmtree(self.dir)
                fixture.write_fixture(self.dir)
                self.write("REPORTS/ANSI.ANS", old_report)
                change()
                players = (self.read("GAME", "players.dat")
                           if os.path.isfile(self.path("GAME", "players.dat")) else None)
                board = os.path.realpath(self.path("GAME", "varnock.cfg"))
                told = b"" if os.path.exists(board) else missing_notice(b"VARNOCK.CFG", board)
                self.check(run_detached(self.dir), number, location, told)
                if report is not None:
                    self.assertBytesEqual(self.read("REPORTS", "ANSI.ANS"), report, name)
                self.assertEqual(os.listdir(self.path("REPORTS")), ["ANSI.ANS"],
                                 "no later report is written, no new file is left")
                if players is not None:
                    self.assertEqual(self.read("GAME", "players.dat"), players)

    @unittest.skipIf(ON_WINE, "a file-size limit is Linux's: Wine, not the program, gets its signal")
    def test_file_size_limit_leaves_yesterdays_report(self):
        fixture.write_fixture(self.dir)
        self.write("REPORTS/ANSI.ANS", b"the report of yesterday\r\n")

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (300, 300))

        self.check(run_detached(self.dir, preexec=limit), 101, b"0005:0020")
        self.assertEqual(os.listdir(self.path("REPORTS")), ["ANSI.ANS"])
        self.assertEqual(self.read("REPORTS", "ANSI.ANS"), b"the report of yesterday\r\n")

    @unittest.skipUnless(os.environ.get("TOLVANE_ZERO_WRITE"), "needs the preload library")
    def test_write_that_stores_nothing_is_a_short_write(self):
        # A file system whose write makes no progress must end the run, not spin forever.
        fixture.write_fixture(self.dir, paths=[b"REPORTS\\ANSI.ZERO"])
        # LD_PRELOAD splits at blanks and colons: a build under such a path preloads a copy.
        preload = ["env", "LD_PRELOAD=" + self.write_hooks()]
        self.check(run_detached(self.dir, clock=None, command_prefix=preload), 101, b"0005:0030")
        self.assertEqual(os.listdir(self.path("REPORTS")), [])

    @unittest.skipIf(ON_WINE, "Windows handles have no such limit; Wine's descriptors run out first")
    def test_descriptor_limit_boundary(self):
        """One descriptor per open file: besides the standard streams the run holds at
        most the player file and a report at once. With exactly that many it succeeds, and
        the reports show the local time of a zone read from its file (nine hours east of
        UTC, no summer time); with one less the report's create fails with 4."""
        fixture.write_fixture(self.dir)
        # A zone file of one rule: UTC+9, named JST.
        zone = self.path("zone")
        with open(zone, "wb") as f:
            f.write(b"TZif" + bytes(16) + struct.pack(">6l", 0, 0, 0, 0, 1, 4)
                    + struct.pack(">lBB", 9 * 3600, 0, 0) + b"JST\0")
        # What the child is handed: the standard streams (subprocess closes the rest).
        held = 3
        needed = held + 2
        for limit, result in ((needed, (0, b"", b"")),
                              (needed - 1, (4, self.error_line(4, b"0005:0010"), b""))):
            with self.subTest(limit=limit):
                shutil.rmtree(self.path("REPORTS"))
                os.makedirs(self.path("REPORTS"))

                def limit_descriptors():
                    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))

                before = time.time()
                self.assertEqual(run_detached(self.dir, clock=None, preexec=limit_descriptors,
                                              command_prefix=["env", "TZ=:" + zone]), result)
                minutes = [clock_fields(time.gmtime(t + 9 * 3600)) for t in (before, time.time())]
                made = sorted(os.listdir(self.path("REPORTS")))
                self.assertEqual(made, sorted(p.decode().split("\\")[1] for p in fixture.PATHS)
                                 if result[0] == 0 else [])
                if result[0] == 0:
                    self.assertIn(clock_now(self.read("REPORTS", "ANSI.ANS")), minutes)

    def test_read_only_player_file_is_refused(self):
        """For every user: root opens a file without write permission all the same."""
        # The ordinary user must reach the directory: /tmp, not $TMPDIR.
        self.dir = tempfile.mkdtemp(prefix="tolvane-", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.dir, True)
        program = self.path("tolvane")
        shutil.copy(TOLVANE, program)
        os.chmod(self.dir, 0o755)
        users = [("this user", [])]
        if os.geteuid() == 0 and not ON_WINE:  # Wine refuses a prefix that is not the user's
            users.append(("nobody", ["setpriv", "--reuid=nobody", "--regid=nogroup",
                                     "--clear-groups"]))
        for user, prefix in users:
            with self.subTest(user):
                for folder in ("GAME", "REPORTS"):
                    shutil.rmtree(self.path(folder), True)
                fixture.write_fixture(self.dir)
                os.chmod(self.path("REPORTS"), 0o777)
                os.chmod(self.path("GAME", "players.dat"), 0o444)
                players = self.read("GAME", "players.dat")
                self.check(run_detached(self.dir, clock=None, command_prefix=prefix,
                                        program=program), 5, b"0003:0010")
                self.assertEqual(os.listdir(self.path("REPORTS")), [])
                self.assertEqual(self.read("GAME", "players.dat"), players)

    def test_report_path_naming_a_file_the_run_reads_is_refused(self):
        """However the path spells the player file or a configuration file, nothing is
        created or truncated: error 5 at the report's create, every file of the game and
        tolvane.cfg as they were, no later report. A report file that no one may write is
        refused the same way, for root too."""
        def symlink(target):
            return lambda: os.symlink(target, self.path("REPORTS", "LINK.ANS"))

        def hard_link(name):
            return lambda: os.link(self.path(name), self.path("REPORTS", "HARD.ANS"))

        def capitals():
            # Found by its name in any case; a report created as players.dat beside it
            # would be found in its place at the next look-up.
            os.rename(self.path("GAME", "players.dat"), self.path("GAME", "PLAYERS.DAT"))

        def capitals_and_dangling_link():
            capitals()
            symlink("../GAME/players.dat")()

        def no_board():
            os.remove(self.path("GAME", "varnock.cfg"))

        def new_file_behind_link():
            self.write("REPORTS/AVATAR.AVT.TOLVANE-NEW-4194305", b"the report of yesterday\r\n")
            symlink("AVATAR.AVT.TOLVANE-NEW-4194305")()

        def read_only_report():
            self.write("REPORTS/OLD.ANS", b"the report of yesterday\r\n")
            os.chmod(self.path("REPORTS", "OLD.ANS"), 0o444)

        cases = [
            ("the same spelling", b"GAME\\players.dat", None),
            ("another letter case", b"GAME\\players.dat", capitals),
            ("through ..", b"REPORTS\\..\\GAME\\.\\players.dat", None),
            ("a symbolic link", b"REPORTS\\LINK.ANS", symlink("../GAME/players.dat")),
            ("a hard link", b"REPORTS\\HARD.ANS", hard_link("GAME/players.dat")),
            ("a link to a name not there in that case", b"REPORTS\\LINK.ANS",
             capitals_and_dangling_link),
            ("tolvane.cfg", b"tolvane.cfg", None),
            ("tolvane.cfg in capitals", b"TOLVANE.CFG", None),
            ("a link to tolvane.cfg", b"REPORTS\\LINK.ANS", symlink("../tolvane.cfg")),
            ("varnock.cfg in capitals", b"GAME\\VARNOCK.CFG", None),
            ("a hard link to varnock.cfg", b"REPORTS\\HARD.ANS", hard_link("GAME/varnock.cfg")),
            ("varnock.cfg that is not there", b"REPORTS\\..\\GAME\\Varnock.Cfg", no_board),
            # By name alone, in any folder: a folder swapped for a link to the game's, a
            # second mount or a FAT spelling would make it the game's own file.
            ("players.dat's name in another folder", b"REPORTS\\PLAYERS.DAT", None),
            ("varnock.cfg's name in another folder", b"REPORTS\\Varnock.cfg", None),
            ("tolvane.cfg's name in another folder", b"REPORTS\\TOLVANE.cfg", None),
            ("players.dat's name through a folder link", b"REPORTS\\G\\PLAYERS.DAT",
             lambda: os.symlink("../GAME", self.path("REPORTS", "G"))),
            ("a read-only report", b"REPORTS\\OLD.ANS", read_only_report),
            # A report by the name of another's new file would be cut by a run of that
            # number and removed by that report's sweep (here at once: the Avatar report
            # comes later, and no process has that number), however it is reached.
            ("a new file's name", b"REPORTS\\AVATAR.AVT.tolvane-new-4194305", None),
            ("a link to a new file's name", b"REPORTS\\LINK.ANS", new_file_behind_link),
        ]
        # Wine sees no link that points nowhere: the report takes the link's place there,
        # and the game's files stay as they were.
        unseen_under_wine = ("a link to a name not there in that case",)
        for what, path, prepare in cases:
            with self.subTest(what):
                shutil.rmtree(self.dir)
                fixture.write_fixture(self.dir, paths=[path, b"", b"REPORTS\\AVATAR.AVT"])
                if prepare:
                    prepare()
                before = self.tree()
                board = os.path.realpath(self.path("GAME", "varnock.cfg"))
                told = b"" if os.path.exists(board) else missing_notice(b"VARNOCK.CFG", board)
                if ON_WINE and what in unseen_under_wine:
                    self.assertEqual(run_detached(self.dir, clock=None)[0], 0)
                    game = self.path("GAME")
                    after = {k: v for k, v in self.tree().items() if k.startswith(game)}
                    self.assertEqual(after, {k: v for k, v in before.items() if k.startswith(game)})
                    continue
                self.check(run_detached(self.dir, clock=None), 5, b"0005:0010", told)
                self.assertEqual(self.tree(), before)

    def test_report_swapped_for_a_link_between_look_and_open(self):
        """While tolvane runs again and again, another process swaps the report for a
        symbolic link to a file of the game and back as fast as it can: from a plain file
        to players.dat, or from no file to an empty varnock.cfg (which a new report's
        refusal must not take for its own and delete). Each run either writes the report or
        stops with 5; the game's files never lose a byte."""
        cases = [("players.dat", "plain", None), ("varnock.cfg", "none", b"")]
        for target, between, board in cases:
            with self.subTest(target):
                shutil.rmtree(self.dir)
                fixture.write_fixture(self.dir, paths=[b"REPORTS\\ANSI.ANS"])
                if board is not None:
                    self.write("GAME/varnock.cfg", board)
                game = {n: self.read("GAME", n) for n in os.listdir(self.path("GAME"))}
                swapper = subprocess.Popen([sys.executable, "-c", SWAPPER, self.path("REPORTS"),
                                            "../GAME/" + target, between])
                try:
                    statuses = self.run_while_swapped(game)
                finally:
                    swapper.kill()
                    swapper.wait()
                print("\n%d runs against the link to %s: %d wrote the report, %d stopped with 5"
                      % (len(statuses), target, statuses.count(0), statuses.count(5)),
                      file=sys.stderr)
                # Wine cannot tell a report that the swap took from under it what it is (6),
                # and its move over a name being swapped may fail as if out of memory (8);
                # Windows itself lets no rename replace a file that is open.
                other = statuses.count(6) + statuses.count(8) if ON_WINE else 0
                self.assertEqual(statuses.count(0) + statuses.count(5) + other, len(statuses),
                                 {n: statuses.count(n) for n in set(statuses)})
                # The runs must have met both states, or the race was not tried: under Wine a
                # run that met the link may stop with 6 or 8 in place of 5.
                self.assertTrue(statuses.count(0) and statuses.count(5) + other,
                                "the swaps met both states")

    def run_while_swapped(self, game):
        runs = 200 if os.environ.get("TOLVANE_EMULATED") else 400
        statuses = []
        for run in range(runs):
            statuses.append(run_detached(self.dir, clock=None)[0])
            self.assertEqual({n: self.read("GAME", n) for n in os.listdir(self.path("GAME"))},
                             game, "run %d" % run)
        return statuses

    @unittest.skipUnless(shutil.which("fusefat") and shutil.which("mkfs.fat")
                         and os.path.exists("/dev/fuse"), "needs fusefat, mkfs.fat and /dev/fuse")
    def test_game_on_fat_through_fuse(self):
        """fusefat gives every spelling of a name an inode of its own, so only the names
        tell that GAME\\PLAYERS.DAT is the player file players.dat."""
        image, mount = self.path("fat.img"), self.path("FAT")
        with open(image, "wb") as f:
            f.truncate(4 << 20)
        subprocess.run(["mkfs.fat", image], check=True, stdout=subprocess.DEVNULL)
        os.mkdir(mount)
        if subprocess.run(["fusefat", "-o", "rw+", image, mount], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("fusefat cannot mount here")
        self.addCleanup(subprocess.run, ["fusermount", "-u", mount])
        fixture.write_fixture(self.path("FAT"))
        players, board = self.read("FAT", "GAME", "players.dat"), self.read("FAT", "GAME", "varnock.cfg")
        self.assertNotEqual(os.stat(self.path("FAT", "GAME", "PLAYERS.DAT")).st_ino,
                            os.stat(self.path("FAT", "GAME", "players.dat")).st_ino)
        # Another way to the game's files: a game folder outside whose files are links
        # into the volume, so the run knows them by another folder and other inodes than
        # the report's path gives.
        os.mkdir(self.path("ROUTE"))
        for name in ("players.dat", "varnock.cfg"):
            os.symlink("../FAT/GAME/" + name, self.path("ROUTE", name))
        cases = [
            (b"FAT\\GAME\\", b"FAT\\GAME\\PLAYERS.DAT", 5),
            (b"FAT\\GAME\\", b"FAT\\game\\Players.Dat", 5),
            (b"FAT\\GAME\\", b"FAT\\GAME\\VARNOCK.CFG", 5),
            (b"ROUTE\\", b"FAT\\GAME\\PLAYERS.DAT", 5),
            (b"ROUTE\\", b"FAT\\GAME\\Varnock.Cfg", 5),
            (b"FAT\\GAME\\", b"FAT\\GAME\\REPORT.ANS", 0),
        ]
        for game, path, number in cases:
            with self.subTest(game=game, path=path):
                self.write("tolvane.cfg", fixture.config_text([path], game=game))
                status, out, err = run_detached(self.dir, clock=None)
                if number:
                    self.check((status, out, err), number, b"0005:0010")
                else:
                    self.assertClean(status, out, err)
                self.assertEqual(self.read("FAT", "GAME", "players.dat"), players)
                self.assertEqual(self.read("FAT", "GAME", "varnock.cfg"), board)

    def tree(self):
        """Every file below the test directory with its bytes and mode."""
        found = {}
        for folder, _, names in os.walk(self.dir):
            for name in names:
                full = os.path.join(folder, name)
                if os.path.islink(full):
                    found[full] = ("link", os.readlink(full))
                else:
                    with open(full, "rb") as f:
                        found[full] = (f.read(), os.stat(full).st_mode)
        return found

    def test_player_file_past_4_gib(self):
        """A player file larger than the build's sizes can hold is an error (162), never a
        size cut to its low bits (which gave 10 records here). A 64-bit build reads on past
        the real records (zeros, shown as players) until the report meets a size limit."""
        fixture.write_fixture(self.dir, paths=[b"REPORTS\\ANSI.ANS"])
        with open(self.path("GAME", "players.dat"), "r+b") as f:
            f.truncate((4 << 30) + len(fixture.players_dat()))
        if os.environ.get("TOLVANE_SIZE_BITS") == "32":
            self.check(run_detached(self.dir, clock=None), 162, b"0003:0020")
            self.assertEqual(os.listdir(self.path("REPORTS")), [])
            return
        limit = 1 << 20

        def limit_report():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        self.check(run_detached(self.dir, clock=None, preexec=limit_report), 101, b"0005:0020")
        self.assertEqual(os.listdir(self.path("REPORTS")), [])

    @unittest.skipIf(os.environ.get("TOLVANE_SANITIZED") == "1",
                     "libfiu's preloaded wrappers crash inside the sanitizer's start-up")
    @unittest.skipIf(os.environ.get("TOLVANE_EMULATED"),
                     "libfiu's preload libraries are this machine's only (not multiarch): under "
                     "qemu they cannot load, under Wine they would fail Wine's own reads")
    def test_read_fault_is_161(self):
        fixture.write_fixture(self.dir)
        fault = ["fiu-run", "-x", "-c", "enable name=posix/io/rw/read,failinfo=5"]
        # The first read of the run is the one of tolvane.cfg.
        self.check(run_detached(self.dir, clock=None, command_prefix=fault), 161, b"0002:0010")
        self.assertEqual(os.listdir(self.path("REPORTS")), [])

    def test_closed_standard_output_never_becomes_a_report(self):
        fixture.write_fixture(self.dir)
        self.write("GAME/players.dat", fixture.players_dat()[:300])
        self.write("REPORTS/ANSI.ANS", b"the report of yesterday\r\n")
        status, _, _ = run_detached(self.dir, clock=None, preexec=lambda: os.close(1))
        self.assertEqual(status, 100)
        self.assertEqual(os.listdir(self.path("REPORTS")), ["ANSI.ANS"])
        self.assertEqual(self.read("REPORTS", "ANSI.ANS"), b"the report of yesterday\r\n")


def start_run(directory, clock, preload=None):
    """Starts tolvane in DIRECTORY with no terminal (the clock faked unless under Wine),
    with the library PRELOAD preloaded too if given."""
    env = environment(fixture.faked_clock(clock) if not ON_WINE else None)
    if preload:
        env["LD_PRELOAD"] = " ".join(filter(None, (env.get("LD_PRELOAD"), preload)))
        env["TOLVANE_STOP_AT_NEW_FILE"] = "1"
    return subprocess.Popen([TOLVANE], cwd=directory, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                            start_new_session=True)


def end_run(process, timeout=60):
    status = process.wait(timeout=timeout)
    fixture.remove_clock_names(process.pid)
    return status


NEW_FILE = re.compile(r"\.tolvane-new-\d+$")


class Replacing(TempDirTest):
    """A report is replaced whole or not at all: what a reader, a second run or a failure
    finds is yesterday's report or the new one, whole."""
    OLD = b"the report of yesterday\r\n"
    # Enough players that the report takes many writes (about 600 KB).
    MANY = fixture.PLAYERS * 400
    # A minute boundary that changes the length of the clock line.
    CLOCKS = ("1996-03-05 09:59:00", "1996-03-05 10:00:00")

    def setUp(self):
        super().setUp()
        self.expected = {}

    def is_whole(self, report, players, style="ansi"):
        """Yesterday's report, or a whole new one for the clock it shows."""
        if report == self.OLD:
            return True
        if not CLOCK_LINE.search(report):
            return False
        clock = clock_now(report)
        if (style, clock) not in self.expected:
            self.expected[style, clock] = fixture.expected_report(style, clock, players=players)
        return report == self.expected[style, clock]

    def many_players_game(self, paths=(b"REPORTS\\ANSI.ANS",)):
        fixture.write_fixture(self.dir, players=self.MANY, paths=list(paths))
        self.write("REPORTS/ANSI.ANS", self.OLD)

    def test_report_keeps_its_link_mode_and_owner_and_a_device_is_written_in_place(self):
        """A report that is a symbolic link keeps the link and its file is replaced; a
        replaced report keeps its mode (and for root its owner); a report that is a device
        is written as it stands."""
        fixture.write_fixture(self.dir, paths=[b"REPORTS\\LINK.ANS", b"REPORTS\\OWN.ASC",
                                               b"REPORTS\\NULL.AVT"])
        self.write("KEEP/TARGET.ANS", self.OLD)
        os.symlink("../KEEP/TARGET.ANS", self.path("REPORTS", "LINK.ANS"))
        os.symlink("/dev/null", self.path("REPORTS", "NULL.AVT"))
        self.write("REPORTS/OWN.ASC", self.OLD)
        os.chmod(self.path("KEEP", "TARGET.ANS"), 0o640)
        os.chmod(self.path("REPORTS", "OWN.ASC"), 0o604)
        as_root = os.geteuid() == 0 and not ON_WINE
        if as_root:
            os.chown(self.path("REPORTS", "OWN.ASC"), 65534, 65534)
        self.assertClean(*run_detached(self.dir))
        self.assertEqual(sorted(os.listdir(self.path("REPORTS"))),
                         ["LINK.ANS", "NULL.AVT", "OWN.ASC"])
        self.assertEqual(os.listdir(self.path("KEEP")), ["TARGET.ANS"])
        self.assertEqual(os.readlink(self.path("REPORTS", "LINK.ANS")), "../KEEP/TARGET.ANS")
        self.assertEqual(os.readlink(self.path("REPORTS", "NULL.AVT")), "/dev/null")
        report = self.read("KEEP", "TARGET.ANS")
        self.assertBytesEqual(report, fixture.expected_report("ansi", clock_seen(report)), "link")
        report = self.read("REPORTS", "OWN.ASC")
        self.assertBytesEqual(report, fixture.expected_report("ascii", clock_seen(report)), "own")
        if not ON_WINE:  # Windows keeps no Linux modes
            self.assertEqual(os.stat(self.path("KEEP", "TARGET.ANS")).st_mode & 0o7777, 0o640)
            own = os.stat(self.path("REPORTS", "OWN.ASC"))
            self.assertEqual(own.st_mode & 0o7777, 0o604)
            if as_root:
                self.assertEqual((own.st_uid, own.st_gid), (65534, 65534))

    @unittest.skipIf(ON_WINE, "Wine opens a FIFO without waiting for its reader")
    def test_report_that_is_a_fifo_is_written_in_place(self):
        fixture.write_fixture(self.dir, paths=[b"REPORTS\\ANSI.ANS"])
        os.mkfifo(self.path("REPORTS", "ANSI.ANS"))
        got = []
        reader = threading.Thread(target=lambda: got.append(self.read("REPORTS", "ANSI.ANS")))
        reader.start()
        result = run_detached(self.dir)
        reader.join(60)
        self.assertClean(*result)
        self.assertBytesEqual(got[0], fixture.expected_report("ansi", CLOCK_FIELDS), "FIFO")
        self.assertEqual(os.listdir(self.path("REPORTS")), ["ANSI.ANS"])

    @unittest.skipIf(ON_WINE, "Linux's signals reach Wine, not the program")
    def test_killed_run_leaves_yesterdays_report(self):
        """Killed while it writes: yesterday's report stays. TERM removes the new file; a
        KILL leaves it, and the next run of that report removes it. A last name too long to
        take the new file's ending whole gets a new file that the next run knows as well,
        and that run leaves alone one that another long name beginning alike left."""
        long_name = "x" * 246 + ".ANS"
        for name, other in (("ANSI.ANS", None), (long_name, long_name[:-3] + "ASC")):
            with self.subTest(name=name[:12]):
                shutil.rmtree(self.dir)
                self.write("R/" + name, self.OLD)
                if other is not None:
                    self.killed_while_writing("R/" + other, signal.SIGKILL)
                others = os.listdir(self.path("R"))
                others.remove(name)
                for number in (signal.SIGTERM, signal.SIGKILL):
                    self.killed_while_writing("R/" + name, number)
                    self.assertEqual(self.read("R", name), self.OLD)
                    left = sorted(set(os.listdir(self.path("R"))) - set(others) - {name})
                    if number == signal.SIGTERM:
                        self.assertEqual(left, [])
                    else:
                        self.assertEqual(len(left), 1)
                        self.assertRegex(left[0], NEW_FILE)
                self.assertClean(*run_detached(self.dir))
                self.assertEqual(sorted(os.listdir(self.path("R"))), sorted([name] + others))
                self.assertTrue(self.is_whole(self.read("R", name), self.MANY))

    def test_sweep_knows_a_leftover_by_the_name_as_the_folder_compares_it(self):
        """A leftover of a run gone long ago whose report was spelled in another letter
        case is this report's own where names are compared without case (Windows): the
        sweep removes it, a name too long for the whole ending too. Where case counts
        (Linux) it names another report and stays."""
        gone = ".tolvane-new-4194305"  # past any process number either system gives

        def hashed(leaf):
            units = leaf.upper().encode("utf-16-le") if ON_WINE else leaf.encode()
            step = 2 if ON_WINE else 1
            value = 2166136261
            for i in range(0, len(units), step):
                value = ((value ^ int.from_bytes(units[i:i + step], "little")) * 16777619) % 2**32
            ending = "~%08x%s" % (value, gone)
            return leaf[:255 - len(ending)] + ending

        long_name = "x" * 246 + ".ans"
        cases = [("same case", "ansi.ans", "ansi.ans" + gone, True),
                 ("other case", "ansi.ans", "ANSI.ANS" + gone, ON_WINE),
                 ("long, same case", long_name, hashed(long_name), True),
                 ("long, other case", long_name, hashed(long_name.upper()), ON_WINE)]
        for what, report, leftover, removed in cases:
            with self.subTest(what):
                shutil.rmtree(self.dir)
                fixture.write_fixture(self.dir, paths=[b"R\\" + report.encode()])
                self.write("R/" + leftover, self.OLD)
                self.assertClean(*run_detached(self.dir))
                left = sorted(os.listdir(self.path("R")))
                self.assertEqual(left, sorted([report] + ([] if removed else [leftover])))

    def killed_while_writing(self, report, number):
        """A run of the one report REPORT (under the game directory) sent signal NUMBER
        while it writes its new file. The write hooks stop the run at its first write
        there: a busy machine let a run that was only watched for the file finish first.
        Without them the run is signalled once the file is seen."""
        fixture.write_fixture(self.dir, players=self.MANY,
                              paths=[report.replace("/", "\\").encode()])
        folder = self.path(os.path.dirname(report))
        known = set(os.listdir(folder))
        hooks = self.write_hooks()
        run = start_run(self.dir, CLOCK, preload=hooks)
        try:
            if hooks:
                seen = os.waitid(os.P_PID, run.pid, os.WSTOPPED | os.WEXITED | os.WNOWAIT)
                self.assertEqual(seen.si_code, os.CLD_STOPPED, "stopped at its first write")
                run.send_signal(number)
                run.send_signal(signal.SIGCONT)
            else:
                while run.poll() is None and not any(
                        NEW_FILE.search(n) for n in set(os.listdir(folder)) - known):
                    time.sleep(0.0005)
                run.send_signal(number)
        finally:
            status = end_run(run)
        self.assertEqual(status, -number, "killed while it wrote " + report[:12])

    def test_reader_during_runs_sees_only_whole_reports(self):
        """A caller's node reads the report over and over while the nightly runs make it."""
        self.many_players_game()
        stop = threading.Event()
        reads = []

        def reader():
            while not stop.is_set():
                reads.append(self.read("REPORTS", "ANSI.ANS"))

        thread = threading.Thread(target=reader)
        thread.start()
        try:
            statuses = [run_detached(self.dir)[0] for _ in range(20 if ON_WINE else 40)]
        finally:
            stop.set()
            thread.join()
        torn = sum(not self.is_whole(r, self.MANY) for r in reads)
        print("\n%d reads during %d runs: %d empty or partial" % (len(reads), len(statuses), torn),
              file=sys.stderr)
        self.assertEqual(statuses, [0] * len(statuses))
        self.assertEqual(torn, 0)

    def test_two_runs_at_once_each_leave_a_whole_report(self):
        """Two nodes run the nightly event on one tolvane.cfg, a minute apart on their
        clocks: the report is one run's or the other's, whole, and nothing else is left."""
        self.many_players_game()
        pairs = 10 if ON_WINE else 30
        mixed = 0
        for pair in range(pairs):
            runs = [start_run(self.dir, clock) for clock in self.CLOCKS]
            statuses = [end_run(run) for run in runs]
            self.assertEqual(statuses, [0, 0], "pair %d" % pair)
            mixed += not self.is_whole(self.read("REPORTS", "ANSI.ANS"), self.MANY)
            self.assertEqual(os.listdir(self.path("REPORTS")), ["ANSI.ANS"], "pair %d" % pair)
        print("\n%d pairs of runs: %d left a mixed report" % (pairs, mixed), file=sys.stderr)
        self.assertEqual(mixed, 0)


def unread_bytes(fd):
    """What a pipe or FIFO holds that its reader has not read yet."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


CLOCK_LINE = re.compile(rb" at (?:[^ ]*?)(\d+):(\d\d)(?:[^ ]*?) on (?:[^ ]*?)(\d+)/(\d+)/(\d+)")


def clock_now(report):
    """The clock fields a report's board line shows, for runs with the real clock."""
    m = CLOCK_LINE.search(report)
    hour, minute, month, day, year = (int(x) for x in m.groups())
    return hour, minute, year, month, day


class Transcript(TempDirTest):
    def check_screen(self, output, expected):
        # Wine's console sends 90-97 and 30-37 with no 22 between them: on the Linux
        # console its dark colours after bright ones show bright. That is Wine's picture,
        # not the program's, which sets the 16 console attributes.
        for model in (XtermScreen,) if ON_WINE else (LinuxConsoleScreen, XtermScreen):
            screen = screen_of(output, model=model)
            rows = [screen.display[i].rstrip() for i in range(len(expected))]
            self.assertEqual(rows, [text.rstrip() for text, _ in expected], model.__name__)
            for row, (text, colours) in enumerate(expected):
                starts = colours + [(len(text), None)]
                for (first, colour), (end, _) in zip(starts, starts[1:]):
                    got = [screen.pc_colour(screen.buffer[row][c]) for c in range(first, end)]
                    self.assertEqual(got, [colour] * (end - first), "%s row %d columns %d-%d" % (
                        model.__name__, row, first, end - 1))
            self.assertEqual(screen.display[len(expected)].strip(), "")
        # Foreground colours at normal intensity with blink off, and the reset at the end:
        # no background, no other control sequence. Under Wine the sequences are Wine's.
        if ON_WINE:
            return
        sequences = re.findall(rb"\x1b(?:\[[0-?]*[ -/]*[@-~]|.)", output, re.S)
        self.assertEqual([s for s in sequences
                          if not re.fullmatch(rb"\x1b\[(22;25;[39][0-7]|22;39)m", s)],
                         [], "only foreground colours are set")

    def test_three_transcript_shapes(self):
        t = tolvane_data
        # The fixture's board name, "`9The `%Iron `4Gate BBS   ", in its colours.
        board = [(t.LIGHT_BLUE, b"The "), (t.WHITE, b"Iron "), (t.RED, b"Gate BBS")]
        cases = [
            ("no config", lambda: os.remove(self.path("tolvane.cfg")),
             t.transcript(config_found=False)),
            ("no board", lambda: os.remove(self.path("GAME", "varnock.cfg")),
             t.transcript(None, t.ANNOUNCEMENTS)),
            ("both read", lambda: None, t.transcript(board, t.ANNOUNCEMENTS)),
        ]
        for shape, change, lines in cases:
            with self.subTest(shape):
                shutil.rmtree(self.dir)
                fixture.write_fixture(self.dir)
                change()
                errors = self.path("stderr.txt")  # with a terminal nothing goes there
                run = PtyRun(self.dir, child=lambda: os.dup2(
                    os.open(errors, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 2))
                self.assertEqual(run.finish(), 0)
                self.assertEqual(run.settings_after, run.settings, "terminal settings")
                self.check_screen(run.output, transcript_rows(lines))
                self.assertEqual(self.read("stderr.txt"), b"")

    def test_board_name_colours_and_control_bytes(self):
        fixture.write_fixture(self.dir, paths=[], bbs_name=b"`4Red`0Gr\x1b[2Jx\x01ab\ncd")
        run = PtyRun(self.dir)
        self.assertEqual(run.finish(), 0)
        screen = screen_of(run.output, model=XtermScreen if ON_WINE else LinuxConsoleScreen)
        # ESC and 01h show as their glyphs; the lone LF ends the line of varnock.cfg, so
        # "cd" is no part of the name and the double rule follows.
        self.assertEqual(screen.display[4].rstrip(),
                         glyphs(b"\xb3 ") + "Reports for RedGr\u2190[2Jx\u263aab")
        self.assertEqual([screen.pc_colour(screen.buffer[4][c]) for c in (14, 17)], [4, 10])
        self.assertEqual(screen.display[5][:3], glyphs(b"\xb3 \xc4"))

    def test_break_ends_the_run_wherever_it_waits(self):
        """Each case: the file that is a FIFO, so the run waits in its open (or, with a
        writer that never writes, in its first read); the transcript line the run waits
        after and the row of the ^C; how the break comes. Only the break may end the wait."""
        banner, announced = b"Generator by Quenby\r", b"Creating ANSi report\r"
        if ON_WINE:  # Wine's console shows the cursor again before the line end
            banner, announced = banner[:-1], announced[:-1]
        cases = [
            ("tolvane.cfg", "tolvane.cfg", banner, 3, "key"),
            ("varnock.cfg", "GAME/varnock.cfg", banner, 3, "key"),
            ("a report", "REPORTS/ANSI.ANS", announced, 7, "key"),
            ("a report, kill -INT", "REPORTS/ANSI.ANS", announced, 7, "kill"),
            ("a read of tolvane.cfg", "tolvane.cfg", banner, 3, "writer"),
        ]
        # Wine opens a FIFO without waiting for its other end, so only the read waits; and
        # Wine's console leaves the terminal's echo on, so the key's own ^C stands first.
        shown = "^C"
        if ON_WINE:
            cases, shown = cases[-1:], "^C^C"
        for what, fifo, last_line, row, how in cases:
            with self.subTest(what):
                shutil.rmtree(self.dir)
                fixture.write_fixture(self.dir)
                players = self.read("GAME", "players.dat")
                if os.path.exists(self.path(fifo)):
                    os.remove(self.path(fifo))
                os.mkfifo(self.path(fifo))
                if how == "writer":  # a writer that stays silent: the open returns at once
                    writer = os.open(self.path(fifo), os.O_RDWR)
                    self.addCleanup(os.close, writer)
                run = PtyRun(self.dir)
                self.assertTrue(run.read_until(last_line))
                # Wine's console may show the line's end after the program went on: the key
                # must come after it.
                self.assertTrue(run.read_until(b"\n", start=run.output.index(last_line)))
                waits_in = os.path.realpath(self.path(fifo)) if how == "writer" else "open"
                self.assertTrue(wait_blocked_on_fifo(run.pid, waits_in),
                                f"never waited in {waits_in}")
                if how in ("key", "writer"):
                    os.write(run.master, b"\x03")  # the terminal echoes it as ^C
                else:
                    os.kill(run.pid, signal.SIGINT)  # no echo: tolvane shows ^C itself
                self.assertEqual(run.finish(timeout=10), 255)
                self.assertEqual(run.settings_after, run.settings, "terminal settings")
                screen = screen_of(run.output)
                # One ^C, on a line of its own, and nothing but the colour reset after it.
                self.assertEqual(screen.display[row].rstrip(), shown)
                self.assertEqual(run.output.count(b"^C"), len(shown) // 2)
                if not ON_WINE:  # Wine's console ends with sequences of its own
                    self.assertRegex(run.output, rb"\^C\r*\n(\x1b\[22;39m)?$")
                self.assertNotIn(b"Done", run.output)
                self.assertFalse(os.path.exists(self.path("REPORTS", "ASCII.ASC")))
                self.assertEqual(self.read("GAME", "players.dat"), players)

    @unittest.skipIf(ON_WINE, "a Linux job-control case: process groups of the terminal")
    def test_break_in_the_background_ends_the_run(self):
        """tolvane in a process group of its own, not the terminal's foreground one (a
        shell's background job), gets SIGINT while it waits in the open of a FIFO that no
        one opens: it ends with 255 and touches nothing of the terminal, whose input queue
        belongs to the foreground job."""
        fixture.write_fixture(self.dir)
        os.mkfifo(self.path("REPORTS", "ANSI.ANS"))

        def background_job():
            job = os.fork()
            if job == 0:
                os.setpgid(0, 0)
                os.execve(TOLVANE, [TOLVANE], environment())
            os.write(1, b"JOB %d\r\n" % job)
            _, status = os.waitpid(job, os.WUNTRACED)
            if os.WIFSTOPPED(status):
                os.write(1, b"STOPPED\r\n")
                os.kill(job, signal.SIGKILL)
                os._exit(99)
            os.set_blocking(0, False)
            try:
                os.write(1, b"LEFT[%s]\r\n" % os.read(0, 100))
            except BlockingIOError:
                pass
            os._exit(os.waitstatus_to_exitcode(status))

        run = PtyRun(self.dir, child=background_job)
        self.assertTrue(run.read_until(b"Creating ANSi report"))
        job = int(re.search(rb"JOB (\d+)", run.output).group(1))
        os.write(run.master, b"typed ahead\n")  # the foreground job's input: it must stay
        self.assertTrue(wait_blocked_on_fifo(job, "open"), "never waited in the open")
        os.kill(job, signal.SIGINT)
        self.assertEqual(run.finish(timeout=10), 255)
        self.assertNotIn(b"STOPPED", run.output)
        self.assertEqual(run.settings_after, run.settings, "terminal settings")
        self.assertRegex(run.output, rb"\^C\r+\n")
        self.assertIn(b"LEFT[typed ahead", run.output)

    def test_terminal_hang_up_leaves_the_reports_whole(self):
        """Like a run under nohup whose terminal is closed: the transcript stops there and
        every report is still written in full; a varnock.cfg found missing after it is told
        on standard error, as without a terminal, though nothing was written to the terminal
        since it hung up. The run waits in its read of tolvane.cfg, a FIFO, until the
        terminal is gone. (Not in the open of a report: Wine opens a FIFO without waiting
        for its other end, and a report written into one that no one reads yet is lost, so
        the test's own open would wait for good.)"""
        for board in ("found", "missing"):
            with self.subTest(board):
                shutil.rmtree(self.dir)
                fixture.write_fixture(self.dir, paths=fixture.PATHS[:2])
                if board == "missing":
                    os.remove(self.path("GAME", "varnock.cfg"))
                config = self.read("tolvane.cfg")
                os.remove(self.path("tolvane.cfg"))
                os.mkfifo(self.path("tolvane.cfg"))
                errors = self.path("errors")

                def nohup():
                    signal.signal(signal.SIGHUP, signal.SIG_IGN)
                    os.dup2(os.open(errors, os.O_WRONLY | os.O_CREAT, 0o600), 2)

                writer = os.open(self.path("tolvane.cfg"), os.O_RDWR)  # the open returns at once
                run = PtyRun(self.dir, child=nohup)
                try:
                    self.assertTrue(run.read_until(b"Generator by Quenby"))
                    run.hang_up()
                    os.write(writer, config)
                    # Closed before the run has read it all, a FIFO drops what it holds.
                    deadline = time.monotonic() + 20
                    while unread_bytes(writer) and time.monotonic() < deadline:
                        time.sleep(0.02)
                finally:
                    os.close(writer)
                self.assertEqual(run.wait(time.monotonic() + 20), 0)
                name = fixture.BBS_NAME if board == "found" else b""
                for style, report_name in (("ansi", "ANSI.ANS"), ("ascii", "ASCII.ASC")):
                    report = self.read("REPORTS", report_name)
                    self.assertBytesEqual(report, fixture.expected_report(
                        style, clock_now(report), bbs_name=name), style)
                if not ON_WINE:  # a Windows console does not hang up
                    told = b"" if board == "found" else missing_notice(
                        b"VARNOCK.CFG", os.path.realpath(self.path("GAME", "varnock.cfg")))
                    self.assertEqual(self.read("errors"), told)

    @unittest.skipUnless(shutil.which("strace"), "needs strace")
    @unittest.skipIf(ON_WINE, "the writes to the terminal are Wine's console's")
    def test_one_terminal_write_per_line(self):
        """Each transcript line reaches the terminal in one write, ended by its CR LF; the
        colour reset at the end is the one write more."""
        fixture.write_fixture(self.dir)
        log = self.path("writes.log")
        run = PtyRun(self.dir, child=lambda: os.execvpe(
            "strace", ["strace", "-o", log, "-e", "trace=write,openat", "-e", "signal=none",
                       "-xx", "-s", "65536", TOLVANE], environment()))
        self.assertEqual(run.finish(), 0)
        with open(log) as f:
            trace = f.read()
        tty = "".join("\\\\x%02x" % b for b in b"/dev/tty")
        terminal = re.search(r'^openat\(AT_FDCWD, "%s", .*\) = (\d+)$' % tty, trace, re.M).group(1)
        writes = re.findall(r'^write\((\d+), "((?:\\x[0-9a-f]{2})*)"', trace, re.M)
        lines = tolvane_data.transcript([(tolvane_data.LIGHT_BLUE, b"x")], tolvane_data.ANNOUNCEMENTS)
        data = [bytes.fromhex(text.replace("\\x", "")) for fd, text in writes if fd == terminal]
        self.assertEqual(len(data), len(lines) + 1)
        self.assertTrue(all(d.endswith(b"\r\n") for d in data[:-1]), data)
        self.assertEqual(data[-1], b"\x1b[22;39m")


class Example(TempDirTest):
    def test_bundled_example_is_current_and_runs(self):
        examples = fixture.EXAMPLES
        made = self.path("players.dat")
        tools = os.path.join(os.path.dirname(examples), "tools")
        subprocess.run([sys.executable, os.path.join(tools, "make-players"), made],
                       check=True, timeout=60)
        with open(os.path.join(examples, "game", "players.dat"), "rb") as f:
            self.assertEqual(self.read("players.dat"), f.read(), "tools/make-players was changed")
        shutil.copytree(os.path.join(examples, "game"), self.path("run", "game"))
        shutil.copy(os.path.join(examples, "tolvane.cfg"), self.path("run"))
        self.assertClean(*run_detached(self.path("run")))
        reports = ["players." + e for e in ("ans", "asc", "avt", "bbs", "pcb", "wc")]
        self.assertEqual(sorted(os.listdir(self.path("run"))), ["game"] + reports + ["tolvane.cfg"])
        text = self.read("run", "players.asc")
        hour, minute, year, month, day = clock_seen(text)
        self.assertIn(b"Report generated for The Iron Lantern BBS at %d:%02d on %d/%d/%d"
                      % (hour, minute, month, day, year), text)
        self.assertIn(b"\xfaTotal players: 17\r\n\xfaMales        : 9\r\n\xfaFemales      : 8", text)

    @unittest.skipIf(os.environ.get("TOLVANE_EMULATED"), "the lines are for a Linux shell and cron")
    def test_documented_log_and_cron_lines(self):
        """The README and tolvane(1) give one log line and one crontab line, the same in both.
        The log line keeps every line of both streams and the status; what the crontab line
        prints (what cron mails) is nothing on success and every line otherwise."""
        top = os.path.dirname(fixture.EXAMPLES)
        found = {}
        for name in ("README.md", os.path.join("man", "tolvane.1")):
            with open(os.path.join(top, name), encoding="utf-8") as f:
                text = f.read()
            lines = [line.strip() for line in text.splitlines()]
            found[name] = ([line for line in lines if line.endswith(">>tolvane.log 2>&1")],
                           [line for line in lines if line.startswith("5 4 * * * ")])
        readme, man = found.values()
        self.assertEqual(readme, man)
        (log_line,), (cron_line,) = readme
        cron_command = cron_line[len("5 4 * * * "):]

        os.makedirs(self.path("bin"))
        os.symlink(TOLVANE, self.path("bin", "tolvane"))
        env = environment({"PATH": self.path("bin") + os.pathsep + os.environ.get("PATH", "")})

        def shell(line):
            done = subprocess.run(["sh", "-c", line.replace("/srv/bbs/varnock", self.path("run"))],
                                  env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, start_new_session=True, timeout=60)
            return done.stdout.decode("cp437")

        def no_config():
            os.remove(self.path("run", "tolvane.cfg"))

        def no_board():
            os.remove(self.path("run", "game", "varnock.cfg"))

        def no_players():
            os.remove(self.path("run", "game", "players.dat"))

        cfg, board = self.path("run", "tolvane.cfg"), self.path("run", "game", "varnock.cfg")
        cases = (("all well", lambda: None, [], 0),
                 ("no tolvane.cfg", no_config, ["tolvane: TOLVANE.CFG not found: " + cfg], 0),
                 ("no varnock.cfg", no_board, ["tolvane: VARNOCK.CFG not found: " + board], 0),
                 ("no players.dat", no_players, ["Runtime error 002 at 0003:0010."], 2))
        for what, change, told, status in cases:
            with self.subTest(what):
                shutil.rmtree(self.path("run"), ignore_errors=True)
                shutil.copytree(fixture.EXAMPLES, self.path("run"))
                change()
                self.assertEqual(shell(cron_command), "".join(line + "\n" for line in told))
                self.assertEqual(shell(log_line), "")
                with open(self.path("run", "tolvane.log"), "rb") as f:
                    log = f.read().decode("cp437").split("\n")
                self.assertEqual(log[1:], told + ["tolvane ended with status %d" % status, ""])
                self.assertRegex(log[0], r"\d\d:\d\d:\d\d")  # the date line

    @unittest.skipUnless(ON_WINE, "the line is for a batch file of Windows' cmd.exe")
    def test_documented_batch_line_on_windows(self):
        """The Windows README.TXT's batch line keeps in the log what a run with no console
        writes on either stream: the error line, and the missing file's notice, which goes
        to standard error."""
        top = os.path.dirname(fixture.EXAMPLES)
        with open(os.path.join(top, "packaging", "windows", "README.TXT"), encoding="utf-8") as f:
            (line,) = [text.strip() for text in f if text.strip().startswith("TOLVANE >")]
        env = environment({"WINEPREFIX": os.environ["TOLVANE_WINE_PREFIX"], "WINEDEBUG": "-all"})
        cfg, board = self.path("run", "tolvane.cfg"), self.path("run", "game", "varnock.cfg")
        cases = (("all well", None, b"", 0),
                 ("no tolvane.cfg", cfg, missing_notice(b"TOLVANE.CFG", cfg), 0),
                 ("no varnock.cfg", board, missing_notice(b"VARNOCK.CFG", board), 0),
                 ("no players.dat", self.path("run", "game", "players.dat"),
                  b"Runtime error 002 at 0003:0010.\r\n", 2))
        for what, removed, told, status in cases:
            with self.subTest(what):
                shutil.rmtree(self.path("run"), ignore_errors=True)
                shutil.copytree(fixture.EXAMPLES, self.path("run"))
                shutil.copy(os.environ["TOLVANE_EXE"], self.path("run", "TOLVANE.EXE"))
                if removed:
                    os.remove(removed)
                done = subprocess.run(["/usr/lib/wine/wine64", "cmd", "/c", line],
                                      cwd=self.path("run"), env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, start_new_session=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (status, b"", b""))
                self.assertEqual(self.read("run", "TOLVANE.LOG"), told)


if __name__ == "__main__":
    TOLVANE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
