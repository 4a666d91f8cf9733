#!/usr/bin/python3
"""mksplash against built programs and an ANSI interpreter of its own (ansilove).

Each .ANS case is drawn twice by ansilove: from the case's bytes, and from the page that
mksplash put into the program, taken out again as a .BIN; the first 25 rows of the two
pictures must agree dot for dot. .BIN pages are compared byte for byte. Every program
given must come out with its page changed and no other byte, and bad input must leave
one line on standard error, status 1 and no new program.

    mksplash_test.py --mksplash MKSPLASH --ansilove ANSILOVE [--windows] PROGRAM...
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

MARKER = b'\xfeSPLASHPAGE80x25'
HEADER = MARKER + bytes([0xA0, 0x0F, 0x5F, 0xF0])
ARGS = None

ESC = b'\x1b['


def sauce(data_type, file_type, comments=()):
    """A SAUCE record with its end-of-file mark and comment block before it."""
    record = bytearray(b'SAUCE00'.ljust(128, b' '))
    record[94] = data_type
    record[95] = file_type
    record[96:98] = (80 if data_type == 1 else 0).to_bytes(2, 'little')
    record[104] = len(comments)
    block = b''.join(c.ljust(64, b' ') for c in comments)
    return b'\x1a' + (b'COMNT' + block if comments else b'') + bytes(record)


def row_of(text, count):
    return (text * count)[:count]


# ANSI cases: (name, bytes). Each is drawn by ansilove with iCE colours, so that the blink
# bit shows as a bright background in both pictures.
ANSI_CASES = [
    ('colours, bright and blink', b''.join(
        ESC + b'%d;%dm' % (30 + f, 40 + b) + b'Ab' for f in range(8) for b in range(8)) +
     b'\r\n' + ESC + b'1;31mbright' + ESC + b'5mblink' + ESC + b'0mreset' + ESC +
     b'1;5;37;44mall' + ESC + b'0mnone\r\n' + ESC + b'33;41m' + ESC + b'0;32mgreen\r\n' +
     ESC + b'1m' + ESC + b'34mstays bright' + ESC + b'0;;5mblinks'),
    ('cursor moves', b'start' + ESC + b'5;10HX' + ESC + b'2AY' + ESC + b'3CZ' + ESC + b'BW' +
     ESC + b'4DV' + ESC + b'Hh' + ESC + b'3;70fF' + ESC + b'99DL' + ESC + b'99AU' + ESC +
     b'12;1H' + ESC + b'ADown' + ESC + b';5Hsemi' + ESC + b'20;75H' + ESC + b'4CE'),
    ('save and restore', b'one' + ESC + b's' + ESC + b'10;40Hfar' + ESC + b'u' + b'two' +
     ESC + b's\r\n\r\nthree' + ESC + b'uback'),
    ('clear screen', b'gone\r\ngone' + ESC + b'2J' + b'kept'),
    ('wrap at column 80', row_of(b'abcdefghij', 80) + b'\r\nafter an empty row\r\n' +
     row_of(b'0123456789', 81) + b'\r\nafter the 81st' + b'\r\n' + row_of(b'x', 79) +
     b'\r\nno empty row\r\nline feed alone\nnext'),
    ('only 25 rows', b''.join(b'row %d\r\n' % r for r in range(40))),
    ('cursor below row 25', b'top' + ESC + b'30;5Hhidden' + ESC + b'2;5Hshown'),
    ('SAUCE record', b'with a record\r\n' + ESC + b'1;36mcyan' + sauce(1, 1, [b'a comment'])),
    ('end of file mark', b'before' + b'\x1a' + b'after the mark'),
    ('code page 437', bytes(range(0x20, 0x7f)) + b'\r\n' + bytes(range(0x80, 0x100)) +
     b'\r\n' + bytes([1, 2, 3, 4, 5, 6, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                      0x16, 0x17, 0x18, 0x19, 0x1c, 0x1d, 0x1e, 0x1f])),
]


def page_cells(rows):
    """A page of the given rows (lists of (character, attribute)), blank below."""
    cells = bytearray()
    for row in rows:
        for character, attribute in row:
            cells += bytes([character, attribute])
    return bytes(cells)


def binary_page(rows):
    """A .BIN of `rows` rows: every character and attribute byte somewhere."""
    return bytes((r * 160 + i) * 7 % 256 for r in range(rows) for i in range(160))


BLANK_ROW = b' \x07' * 80


def run(*args):
    return subprocess.run(shlex.split(ARGS.mksplash) + list(args), capture_output=True, timeout=60)


def page_in(program):
    at = program.find(HEADER)
    assert at >= 0 and program.find(HEADER, at + 1) < 0, 'one page block'
    return program[at + len(HEADER):at + len(HEADER) + 4000]


def ansilove(path, columns, output):
    subprocess.run([ARGS.ansilove, '-q', '-i', '-c', str(columns), '-o', output, path],
                   check=True, capture_output=True, timeout=60)
    image = Image.open(output).convert('RGB')
    # The first 25 rows of 16 dot lines; rows ansilove does not draw are black.
    canvas = Image.new('RGB', (640, 400))
    canvas.paste(image.crop((0, 0, 640, min(image.height, 400))), (0, 0))
    return canvas


class Mksplash(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix='mksplash-test-')
        self.path = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, data):
        path = os.path.join(self.path, name)
        with open(path, 'wb') as f:
            f.write(data)
        return path

    def make(self, page_name, data, program):
        """mksplash on a page; the new program's page and the program itself."""
        page = self.write(page_name, data)
        made = os.path.join(self.path, 'made')
        result = run(page, program, made)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr, b'')
        with open(made, 'rb') as f:
            return page_in(f.read()), made

    def test_ansi_pages_as_ansilove_draws_them(self):
        for name, data in ANSI_CASES:
            with self.subTest(name):
                cells, _ = self.make('case.ans', data, ARGS.programs[0])
                ours = ansilove(self.write('made.bin', cells), 80,
                                os.path.join(self.path, 'made.png'))
                theirs = ansilove(os.path.join(self.path, 'case.ans'), 80,
                                  os.path.join(self.path, 'case.png'))
                if ours.tobytes() != theirs.tobytes():
                    differ = sorted({(y // 16, x // 8) for y in range(400) for x in range(640)
                                     if ours.getpixel((x, y)) != theirs.getpixel((x, y))})
                    self.fail('%s: cells (row, column) differ: %s' % (name, differ[:12]))

    def test_what_ansilove_leaves_out(self):
        # ANSI.SYS erases in the colours in force; ESC[m is ESC[0m; the cursor stops at the
        # last column. ansilove draws these otherwise or not at all.
        ten = b''.join(row_of(b'%d' % r, 80) for r in range(10))
        cases = [
            ('erase to the end of the row', ten + ESC + b'3;20H' + ESC + b'44m' + ESC + b'K',
             {(2, 18): (b'2', 7), (2, 19): (b' ', 0x17), (2, 79): (b' ', 0x17), (3, 0): (b'3', 7)}),
            ('erase to the cursor', ten + ESC + b'4;20H' + ESC + b'1K',
             {(3, 0): (b' ', 7), (3, 19): (b' ', 7), (3, 20): (b'3', 7), (2, 79): (b'2', 7)}),
            ('erase the row', ten + ESC + b'5;20H' + ESC + b'2K' + b'x',
             {(4, 0): (b' ', 7), (4, 19): (b'x', 7), (4, 79): (b' ', 7), (5, 0): (b'5', 7)}),
            ('erase below', ten + ESC + b'8;40H' + ESC + b'31;42m' + ESC + b'J',
             {(7, 38): (b'7', 7), (7, 39): (b' ', 0x24), (9, 0): (b' ', 0x24),
              (24, 79): (b' ', 0x24)}),
            ('erase above', ten + ESC + b'8;40H' + ESC + b'1J',
             {(0, 0): (b' ', 7), (6, 79): (b' ', 7), (7, 39): (b' ', 7), (7, 40): (b'7', 7)}),
            ('clear in colour', ESC + b'44m' + ESC + b'2J' + ESC + b'31mred' + ESC + b'K',
             {(0, 0): (b'r', 0x14), (0, 3): (b' ', 0x14), (24, 79): (b' ', 0x17)}),
            ('ESC[m resets', ESC + b'1;5;31;44ma' + ESC + b'mb', {(0, 0): (b'a', 0x9C),
                                                              (0, 1): (b'b', 7)}),
            ('stop at the last column', ESC + b'99Cab' + ESC + b'99Dc',
             {(0, 79): (b'a', 7), (1, 0): (b'c', 7), (1, 1): (b' ', 7)}),
            ('tab stops', b'a\tb\t\tc', {(0, 8): (b'b', 7), (0, 24): (b'c', 7)}),
        ]
        for name, data, want in cases:
            with self.subTest(name):
                cells, _ = self.make('case.ans', data, ARGS.programs[0])
                got = {at: (cells[(at[0] * 80 + at[1]) * 2:][:1], cells[(at[0] * 80 + at[1]) * 2 + 1])
                       for at in want}
                self.assertEqual(got, want)

    def test_binary_pages(self):
        full = binary_page(25)
        cases = [
            ('page.bin', full, full),
            ('with a SAUCE record.BIN', full + sauce(5, 40), full),
            ('with comments.bin', full + sauce(5, 40, [b'one', b'two']), full),
            ('longer.bin', full + binary_page(50), full),
            ('ten rows.bin', binary_page(10), binary_page(10) + BLANK_ROW * 15),
            ('named otherwise, SAUCE says binary.xb', full + sauce(5, 40), full),
        ]
        for name, data, want in cases:
            with self.subTest(name):
                cells, _ = self.make(name, data, ARGS.programs[0])
                self.assertEqual(cells, want)

    def test_every_program_changes_in_its_page_alone(self):
        page = binary_page(25)
        for program in ARGS.programs:
            with self.subTest(program):
                with open(program, 'rb') as f:
                    before = f.read()
                at = before.find(HEADER)
                self.assertGreaterEqual(at, 0, 'no page block')
                self.assertLess(before.find(HEADER, at + 1), 0, 'two page blocks')
                cells, made = self.make('page.bin', page, program)
                with open(made, 'rb') as f:
                    after = f.read()
                start = at + len(HEADER)
                self.assertEqual(cells, page)
                self.assertEqual(after[:start] + after[start + 4000:],
                                 before[:start] + before[start + 4000:])
                if not ARGS.windows:
                    self.assertEqual(os.stat(made).st_mode, os.stat(program).st_mode)
                # The shipped page back into the made program gives the program again.
                again = os.path.join(self.path, 'again')
                shipped = self.write('shipped.bin', before[start:start + 4000])
                self.assertEqual(run(shipped, made, again).returncode, 0)
                with open(again, 'rb') as f:
                    self.assertEqual(f.read(), before)

    def test_bad_input_one_line_status_1_and_no_program(self):
        program = ARGS.programs[0]
        with open(program, 'rb') as f:
            splash = f.read()
        at = splash.find(HEADER)
        page = self.write('good.bin', binary_page(25))
        cases = [
            ('neither format', 'page.txt', b'plain text\r\n', program,
             b'not a page splash can show'),
            ('a .BIN of 4001 bytes', 'page.bin', binary_page(25) + b'\x1a', program,
             b'4001 bytes is no whole number of rows'),
            ('an empty .BIN', 'page.bin', b'', program, b'0 bytes is no whole number'),
            ('a SAUCE record of another kind', 'page.xb', binary_page(25) + sauce(6, 0),
             program, b'not a page splash can show'),
            ('no page file', None, None, program, b'cannot read'),
            ('the tool itself as the program', 'page.bin', None, shlex.split(ARGS.mksplash)[-1],
             b'not a splash program'),
            ('a program cut inside its page', 'page.bin', None,
             self.write('cut', splash[:at + 2000]), b'not a splash program'),
            ('two programs in one', 'page.bin', None, self.write('twice', splash + splash),
             b'more than one page'),
            ('no program', 'page.bin', None, os.path.join(self.path, 'none'), b'cannot read'),
        ]
        for name, page_name, data, prog, message in cases:
            with self.subTest(name):
                path = page if data is None and page_name else self.write(page_name, data) \
                    if page_name else os.path.join(self.path, 'missing.ans')
                made = os.path.join(self.path, 'made-' + name.replace(' ', '-'))
                result = run(path, prog, made)
                self.assertEqual(result.returncode, 1, name)
                self.assertEqual(result.stderr.count(b'\n'), 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(made))
                self.assertEqual([n for n in os.listdir(self.path) if n.endswith('.part')], [])
        # A program that cannot be written: no partial file is left where it would be.
        result = run(page, program, os.path.join(self.path, 'no-such-folder', 'made'))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.count(b'\n'), 1, result.stderr)
        self.assertEqual(run(page).returncode, 2)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--mksplash', required=True, help='the tool, or a command that runs it')
    parser.add_argument('--ansilove', required=True)
    parser.add_argument('--windows', action='store_true',
                        help='the tool is a Windows program, which keeps no file modes')
    parser.add_argument('programs', nargs='+')
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
