#!/usr/bin/env python3
"""Runs TOLVANE.COM under DOSBox and checks what it leaves behind.

Each case builds a game directory in a fresh temporary directory, mounts it as drive C:,
runs a batch file there and reads the files it wrote: the exit status (DOSBox gives none to
the host, so the batch writes it into ST.TXT through an ERRORLEVEL chain), standard output
(redirected into OUT.TXT), the report files, and SCREEN.BIN, the text buffer that DOSTOOL
dumps after the run.

Usage: PYTHONPATH=report/tests dostests.py --tolvane COM --dostool COM --dosbox PATH --conf FILE [--linux PATH]
                    [unittest arguments]
e.g. `dostests.py ... Errors` runs one group. Reports compares with the Linux build given by
--linux. Each case of a group is a subtest with a DOSBox run of its own.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import fixture  # the fixture maker of the Linux tests, from report/tests (PYTHONPATH)
import tolvane_data
from tolvane_data import transcript

ARGS = None


class DosRun:
    """One temporary drive C: and the DOSBox runs made on it."""

    def __init__(self):
        self.top = tempfile.mkdtemp(prefix='tolvane-dos-')
        self.drive = os.path.join(self.top, 'c')
        self.home = os.path.join(self.top, 'home')
        os.mkdir(self.drive)
        os.mkdir(self.home)
        for program in (ARGS.tolvane, ARGS.dostool):
            shutil.copy(program, self.drive)
        # A copy beside the drive, readable when DOSBox runs as nobody.
        self.conf = shutil.copy(ARGS.conf, os.path.join(self.top, 'dosbox.conf'))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.top, ignore_errors=True)

    def path(self, name):
        """The host path of a name on drive C:, given with DOS backslashes."""
        return os.path.join(self.drive, name.replace('\\', '/'))

    def write(self, name, data):
        full = self.path(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), 'rb') as f:
            return f.read()

    def run(self, lines, unprivileged=False, timeout=90):
        """Runs the batch lines on drive C: and returns when DOSBox has quit."""
        batch = ['@echo off'] + lines + ['exit']
        self.write('RUN.BAT', ('\r\n'.join(batch) + '\r\n').encode('ascii'))
        env = dict(os.environ, HOME=self.home, SDL_VIDEODRIVER='dummy',
                   SDL_AUDIODRIVER='dummy')
        command = [ARGS.dosbox, '-conf', self.conf, '-c', 'mount c "%s"' % self.drive,
                   '-c', 'c:', '-c', 'RUN.BAT']
        if unprivileged and os.geteuid() == 0:
            # Root ignores mode bits; as nobody, DOSBox meets a read-only host file.
            for root, dirs, files in os.walk(self.top):
                for d in dirs:
                    os.chmod(os.path.join(root, d), 0o777)
            os.chmod(self.top, 0o777)
            command = ['setpriv', '--reuid=nobody', '--regid=nogroup',
                       '--clear-groups'] + command
        subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=timeout)


def run_with_status(command, status_file='ST.TXT', out_file='OUT.TXT'):
    """Batch lines that run command with stdout in out_file and its exit status in
    status_file. The chain branches with goto before the one redirection, because the
    DOSBox shell opens a redirection even when the IF in front of it is false."""
    label = status_file.split('.')[0]
    lines = ['%s > %s' % (command, out_file)]
    for n in range(255, 0, -1):
        lines.append('if errorlevel %d goto %s%d' % (n, label, n))
    lines += ['echo 0 > %s' % status_file, 'goto %send' % label]
    for n in range(255, 0, -1):
        lines += [':%s%d' % (label, n), 'echo %d > %s' % (n, status_file),
                  'goto %send' % label]
    lines.append(':%send' % label)
    return lines


def status(run, status_file='ST.TXT'):
    return int(run.read(status_file).decode('ascii').strip())


def set_clock(year, month, day, hour, minute):
    return ['DOSTOOL C %d %d %d %d %d' % (year, month, day, hour, minute)]


def player(alias, sex=b'M'):
    """One player record, laid out by the fixture maker of the Linux tests."""
    return fixture.player_record(alias, sex, b' ', b'abc', b'e', b'00012345', b'07',
                                 b'03/05/1996', b'012')


def config(lines):
    """tolvane.cfg from its nine lines, CR LF ended."""
    return b''.join(line + b'\r\n' for line in lines)


def game_config(game, ansi=b'', ascii=b''):
    return config([b'', b'', ansi, ascii, b'', b'', b'', b'', game])


RUNTIME_ERROR = re.compile(rb'Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n\Z')

# A chain of eight directories, 72 characters with its last backslash: a file name joined
# to it reaches the 79th character after seven of its own.
DEEP = 'DIRNAME1\\DIRNAME2\\DIRNAME3\\DIRNAME4\\DIRNAME5\\DIRNAME6\\DIRNAME7\\DIRNAME8\\'


class Errors(unittest.TestCase):
    def test_errors_carry_dos_numbers_and_paths_are_cut(self):
        """Fatal errors carry DOS's own numbers; a path reaches DOS cut at a NUL or 79 bytes."""
        players = player(b'Alice', b'F') + player(b'Bob')
        cases = [
            # what, files, tolvane.cfg, the file made read-only, DOSTOOL command before the
            # run, status, files that must exist
            ('players.dat missing', {'GAME\\varnock.cfg': b'Board\r\n'},
             game_config(b'GAME\\', ansi=b'R.ANS'), None, None, 2, []),
            ('game directory missing', {}, game_config(b'NOSUCH\\', ansi=b'R.ANS'), None, None,
             3, []),
            ('report directory missing', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'NOSUCH\\R.ANS'), None, None, 3, []),
            ('players.dat read-only', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'R.ANS'), 'GAME\\players.dat', None, 5, []),
            # A failed report leaves yesterday's as it was, and no new file.
            ('short last record', {'GAME\\players.dat': players + bytes(100),
                                   'R.ANS': b'yesterday\r\n'},
             game_config(b'GAME\\', ansi=b'R.ANS'), None, None, 100, ['R.ANS']),
            # A device failure ("drive not ready", code 2) at the create of the report.
            ('critical error', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'R.ANS'), None, 'F 2', 152, []),
            # The same failure where DOS allows no "fail": DOS itself ends the program (status
            # 0 from DOSTOOL, no run-time error line) and puts back only INT 22h-24h.
            ('critical error, fail not allowed', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'R.ANS'), None, 'A 2', 0, []),
            # A report path that names the open player file, however spelled, is refused
            # before anything is truncated; the player file stays as it was.
            ('report path is the player file', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'GAME\\players.dat'), None, None, 5, []),
            ('report path is the player file through ..', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ascii=b'.\\GAME\\..\\GAME\\PLAYERS.DAT'), None, None, 5,
             []),
            ('report path is the player file from the root', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'R.ANS', ascii=b'C:\\game\\Players.Dat'), None, None,
             5, ['R.ANS']),
            # The configuration files are guarded as the player file is, found or not.
            ('report path is varnock.cfg', {'GAME\\players.dat': players,
                                            'GAME\\varnock.cfg': b'Board\r\n'},
             game_config(b'GAME\\', ansi=b'game\\VARNOCK.CFG'), None, None, 5, []),
            ('report path is varnock.cfg not there', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'.\\GAME\\VARNOCK.CFG'), None, None, 5, []),
            ('report path is tolvane.cfg', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'C:\\TOLVANE.CFG'), None, None, 5, []),
            ('report file read-only', {'GAME\\players.dat': players, 'R.ANS': b'old\r\n'},
             game_config(b'GAME\\', ansi=b'R.ANS'), 'R.ANS', None, 5, []),
            # The name of a file the run reads, in any folder: a second drive letter on the
            # game's folder would make it the game's own.
            ('report by the player file\'s name elsewhere', {'GAME\\players.dat': players,
                                                             'REPORTS\\OLD.TXT': b''},
             game_config(b'GAME\\', ansi=b'REPORTS\\Players.dat'), None, None, 5, []),
            ('report by tolvane.cfg\'s name elsewhere', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'GAME\\TOLVANE.CFG'), None, None, 5, []),
            # A report named as a new file would be is its own new file: the create would cut
            # it, and the close delete it. Its name as DOS gives it counts (upper case, the
            # extension cut to three), and a report whose new file it is goes untouched too.
            ('report by a new file\'s name', {'GAME\\players.dat': players,
                                             'R.$$$': b'yesterday\r\n', 'R': b'old\r\n'},
             game_config(b'GAME\\', ansi=b'r.$$$', ascii=b'R'), None, None, 5, []),
            ('report by a new file\'s name cut by DOS', {'GAME\\players.dat': players,
                                                        'R.$$$': b'yesterday\r\n'},
             game_config(b'GAME\\', ansi=b'R.$$$ANS'), None, None, 5, []),
            # A device is written as it stands (DOS ignores the extension of its name).
            ('report is NUL', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'NUL', ascii=b'NUL.TXT'), None, None, 0, []),
            ('NUL ends a path', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'R.ANS\x00IGNORED'), None, None, 0, ['R.ANS']),
            # Joined to DEEP, "players.dat" and "varnock.cfg" are cut to "players" and
            # "varnock", and the report name loses everything after "REP.TXT".
            ('79-byte cut', {DEEP + 'PLAYERS': players, DEEP + 'VARNOCK': b'Deep board\r\n'},
             game_config(DEEP.encode(), ascii=DEEP.encode() + b'REP.TXTAB'), None, None, 0,
             [DEEP + 'REP.TXT']),
            # A 79-byte report name with no extension leaves no room for its new file.
            ('79 bytes and no extension', {DEEP + 'PLAYERS': players,
                                           DEEP + 'VARNOCK': b'Deep board\r\n'},
             game_config(DEEP.encode(), ascii=DEEP.encode() + b'REPORTAB'), None, None, 3, []),
            # DOS gives it a block of 20 KiB: the file fits, its .bss and stack do not. The
            # start-up ends it with status 8 (not enough memory) before it writes anything.
            ('short of memory', {'GAME\\players.dat': players},
             game_config(b'GAME\\', ansi=b'R.ANS'), None, 'M 20', 8, []),
        ]
        for what, files, cfg, read_only, before, want_status, must_exist in cases:
            with self.subTest(what), DosRun() as run:
                for name, data in files.items():
                    run.write(name, data)
                run.write('tolvane.cfg', cfg)
                if read_only:
                    os.chmod(run.path(read_only), 0o444)
                run.run(['DOSTOOL D BEFORE.BIN'] + (['DOSTOOL ' + before] if before else [])
                        + run_with_status('TOLVANE') + ['DOSTOOL D'],
                        unprivileged=read_only is not None)
                self.assertEqual(status(run), want_status, 'status')
                self.assertEqual(run.read('SCREEN.BIN')[4004:], run.read('BEFORE.BIN')[4004:],
                                 'INT 1Bh vector put back')
                out = run.read('OUT.TXT')
                if want_status == 8:
                    self.assertEqual(out, b'', 'stdout')
                    self.assertFalse(os.path.exists(run.path('R.ANS')), 'a report was created')
                elif want_status:
                    m = RUNTIME_ERROR.match(out)
                    self.assertTrue(m, 'stdout %r is not one run-time error line' % out)
                    self.assertEqual(int(m.group(1)), want_status, 'error number')
                else:
                    self.assertEqual(out, b'', 'stdout')
                for name in must_exist:
                    self.assertTrue(os.path.exists(run.path(name)), name + ' missing')
                for name, data in files.items():
                    self.assertEqual(run.read(name), data, name + ' changed')
                self.assertEqual(run.read('tolvane.cfg'), cfg, 'tolvane.cfg changed')
                own = {run.path(name) for name in files}
                left = [os.path.join(folder, n) for folder, _, names in os.walk(run.drive)
                        for n in names if '$' in n and os.path.join(folder, n) not in own]
                self.assertEqual(left, [], 'new files left behind')
                if what == '79-byte cut':
                    report = run.read(DEEP + 'REP.TXT')
                    self.assertTrue(b'Deep board' in report and b'Alice' in report,
                                    'REP.TXT lacks the board or a player')
                    self.assertFalse(os.path.exists(run.path(DEEP + 'REP.TXTAB')),
                                     'the name past the cut was used')

    def test_second_drive_on_the_game_folder(self):
        """DOS gives another drive letter on the same folder (a second mount, SUBST) no
        identity to compare: a report by the name of a file the run reads is refused there
        too, in any letter case, and the game's files stay as they were."""
        players = player(b'Alice', b'F')
        for report in (b'D:\\PLAYERS.DAT', b'D:\\players.dat', b'd:\\Varnock.Cfg'):
            with self.subTest(report), DosRun() as run:
                files = {'GAME\\players.dat': players, 'GAME\\varnock.cfg': b'Board\r\n'}
                for name, data in files.items():
                    run.write(name, data)
                run.write('tolvane.cfg', game_config(b'C:\\GAME\\', ansi=report))
                run.run(['mount d "%s"' % run.path('GAME')] + run_with_status('TOLVANE'))
                self.assertEqual(status(run), 5, 'status')
                for name, data in files.items():
                    self.assertEqual(run.read(name), data, name + ' changed')
                self.assertEqual(sorted(os.listdir(run.path('GAME'))),
                                 ['players.dat', 'varnock.cfg'])

    def test_report_is_replaced_when_whole(self):
        """Yesterday's report gives way to the new one; a new file a crash left behind
        (R.$$$) is taken over and goes."""
        with DosRun() as run:
            run.write('GAME\\players.dat', player(b'Alice', b'F'))
            run.write('R.ANS', b'yesterday\r\n')
            run.write('R.$$$', b'left by a crash')
            run.write('tolvane.cfg', game_config(b'GAME\\', ansi=b'R.ANS'))
            run.run(run_with_status('TOLVANE'))
            self.assertEqual(status(run), 0)
            self.assertIn(b'Alice', run.read('R.ANS'))
            self.assertFalse(os.path.exists(run.path('R.$$$')), 'R.$$$ left')


