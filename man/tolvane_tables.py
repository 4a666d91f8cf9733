#!/usr/bin/env python3
"""The two reference tables of tolvane, the lines of tolvane.cfg and the exit statuses, kept
here once and written into each text that shows them: tolvane(1) (the Linux program) and the
README.TXT of the DOS and the Windows archive. Each text holds a table between two marker
lines; this script rewrites what stands between them.

Usage: tolvane_tables.py            writes the tables into the three texts
       tolvane_tables.py --check    exits 1, naming the texts, when one differs

In the entries, {name} is a file name: italic in the manual page, in capitals in README.TXT.
An entry is written as a sentence in the manual page and without its first capital and final
full stop in README.TXT. The platforms: linux (the manual page), dos, windows.
"""
import os
import re
import sys
import textwrap

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEXTS = {'linux': 'man/tolvane.1', 'dos': 'packaging/dos/README.TXT',
         'windows': 'packaging/windows/README.TXT'}
ALL = ('linux', 'dos', 'windows')

# (key, {platforms: text}); a platform the row does not name does not show the row.
CONFIG_LINES = [
    ('1, 2', {ALL: 'Not read; free for a comment.'}),
    ('3', {ALL: 'Path of the ANSI report (up to 255 characters).'}),
    ('4', {ALL: 'Path of the ASCII report (up to 255 characters).'}),
    ('5', {ALL: 'Path of the Avatar report (up to 50 characters).'}),
    ('6', {ALL: 'Path of the Maximus report (up to 50 characters).'}),
    ('7', {ALL: 'Path of the PCBoard report (up to 50 characters).'}),
    ('8', {ALL: 'Path of the Wildcat report (up to 50 characters).'}),
    ('9', {('linux',): 'The game\'s directory, ending with a separator ({game\\}), or empty for '
                       'the current directory.',
           ('dos',): 'The game\'s directory, ending with a backslash (C:\\DOORS\\VARNOCK\\), or '
                     'empty for the current one.',
           ('windows',): 'The game\'s folder, ending with a backslash (C:\\DOORS\\VARNOCK\\), or '
                         'empty for the current one.'}),
]

EXIT_STATUSES = [
    ('0', {ALL: 'Done; also when {tolvane.cfg} or {varnock.cfg} is missing.'}),
    ('2', {ALL: '{players.dat} not found.'}),
    ('3', {('linux',): 'A directory does not exist (the game\'s, or the folder of a report).',
           ('dos',): 'A directory does not exist (the game\'s, or the folder of a report), or '
                     'a report path of 79 characters without an extension leaves no room for '
                     'its new file.',
           ('windows',): 'A folder does not exist (the game\'s, or the folder of a report).'}),
    ('4', {('linux',): 'No free file handle.',
           ('dos',): 'No free file handle (raise FILES= in CONFIG.SYS).'}),
    ('5', {('linux',): 'Access denied: a read-only {players.dat} or report file (for root '
                       'too), a {players.dat} that is not a regular file (a FIFO, a device) or '
                       'a report path that is a folder; or a report path that leads to '
                       '{players.dat}, {varnock.cfg} or {tolvane.cfg}, however spelled, or whose '
                       'last name is one of those three in any letter case, in any folder, or '
                       'holds {.tolvane-new-}, the mark of a report\'s new file.',
           ('dos',): 'Access denied: a read-only {players.dat} or report, or a report path that '
                     'is a directory; or a report path that leads to {players.dat}, '
                     '{varnock.cfg} or {tolvane.cfg}, however spelled, or whose last name is '
                     'one of those three, in any directory or drive; or a report path whose '
                     'extension is $$$, the name of a report\'s new file.',
           ('windows',): 'Access denied: a read-only {players.dat} or report, a {players.dat} '
                         'that is no disk file (a device, a pipe) or a report path that is a '
                         'folder; or a report path that leads to {players.dat}, {varnock.cfg} '
                         'or {tolvane.cfg}, however spelled, or whose last name is one of those '
                         'three in any letter case, in any folder or drive, or holds '
                         '.tolvane-new-, the mark of a report\'s new file.'}),
    ('6', {('linux', 'dos'): 'Invalid handle.'}),
    ('8', {('dos',): 'Not enough memory (TOLVANE needs 29 KiB).'}),
    ('100', {ALL: '{players.dat} is not a whole number of 240-byte records.'}),
    ('101', {('linux',): 'Disk full (or a file-size limit) while writing a report.',
             ('dos', 'windows'): 'Disk full while writing a report.'}),
    ('150-162', {('dos',): 'A disk failure (150 write-protected, 152 drive not ready, ...); it is '
                           'never asked about with "Abort, Retry, Fail?".',
                 ('windows',): 'A disk failure (150 write-protected, 152 drive not ready, ...); '
                               'it is never asked about in a message box; 162 also for a '
                               '{players.dat} over 4 GiB, more than TOLVANE.EXE can count.'}),
    ('160, 161', {('linux',): 'Write or read fault (an I/O error) of a file. A terminal that hangs '
                              'up is none: the transcript stops and the run goes on.'}),
    ('162', {('linux',): 'Any other failure of the file system; also a {players.dat} larger '
                         'than the build can count (over 4 GiB in the 32-bit armhf build).'}),
    ('255', {('linux',): 'Ctrl-C or SIGINT, wherever the run waits, in the foreground or the '
                         'background.',
             ('dos',): 'Ctrl-Break or Ctrl-C.',
             ('windows',): 'Ctrl-C or Ctrl-Break, also while TOLVANE waits for a file.'}),
    ('other', {('windows',): 'Windows\' own error code for the failed file operation.'}),
]

