#!/usr/bin/env python3
"""Unpacks a release ZIP (DOS or Windows) and checks it as a sysop would meet it.

The archive must hold exactly the programs, the sample configuration, the manual, the
licence, FILE_ID.DIZ, any further texts named and the example game in GAME/, under
upper-case 8.3 names; the texts must be code page 437 with CR LF line ends, the manual,
the licence and the further texts at most 79 columns wide, FILE_ID.DIZ at most 10 lines
of at most 45 characters that begin with the program name and version. The programs must
be the ones the build made (each stored under its file name), TOLVANE.CFG the example's
configuration and GAME/ the example game. The unpacked files are left in UNPACK for the
DOSBox runs.

Usage: check_dos_zip.py --zip ZIP --unpack DIR --version V --sample-cfg FILE --game DIR
                        --com BUILT [--com BUILT ...] [--text NAME ...]
"""
import argparse
import os
import re
import shutil
import sys
import zipfile

NAMES = {'TOLVANE.CFG', 'README.TXT', 'FILE_ID.DIZ', 'LICENSE.TXT', 'GAME/VARNOCK.CFG',
         'GAME/PLAYERS.DAT'}
EIGHT_THREE = re.compile(r'[A-Z0-9_$~!#%&{}@^()-]{1,8}(\.[A-Z0-9_$~!#%&{}@^()-]{1,3})?')


def text_lines(problems, name, data):
    """The lines of a code page 437 text with CR LF line ends, or None."""
    if re.search(rb'\r(?!\n)|(?<!\r)\n', data):
        problems.append(f'{name}: a line end that is not CR LF')
    if not data.endswith(b'\r\n'):
        problems.append(f'{name}: the last line has no CR LF')
    if b'\x1a' in data or any(b < 0x20 and b not in (0x0D, 0x0A) for b in data):
        problems.append(f'{name}: a control character other than CR and LF')
    lines = re.split(r'\r\n|\r|\n', data.decode('cp437'))
    return lines[:-1] if lines[-1] == '' else lines


def check(args):
    problems = []
    expected = NAMES | {os.path.basename(c) for c in args.com} | set(args.text)
    if not EIGHT_THREE.fullmatch(os.path.basename(args.zip)):
        problems.append(f'{os.path.basename(args.zip)}: the archive has no upper-case 8.3 name')
    with zipfile.ZipFile(args.zip) as archive:
        infos = archive.infolist()
        names = [i.filename for i in infos]
        if sorted(names) != sorted(expected):
            problems.append(f'the archive holds {sorted(names)}, expected {sorted(expected)}')
        for name in names:
            if not all(EIGHT_THREE.fullmatch(part) for part in name.split('/')):
                problems.append(f'{name}: not an upper-case 8.3 name')
        for info in infos:
            if info.create_system != 0:
                problems.append(f'{info.filename}: not stored as made on DOS')
        shutil.rmtree(args.unpack, ignore_errors=True)
        archive.extractall(args.unpack)

    def read(name):
        path = os.path.join(args.unpack, name)
        return open(path, 'rb').read() if os.path.exists(path) else b''

    for name in ['README.TXT', 'LICENSE.TXT'] + args.text:
        for number, line in enumerate(text_lines(problems, name, read(name)), 1):
            if len(line) > 79:
                problems.append(f'{name} line {number}: {len(line)} columns')
    diz = text_lines(problems, 'FILE_ID.DIZ', read('FILE_ID.DIZ'))
    if not 1 <= len(diz) <= 10:
        problems.append(f'FILE_ID.DIZ: {len(diz)} lines')
    for number, line in enumerate(diz, 1):
        if len(line) > 45:
            problems.append(f'FILE_ID.DIZ line {number}: {len(line)} characters')
    if not diz or not re.match(r'TOLVANE\b.*\bv' + re.escape(args.version) + r'\b', diz[0]):
        problems.append(f'FILE_ID.DIZ: the first line {diz[:1]} does not name TOLVANE '
                        f'and v{args.version}')
    text_lines(problems, 'TOLVANE.CFG', read('TOLVANE.CFG'))

    for built, name in [(c, os.path.basename(c)) for c in args.com] + [
            (args.sample_cfg, 'TOLVANE.CFG'),
            (os.path.join(args.game, 'varnock.cfg'), 'GAME/VARNOCK.CFG'),
            (os.path.join(args.game, 'players.dat'), 'GAME/PLAYERS.DAT')]:
        if read(name) != open(built, 'rb').read():
            problems.append(f'{name}: not the {built} of the build')
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--zip', required=True)
    parser.add_argument('--unpack', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--sample-cfg', required=True)
    parser.add_argument('--game', required=True)
    parser.add_argument('--com', action='append', default=[], help='a program the build made')
    parser.add_argument('--text', action='append', default=[], help='a further text of the archive')
    problems = check(parser.parse_args())
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