class Reports(unittest.TestCase):
    def test_both_builds_write_the_same_bytes(self):
        """Game directories of the Linux tests and the bundled example, run by both builds at
        the same clock: every report file, the exit status and standard output are the same
        bytes."""
        if not ARGS.linux:
            self.skipTest('needs the Linux build (--linux)')
        deleted = [p for p in fixture.PLAYERS if p[0].startswith(b'DELETED')]

        def example(directory):
            shutil.copy(os.path.join(fixture.EXAMPLES, 'tolvane.cfg'), directory)
            shutil.copytree(os.path.join(fixture.EXAMPLES, 'game'),
                            os.path.join(directory, 'game'))

        cases = [
            ('all six reports', lambda d: fixture.write_fixture(d), 'REPORTS'),
            ('only deleted players', lambda d: fixture.write_fixture(
                d, players=deleted, paths=[b'', b'', b'', b'REPORTS\\M.BBS']), 'REPORTS'),
            ('the example game', example, ''),
            # DOS gives it a block of 40 KiB, not a whole segment: the stack moves down to
            # the block's end and the run is the same.
            ('all six reports in a 40 KiB block', lambda d: fixture.write_fixture(d), 'REPORTS',
             ['DOSTOOL M 40']),
        ]
        for what, make, folder, *before in cases:
            with self.subTest(what):
                self.compare_with_linux(make, folder, *before)

    def test_callers_text_commands_no_reader(self):
        """The fixture of aliases and fields that hold the styles' and the boards' own codes:
        each report TOLVANE.COM writes, read by its style's decoder with the boards'
        languages beside it, holds no code in a shown field, and its rows keep their
        layout."""
        with DosRun() as run:
            fixture.write_fixture(run.drive, players=fixture.ATTACKS)
            run.run(set_clock(1996, 3, 5, 9, 7) + run_with_status('TOLVANE'))
            self.assertEqual(status(run), 0)
            for style, path in zip(fixture.STYLES, fixture.PATHS):
                with self.subTest(style=style):
                    fixture.assert_no_caller_commands(self, style, run.read(path.decode()),
                                                      fixture.ATTACKS)

    def compare_with_linux(self, make, folder, before=()):
        """Compares the files each build adds to folder ('' for the game's own directory)."""
        linux = tempfile.mkdtemp(prefix='tolvane-linux-')
        self.addCleanup(shutil.rmtree, linux, True)
        with DosRun() as run:
            make(linux)
            make(run.drive)
            linux_before = set(os.listdir(os.path.join(linux, folder)))
            dos_before = set(os.listdir(run.path(folder))) | {'RUN.BAT', 'OUT.TXT', 'ST.TXT'}
            # No controlling terminal: the Linux build then writes no transcript.
            result = fixture.run_at('1996-03-05 09:07:00', [ARGS.linux],
                                    dict(os.environ, TZ='UTC'), cwd=linux,
                                    stdin=subprocess.DEVNULL, start_new_session=True)
            run.run(set_clock(1996, 3, 5, 9, 7) + list(before) + run_with_status('TOLVANE'))
            self.assertEqual(status(run), result.returncode, 'status')
            self.assertEqual(run.read('OUT.TXT'), result.stdout, 'stdout')
            # DOS writes its file names in capitals.
            linux_names = {n.upper(): n for n in
                           set(os.listdir(os.path.join(linux, folder))) - linux_before}
            names = sorted(linux_names)
            self.assertTrue(names, 'the Linux build wrote no report')
            self.assertEqual(sorted(set(os.listdir(run.path(folder))) - dos_before), names,
                             'report files')
            for name in names:
                with open(os.path.join(linux, folder, linux_names[name]), 'rb') as linux_file:
                    want = linux_file.read()
                got = run.read(folder + '\\' + name if folder else name)
                if got != want:
                    at = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]),
                              min(len(got), len(want)))
                    self.fail('%s differs from byte %d (DOS %d bytes, Linux %d bytes):\n'
                              '  DOS   %r\n  Linux %r' % (name, at, len(got), len(want),
                                                        got[at:at + 40], want[at:at + 40]))