TABLES = {'config-lines': CONFIG_LINES, 'exit-statuses': EXIT_STATUSES}


def rows(table, platform):
    for key, texts in table:
        for platforms, text in texts.items():
            if platform in platforms:
                yield key, text


def man_text(text):
    """An entry as roff lines: one sentence a line (wrapped at 79), {names} in italics."""
    lines = []
    for sentence in re.split(r'(?<=[.?!:]) (?=[A-Z])', text):
        current = ''
        for part in re.split(r'(\{[^}]*\}[^\s{]*)', sentence):
            name = re.fullmatch(r'\{([^}]*)\}(\S*)', part)
            if not name:
                current += part
                continue
            # Punctuation glued to the name stays glued: .RI ( name ), or .IR name ,
            before = re.search(r'[(]*$', current).group()
            current = current[:len(current) - len(before)]
            if current.strip():
                lines.extend(textwrap.wrap(current.strip(), 79))
            current = ''
            escaped = name.group(1).replace('\\', '\\e')
            after = name.group(2).replace('\\', '\\e')
            if before:
                lines.append('.RI %s %s %s' % (before, escaped, after or '""'))
            elif after:
                lines.append('.IR %s %s' % (escaped, after))
            else:
                lines.append('.I ' + escaped)
        if current.strip():
            lines.extend(textwrap.wrap(current.strip(), 79))
    # A line that begins with a dot or a quote would be a request.
    return ['\\&' + line if line[0] in ".'" and not line.startswith(('.I', '.RI')) else line
            for line in lines]


def man_table(table):
    out = []
    for key, text in rows(table, 'linux'):
        out += ['.TP', '.BR ' + ' ", " '.join(key.split(', ')) if ', ' in key else '.B ' + key]
        out += man_text(text)
    return out


KEEP_CAPITAL = ('Ctrl', 'Windows', '{')


def plain(text):
    if not text.startswith(KEEP_CAPITAL):
        text = text[0].lower() + text[1:]
    text = re.sub(r'\{([^}]*)\}', lambda m: m.group(1).upper(), text)
    return text[:-1] if text.endswith('.') else text


def txt_table(name, table, platform):
    out = []
    for key, text in rows(table, platform):
        if name == 'config-lines':
            head, indent = '  Line %-6s ' % key, 14
        else:
            head = '%5s   ' % key if len(key) <= 5 else '  %s  ' % key
            indent = 8
        out += textwrap.wrap(plain(text), 79, initial_indent=head.ljust(indent),
                             subsequent_indent=' ' * indent, break_on_hyphens=False)
    return out


def marker(platform, name, end=False):
    word = 'end' if end else 'begin'
    if platform == 'linux':
        return '.\\" %s %s (man/tolvane_tables.py)' % (word, name)
    return '#table %s %s' % (word, name)


def filled(platform, text):
    for name, table in TABLES.items():
        begin, end = marker(platform, name), marker(platform, name, True)
        lines = text.split('\n')
        if begin not in lines:
            continue
        first, last = lines.index(begin), lines.index(end)
        body = man_table(table) if platform == 'linux' else txt_table(name, table, platform)
        text = '\n'.join(lines[:first + 1] + body + lines[last:])
    return text


def main():
    check = sys.argv[1:] == ['--check']
    stale = []
    for platform, path in TEXTS.items():
        full = os.path.join(TOP, path)
        with open(full, encoding='utf-8') as f:
            text = f.read()
        new = filled(platform, text)
        if new != text:
            stale.append(path)
            if not check:
                with open(full, 'w', encoding='utf-8') as f:
                    f.write(new)
    for path in stale:
        print('%s: %s' % (path, 'its tables differ from man/tolvane_tables.py' if check
                          else 'tables written'))
    if check and stale:
        sys.exit('write them: man/tolvane_tables.py')


if __name__ == '__main__':
    main()
