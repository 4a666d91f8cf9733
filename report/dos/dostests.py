#!/usr/bin/env python3
"""Runs TOLVANE.COM under DOSBox and checks what it leaves behind.

Each case builds a game directory in a fresh temporary directory, mounts it as drive C:,
runs a batch file there and reads the files it wrote: the exit status (DOSBox gives none to
the host, so the batch writes it into ST.TXT through an ERRORLEVEL chain), standard output
(redirected into OUT.TXT), the report files, and SCREEN.BIN, the text buffer that DOSTOOL
dumps after the run.

Usage: dostests.py CASE --bin DIR --dosbox PATH --conf FILE
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ARGS = None


class DosRun:
    """One temporary drive C: and the DOSBox runs made on it."""

    def __init__(self):
        self.top = tempfile.mkdtemp(prefix='tolvane-dos-')
        self.drive = os.path.join(self.top, 'c')
        self.home = os.path.join(self.top, 'home')
        os.mkdir(self.drive)
        os.mkdir(self.home)
        for name in ('TOLVANE.COM', 'STANDIN.COM', 'DOSTOOL.COM'):
            path = os.path.join(ARGS.bin, name)
            if os.path.exists(path):
                shutil.copy(path, self.drive)

    def close(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.drive, name)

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
        command = [ARGS.dosbox, '-conf', ARGS.conf, '-c', 'mount c "%s"' % self.drive,
                   '-c', 'c:', '-c', 'RUN.BAT']
        if unprivileged and os.geteuid() == 0:
            # Root ignores mode bits; as nobody, DOSBox meets a read-only host file.
            for root, dirs, files in os.walk(self.top):
                for d in dirs:
                    os.chmod(os.path.join(root, d), 0o777)
            os.chmod(self.top, 0o777)
            command = ['setpriv', '--reuid=nobody', '--regid=nogroup',
                       '--clear-groups'] + command
        result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=timeout)
        self.log = result.stdout.decode('latin-1')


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


class Failures:
    def __init__(self):
        self.messages = []

    def equal(self, what, got, expected):
        if got != expected:
            self.messages.append('%s:\n  got      %r\n  expected %r' % (what, got, expected))

    def check(self, what, condition):
        if not condition:
            self.messages.append(what)


def case_standin(f):
    """The stand-in program on the platform layer: records counted, clock, error numbers."""
    cases = [
        # players.dat bytes, exit status, stdout, REPORT.TXT
        (bytes(720), 0, b'', b'3 1996-3-5 13:7\r\n'),
        (bytes(241), 100, b'Runtime error 100 at 0000:0000.\r\n', None),
        (None, 2, b'Runtime error 002 at 0000:0000.\r\n', None),
    ]
    for players, want_status, want_out, want_report in cases:
        run = DosRun()
        try:
            if players is not None:
                run.write('players.dat', players)
            run.run(set_clock(1996, 3, 5, 13, 7) + run_with_status('STANDIN'))
            what = 'players.dat of %s bytes' % (None if players is None else len(players))
            f.equal(what + ': status', status(run), want_status)
            f.equal(what + ': stdout', run.read('OUT.TXT'), want_out)
            if want_report is not None:
                f.equal(what + ': report', run.read('REPORT.TXT'), want_report)
        finally:
            run.close()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('case')
    parser.add_argument('--bin', required=True)
    parser.add_argument('--dosbox', required=True)
    parser.add_argument('--conf', required=True)
    ARGS = parser.parse_args()
    f = Failures()
    globals()['case_' + ARGS.case](f)
    if f.messages:
        print('\n'.join(f.messages))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