class Screen:
    """The 80x25 text screen as the transcript should leave it: bytes and attributes."""

    def __init__(self, row, column, attribute):
        self.cells = [[0x20, attribute] for _ in range(2000)]
        self.row, self.column = row, column
        self.background = attribute & 0x70
        self.attribute = attribute

    def line_feed(self):
        if self.row < 24:
            self.row += 1
            return
        del self.cells[:80]
        self.cells += [[0x20, self.attribute] for _ in range(80)]

    def put(self, byte):
        if byte == 0x07:
            return
        if byte == 0x08:
            self.column = max(0, self.column - 1)
            return
        if byte == 0x0A:
            self.line_feed()
            return
        self.cells[self.row * 80 + self.column] = [byte, self.attribute]
        self.column += 1
        if self.column == 80:
            self.column = 0
            self.line_feed()

    def write_line(self, segments):
        for colour, text in segments:
            self.attribute = self.background | colour
            for byte in text:
                self.put(byte)
        self.column = 0
        self.line_feed()

    def image(self):
        return bytes(b for cell in self.cells for b in cell)


def show_rows(image, rows):
    out = []
    for r in rows:
        cells = image[r * 160:(r + 1) * 160]
        text = bytes(cells[0::2]).decode('cp437')
        attrs = ''.join('%x' % (a & 15) for a in cells[1::2])
        backs = ''.join('%x' % (a >> 4) for a in cells[1::2])
        out.append('%2d |%s|\n   |%s| fg\n   |%s| bg' % (r, text, attrs, backs))
    return '\n'.join(out)


