#!/usr/bin/env python3
"""Unpacks a release ZIP into an empty folder and runs TOLVANE there as a sysop would, with
no step of its own: in DOSBox (the DOS ZIP) or under Wine (the Windows ZIP). The sample
TOLVANE.CFG must find the example game in GAME\\ and write the six reports beside it; the
game's files must be left as they were.

Usage: run_unpacked.py --zip ZIP --dosbox DOSBOX --conf DOSBOX.CONF
       run_unpacked.py --zip ZIP --wine WINE
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

REPORTS = ['PLAYERS.' + e for e in ('ANS', 'ASC', 'AVT', 'BBS', 'PCB', 'WC')]


def run_dos(args, folder, home):
    """TOLVANE in DOSBox on the unpacked folder as drive C:. DOSBox gives the host no exit
    status: a run that ends with 0 renames its output file."""
    env = dict(os.environ, HOME=home, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy')
    subprocess.run([args.dosbox, '-conf', args.conf, '-c', 'mount c "%s"' % folder, '-c', 'c:',
                    '-c', 'TOLVANE > OUT.TXT', '-c', 'IF NOT ERRORLEVEL 1 REN OUT.TXT OK.TXT',
                    '-c', 'exit'], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=90, check=True)
    for name in ('OK.TXT', 'OUT.TXT'):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            with open(path, 'rb') as f:
                output = f.read()
            os.remove(path)
            return (0 if name == 'OK.TXT' else 'not 0'), output
    return 'unknown', b''


def run_windows(args, folder, home):
    """TOLVANE.EXE under Wine, started in the unpacked folder."""
    env = dict(os.environ, WINEDEBUG='-all')
    result = subprocess.run([args.wine, 'TOLVANE.EXE'], cwd=folder, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, timeout=120)
    return result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--zip', required=True)
    parser.add_argument('--dosbox')
    parser.add_argument('--conf')
    parser.add_argument('--wine')
    args = parser.parse_args()
    top = tempfile.mkdtemp(prefix='unpacked-')
    try:
        folder, home = os.path.join(top, 'board'), os.path.join(top, 'home')
        os.makedirs(home)
        with zipfile.ZipFile(args.zip) as archive:
            archive.extractall(folder)
        unpacked = {name: open(os.path.join(folder, name), 'rb').read()
                    for name in ('GAME/PLAYERS.DAT', 'GAME/VARNOCK.CFG')}
        before = set(os.listdir(folder))
        status, output = (run_dos if args.dosbox else run_windows)(args, folder, home)
        problems = []
        if status != 0 or output:
            problems.append('TOLVANE ended with status %s and wrote %r' % (status, output))
        made = sorted(n.upper() for n in set(os.listdir(folder)) - before)
        if made != sorted(REPORTS):
            problems.append('the run made %s, not the six reports %s' % (made, REPORTS))
        for name, data in unpacked.items():
            if open(os.path.join(folder, name), 'rb').read() != data:
                problems.append(name + ' changed')
        ascii_report = next((n for n in os.listdir(folder) if n.upper() == 'PLAYERS.ASC'), None)
        if ascii_report:
            with open(os.path.join(folder, ascii_report), 'rb') as f:
                text = f.read()
            for wanted in (b'The Iron Lantern BBS', b'Total players: 17'):
                if wanted not in text:
                    problems.append('PLAYERS.ASC lacks %r' % wanted)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