class Transcript(unittest.TestCase):
    def test_transcript_on_the_text_screen(self):
        """The transcript on the screen: glyphs, colours on the background found under the
        cursor, wrap at the right edge, scrolling at the bottom, text mode from graphics."""
        t = tolvane_data
        players = player(b'Alice`4Red', b'F') + player(b'Bob')
        # tolvane.cfg below asks for the ANSI and the Wildcat report.
        reports = [t.ANNOUNCEMENTS[0], t.ANNOUNCEMENTS[5]]
        coloured = (b'The `4Red`7 Board   ',
                    [(t.GREEN, b'The '), (t.RED, b'Red'), (t.LIGHT_GREY, b' Board')])
        # Bell, backspace, a lone line feed, ESC and NUL from the board name.
        controls = (b'AB\x08C\x0aD\x07E\x1b\x00F', [(t.GREEN, b'AB\x08C\x0aD\x07E\x1b\x00F')])
        cases = [
            # what, DOSTOOL commands before the run, start (row, column, attribute), board
            # name (None: no tolvane.cfg), exit status, transcript lines
            ('top of a blue screen', ['S 1 0 23'], (1, 0, 0x17), coloured[0], 0,
             transcript(coloured[1], reports)),
            ('blinking red, wrapping and scrolling', ['S 22 60 206'], (22, 60, 0xCE),
             coloured[0], 0, transcript(coloured[1], reports)),
            ('control bytes', ['S 0 0 7'], (0, 0, 0x07), controls[0], 0,
             transcript(controls[1], reports)),
            ('graphics mode', ['G'], (0, 0, 0x07), None, 0, transcript(config_found=False)),
            # The break comes in the middle of the first write, which is finished before "^C"
            # and a line end; the key typed ahead is gone.
            ('Ctrl-Break', ['S 0 0 7', 'K 10'], (0, 0, 0x07), coloured[0], 255,
             [t.FRAME_TOP + [(t.LIGHT_BLUE, b'^C')]]),
            # DOS reports Ctrl-C during the first read of tolvane.cfg.
            ('Ctrl-C from DOS', ['S 0 0 7', 'B'], (0, 0, 0x07), coloured[0], 255,
             t.BANNER[:3] + [[(t.CYAN, b'^C')]]),
        ]
        for what, prepare, start, board, want_status, lines in cases:
            with self.subTest(what), DosRun() as run:
                if board is not None:
                    run.write('tolvane.cfg', config([b'', b'', b'R.ANS', b'', b'', b'', b'',
                                                     b'R.WC', b'GAME\\']))
                    run.write('GAME\\varnock.cfg', board + b'\r\n')
                    run.write('GAME\\players.dat', players)
                run.run(['DOSTOOL ' + p for p in prepare] + ['DOSTOOL D BEFORE.BIN']
                        + run_with_status('TOLVANE') + ['DOSTOOL D'])
                self.assertEqual(status(run), want_status, 'status')
                dump = run.read('SCREEN.BIN')
                screen = Screen(*start)
                for line in lines:
                    screen.write_line(line)
                want = screen.image()
                self.assertEqual(tuple(dump[4000:4004]), (3, screen.row, screen.column, 0),
                                 'video mode, cursor, a key waiting')
                self.assertEqual(dump[4004:], run.read('BEFORE.BIN')[4004:],
                                 'INT 1Bh vector put back')
                if dump[:4000] != want:
                    rows = sorted({i // 160 for i in range(4000) if dump[i] != want[i]})
                    self.fail('screen differs in rows %s\ngot:\n%s\nexpected:\n%s' % (
                        rows, show_rows(dump, rows), show_rows(want, rows)))


def main():
    global ARGS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument('--tolvane', required=True, help='TOLVANE.COM')
    parser.add_argument('--dostool', required=True, help='DOSTOOL.COM, the test helper')
    parser.add_argument('--dosbox', required=True)
    parser.add_argument('--conf', required=True)
    parser.add_argument('--linux', help='the Linux build of tolvane, for Reports')
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == '__main__':
    main()
