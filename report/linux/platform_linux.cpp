// The Linux side of platform.h, and main().
//
// Data flow: the transcript goes to the controlling terminal (/dev/tty), never to standard
// output; each code page 437 byte becomes its glyph in UTF-8 and each colour number an SGR
// foreground code, sent only when it changes. A line is gathered in a buffer and goes to
// the terminal in one write at its end. Without a terminal, or once it has hung up, the
// transcript is dropped. A file is opened by its path alone, one descriptor per open file;
// after ENOENT the parent is looked at to tell a missing directory (3) from a missing file
// (2). Every errno is turned into the program's error numbers in mapError, the one table of
// them. SIGINT only sets a flag, and interrupts whatever call the program waits in.
#include "platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

enum Operation { opOpen, opRead, opWrite, opClose };

// The one errno table. Missing parents are sorted out before this, in openPath. Only
// failures come here: the hot paths test for success themselves.
[[gnu::noinline, gnu::cold]] unsigned mapError(int error, Operation operation) {
  switch (error) {
    case 0:
      return errorNone;
    case ENOENT:
      return errorFileNotFound;
    case ENOTDIR:
      return errorPathNotFound;
    case EMFILE:
    case ENFILE:
      return errorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return errorAccessDenied;
    case EBADF:
      return errorInvalidHandle;
    case EINTR:  // only the break handler interrupts a call: the break check ends the run
      return errorKeyboardBreak;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return errorShortWrite;
    case EIO:
      return operation == opRead ? errorReadFault : errorWriteFault;
    default:
      return errorGeneralFailure;
  }
}

int ttyFd = -1;
int shownColour = -1;   // colour last sent to the terminal, -1 before the first
int wantedColour = -1;  // colour the next text is to be shown in
volatile sig_atomic_t breakSeen = 0;
volatile sig_atomic_t breakFromTerminal = 0;  // the break key itself, not a kill

// The transcript line being gathered: it reaches the terminal in one write at its end.
// The longest line, a board name of 50 bytes each with its own colour, stays well
// below the size; a longer one would go out in pieces.
unsigned char lineBuffer[2048];
unsigned lineFill = 0;

// The file opened for reading and writing (the player file), -1 when none is open.
int readWriteFd = -1;

// The UTF-8 look of every code page 437 byte, control bytes as the PC shows them.
const char *const glyphs[256] = {
    "\x20",         "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5", "\xE2\x99\xA6", "\xE2\x99\xA3",
    "\xE2\x99\xA0", "\xE2\x80\xA2", "\xE2\x97\x98", "\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\x82",
    "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC", "\xE2\x96\xBA", "\xE2\x97\x84",
    "\xE2\x86\x95", "\xE2\x80\xBC", "\xC2\xB6",     "\xC2\xA7",     "\xE2\x96\xAC", "\xE2\x86\xA8",
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90", "\xE2\x88\x9F", "\xE2\x86\x94",
    "\xE2\x96\xB2", "\xE2\x96\xBC", "\x20",         "\x21",         "\x22",         "\x23",
    "\x24",         "\x25",         "\x26",         "\x27",         "\x28",         "\x29",
    "\x2A",         "\x2B",         "\x2C",         "\x2D",         "\x2E",         "\x2F",
    "\x30",         "\x31",         "\x32",         "\x33",         "\x34",         "\x35",
    "\x36",         "\x37",         "\x38",         "\x39",         "\x3A",         "\x3B",
    "\x3C",         "\x3D",         "\x3E",         "\x3F",         "\x40",         "\x41",
    "\x42",         "\x43",         "\x44",         "\x45",         "\x46",         "\x47",
    "\x48",         "\x49",         "\x4A",         "\x4B",         "\x4C",         "\x4D",
    "\x4E",         "\x4F",         "\x50",         "\x51",         "\x52",         "\x53",
    "\x54",         "\x55",         "\x56",         "\x57",         "\x58",         "\x59",
    "\x5A",         "\x5B",         "\x5C",         "\x5D",         "\x5E",         "\x5F",
    "\x60",         "\x61",         "\x62",         "\x63",         "\x64",         "\x65",
    "\x66",         "\x67",         "\x68",         "\x69",         "\x6A",         "\x6B",
    "\x6C",         "\x6D",         "\x6E",         "\x6F",         "\x70",         "\x71",
    "\x72",         "\x73",         "\x74",         "\x75",         "\x76",         "\x77",
    "\x78",         "\x79",         "\x7A",         "\x7B",         "\x7C",         "\x7D",
    "\x7E",         "\xE2\x8C\x82", "\xC3\x87",     "\xC3\xBC",     "\xC3\xA9",     "\xC3\xA2",
    "\xC3\xA4",     "\xC3\xA0",     "\xC3\xA5",     "\xC3\xA7",     "\xC3\xAA",     "\xC3\xAB",
    "\xC3\xA8",     "\xC3\xAF",     "\xC3\xAE",     "\xC3\xAC",     "\xC3\x84",     "\xC3\x85",
    "\xC3\x89",     "\xC3\xA6",     "\xC3\x86",     "\xC3\xB4",     "\xC3\xB6",     "\xC3\xB2",
    "\xC3\xBB",     "\xC3\xB9",     "\xC3\xBF",     "\xC3\x96",     "\xC3\x9C",     "\xC2\xA2",
    "\xC2\xA3",     "\xC2\xA5",     "\xE2\x82\xA7", "\xC6\x92",     "\xC3\xA1",     "\xC3\xAD",
    "\xC3\xB3",     "\xC3\xBA",     "\xC3\xB1",     "\xC3\x91",     "\xC2\xAA",     "\xC2\xBA",
    "\xC2\xBF",     "\xE2\x8C\x90", "\xC2\xAC",     "\xC2\xBD",     "\xC2\xBC",     "\xC2\xA1",
    "\xC2\xAB",     "\xC2\xBB",     "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82",
    "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96", "\xE2\x95\x95", "\xE2\x95\xA3",
    "\xE2\x95\x91", "\xE2\x95\x97", "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC",
    "\xE2\x95\x9E", "\xE2\x95\x9F", "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6",
    "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7", "\xE2\x95\xA8", "\xE2\x95\xA4",
    "\xE2\x95\xA5", "\xE2\x95\x99", "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xE2\x96\x8C",
    "\xE2\x96\x90", "\xE2\x96\x80", "\xCE\xB1",     "\xC3\x9F",     "\xCE\x93",     "\xCF\x80",
    "\xCE\xA3",     "\xCF\x83",     "\xC2\xB5",     "\xCF\x84",     "\xCE\xA6",     "\xCE\x98",
    "\xCE\xA9",     "\xCE\xB4",     "\xE2\x88\x9E", "\xCF\x86",     "\xCE\xB5",     "\xE2\x88\xA9",
    "\xE2\x89\xA1", "\xC2\xB1",     "\xE2\x89\xA5", "\xE2\x89\xA4", "\xE2\x8C\xA0", "\xE2\x8C\xA1",
    "\xC3\xB7",     "\xE2\x89\x88", "\xC2\xB0",     "\xE2\x88\x99", "\xC2\xB7",     "\xE2\x88\x9A",
    "\xE2\x81\xBF", "\xC2\xB2",     "\xE2\x96\xA0", "\xC2\xA0",
};

// Only flags: the program notices the break at its next checked operation. The terminal
// sends its signals from the kernel (SI_KERNEL); kill and sigqueue send theirs as a user.
void onInterrupt(int, siginfo_t *info, void *) {
  breakFromTerminal = info != nullptr && info->si_code == SI_KERNEL;
  breakSeen = 1;
}

// writeAll after a first write (its result n) that did not store everything: more
// writes for the rest, another try after an interruption that was not the break key.
[[gnu::noinline, gnu::cold]] int writeRest(int fd, const unsigned char *bytes, unsigned length,
                                           ssize_t n, unsigned *done) {
  unsigned sent = 0;
  for (;;) {
    if (n < 0) {
      if (errno != EINTR || breakSeen) {
        *done = sent;
        return errno;
      }
    } else if (n == 0) {
      break;  // no progress: a short write, which the caller judges
    } else {
      sent += (unsigned)n;
      if (sent >= length) break;
    }
    n = write(fd, bytes + sent, length - sent);
  }
  *done = sent;
  return 0;
}

// Writes everything, or stops at an errno (returned) or at a write that makes no
// progress; *done counts what went out. Nearly always the first write stores it all.
inline int writeAll(int fd, const unsigned char *bytes, unsigned length, unsigned *done) {
  if (length == 0) {
    *done = 0;
    return 0;
  }
  ssize_t n = write(fd, bytes, length);
  if (__builtin_expect(n == (ssize_t)length, 1)) {
    *done = length;
    return 0;
  }
  return writeRest(fd, bytes, length, n, done);
}

// Console failures are checked like file writes. A terminal that has gone away (hang-up:
// EIO, or ENXIO) is no fault: the transcript stops there, as if there never was one.
unsigned ttySend(const unsigned char *bytes, unsigned length) {
  if (ttyFd < 0) return 0;
  unsigned done = 0;
  int error = writeAll(ttyFd, bytes, length, &done);
  if (error == EIO || error == ENXIO) {
    close(ttyFd);
    ttyFd = -1;
    return 0;
  }
  return error == 0 ? 0 : mapError(error, opWrite);
}

// The gathered line goes out in one write, checked as every console write is.
unsigned flushLine() {
  unsigned fill = lineFill;
  lineFill = 0;
  return fill == 0 ? 0 : ttySend(lineBuffer, fill);
}

// Job control: only the terminal's foreground process group may change its state; any
// other member is stopped by SIGTTOU for trying.
bool ownsTerminal() { return ttyFd >= 0 && tcgetpgrp(ttyFd) == getpgrp(); }

// PC colour order (blue before red) to the ECMA-48 one.
const unsigned char ecmaColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Appends the SGR sequence for the wanted colour when it differs from the one shown.
// Normal intensity (22) comes first every time: the Linux console takes 90-97 as bold as
// well as bright and keeps that bold through 30-37, while xterm and its kind keep colour
// and bold apart; 22 then 30-37 or 90-97 shows the same colour on both. 25: no blink.
unsigned appendColour(unsigned char *out) {
  if (wantedColour < 0 || wantedColour == shownColour) return 0;
  unsigned colour = (unsigned)wantedColour;
  unsigned code = (colour < 8 ? 30 : 90) + ecmaColour[colour & 7];
  unsigned char sequence[] = {0x1B,
                              '[',
                              '2',
                              '2',
                              ';',
                              '2',
                              '5',
                              ';',
                              (unsigned char)('0' + code / 10),
                              (unsigned char)('0' + code % 10),
                              'm'};
  memcpy(out, sequence, sizeof sequence);
  shownColour = wantedColour;
  return sizeof sequence;
}

// A Linux path from configured bytes: a NUL ends it, a backslash separates directories.
void linuxPath(const unsigned char *path, unsigned length, char *out) {
  unsigned i = 0;
  for (; i < length && path[i] != 0; ++i) out[i] = path[i] == '\\' ? '/' : (char)path[i];
  out[i] = 0;
}

// The one entry of the directory whose name matches leaf without regard to case. The
// listing is closed before the caller opens the entry: one descriptor at a time.
bool findAnyCase(const char *directory, const char *leaf, char *found, size_t foundSize) {
  DIR *dir = opendir(directory);
  if (dir == nullptr) return false;
  int matches = 0;
  while (dirent *entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, leaf) == 0 && strlen(entry->d_name) < foundSize) {
      strcpy(found, entry->d_name);
      ++matches;
    }
  }
  closedir(dir);
  return matches == 1;
}

// The directory part of full goes to parent ("." when there is none); returns the last
// part, which points into full itself.
const char *splitPath(const char *full, char *parent) {
  strcpy(parent, full);
  char *slash = strrchr(parent, '/');
  if (slash == nullptr) {
    strcpy(parent, ".");
    return full;
  }
  slash[slash == parent ? 1 : 0] = 0;
  return full + (slash - parent) + 1;
}

// open(2), waiting as long as it takes unless the break key ends the wait. A break that
// came just before the call would not interrupt it: it ends the wait before it begins.
int openInterruptible(const char *path, int flags) {
  for (;;) {
    if (breakSeen) {
      errno = EINTR;
      return -1;
    }
    int fd = open(path, flags | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EINTR || breakSeen) return fd;
  }
}

// The path itself is opened: one descriptor per open file. Only after ENOENT is the parent
// looked at (3 when it is missing, 2 when only the file is) and, with anyCase, searched.
unsigned openPath(const unsigned char *path, unsigned length, int flags, bool anyCase,
                  PlatformFile *file) {
  char full[512];
  linuxPath(path, length, full);
  if (full[0] == 0) strcpy(full, ".");
  int fd = openInterruptible(full, flags);
  if (fd >= 0) {
    *file = fd;
    return 0;
  }
  int error = errno;
  if (error != ENOENT) return mapError(error, opOpen);
  char parent[512];
  const char *leaf = splitPath(full, parent);
  bool inParent = leaf != full;
  struct stat status;
  if (stat(parent, &status) != 0 || !S_ISDIR(status.st_mode)) return errorPathNotFound;
  char found[256];
  if (!anyCase || *leaf == 0 || !findAnyCase(parent, leaf, found, sizeof found))
    return errorFileNotFound;
  char matched[768] = "";
  if (inParent) {
    strcpy(matched, parent);
    if (matched[strlen(matched) - 1] != '/') strcat(matched, "/");
  }
  strcat(matched, found);
  fd = openInterruptible(matched, flags);
  if (fd < 0) return mapError(errno, opOpen);
  *file = fd;
  return 0;
}

}  // namespace

// Standard streams, the terminal and the signals, before the first line is shown.
void platformStart() {
  // A closed standard stream would hand its number to a report file.
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  ttyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ttyFd < 0) ttyFd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  sigaction(SIGINT, nullptr, &action);
  if (action.sa_handler != SIG_IGN) {  // a background job keeps ignoring Ctrl-C
    memset(&action, 0, sizeof action);
    // No SA_RESTART: a call that waits (an open of a FIFO, a hung network file system)
    // fails with EINTR, so the break ends the run wherever it waits.
    action.sa_sigaction = onInterrupt;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
  }
  // A file-size limit or a vanished reader should fail a write, not kill the run.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

// Remembered only: the SGR goes out with the next text, and only if it changed.
unsigned consoleSetColour(unsigned char colour) {
  wantedColour = colour & 15;
  return 0;
}

// Room for one colour change and one glyph at the end of the line buffer.
const unsigned lineReserve = 16;

// No byte from a file reaches the terminal as a control sequence: all become glyphs
// except BEL, BS, CR and LF, which act as they do on the PC screen. The bytes join the
// line being gathered; only a line too long for the buffer is sent before its end.
unsigned consoleWrite(const unsigned char *bytes, unsigned length) {
  if (ttyFd < 0) return 0;
  if (length == 0) return 0;
  if (lineFill + lineReserve > sizeof lineBuffer) {
    unsigned error = flushLine();
    if (error != 0) return error;
  }
  lineFill += appendColour(lineBuffer + lineFill);
  for (unsigned i = 0; i < length; ++i) {
    if (lineFill + lineReserve > sizeof lineBuffer) {
      unsigned error = flushLine();
      if (error != 0) return error;
    }
    unsigned char byte = bytes[i];
    if (byte == 0x07 || byte == 0x08 || byte == 0x0D) {
      lineBuffer[lineFill++] = byte;
    } else if (byte == 0x0A) {
      // Index: one row down in the same column, scrolling at the bottom.
      lineBuffer[lineFill++] = 0x1B;
      lineBuffer[lineFill++] = 'D';
    } else {
      for (const char *g = glyphs[byte]; *g != 0; ++g) lineBuffer[lineFill++] = (unsigned char)*g;
    }
  }
  return 0;
}

// CR LF ends the line, which then goes out; a terminal that adds CR to LF gets a second CR.
unsigned consoleLineEnd() {
  if (ttyFd < 0) return 0;
  if (lineFill + 2 > sizeof lineBuffer) {
    unsigned error = flushLine();
    if (error != 0) return error;
  }
  lineBuffer[lineFill++] = '\r';
  lineBuffer[lineFill++] = '\n';
  return flushLine();
}

// Set by SIGINT, from Ctrl-C in the terminal or a kill.
bool breakRequested() { return breakSeen != 0; }

// The terminal echoed the break key as "^C" itself when it came from the keyboard and
// the terminal shows control characters that way; kill -INT shows nothing.
bool breakKeyShown() {
  if (!breakFromTerminal || !ownsTerminal()) return false;
  struct termios settings;
  if (tcgetattr(ttyFd, &settings) != 0) return false;
  return (settings.c_lflag & (ISIG | ECHO | ECHOCTL)) == (ISIG | ECHO | ECHOCTL);
}

// Keys typed ahead must not land in the shell after the break. A run in the background
// leaves the terminal's input to the job that owns it (and is not stopped by SIGTTOU).
void flushKeyboard() {
  if (ownsTerminal()) tcflush(ttyFd, TCIFLUSH);
}

// For the configuration files, which are never written.
unsigned fileOpenRead(const unsigned char *path, unsigned length, bool anyCase,
                      PlatformFile *file) {
  unsigned error = openPath(path, length, O_RDONLY, anyCase, file);
  if (error != 0) return error;
  // A directory opens for reading on Linux; here it is refused as it is on DOS.
  struct stat status;
  if (fstat(*file, &status) == 0 && S_ISDIR(status.st_mode)) {
    close(*file);
    return errorAccessDenied;
  }
  return 0;
}

// players.dat is opened as the game opens it: read-only files are refused (5). Root
// opens a file without write permission all the same, so the mode bits are asked too: a
// file that no one may write counts as read-only for every user, as on DOS.
unsigned fileOpenReadWrite(const unsigned char *path, unsigned length, bool anyCase,
                           PlatformFile *file) {
  unsigned error = openPath(path, length, O_RDWR, anyCase, file);
  if (error != 0) return error;
  struct stat status;
  if (fstat(*file, &status) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    close(*file);
    return errorAccessDenied;
  }
  readWriteFd = *file;
  return 0;
}

// Same device and inode: the same file, whatever the path's spelling or links. A name
// that does not exist yet but differs from the player file's only in letter case names it
// too: created, it would be found in the player file's place by the any-case lookup (on
// the next run, or at once when the file is looked up again).
bool fileNamesOpenFile(const unsigned char *path, unsigned length, PlatformFile file) {
  if (file != readWriteFd) return false;
  char full[512];
  linuxPath(path, length, full);
  struct stat named, open;
  if (fstat(file, &open) != 0) return false;
  if (stat(full, &named) == 0) return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
  if (errno != ENOENT) return false;
  char parent[512];
  const char *leaf = splitPath(full, parent);
  if (*leaf == 0) return false;
  DIR *dir = opendir(parent);
  if (dir == nullptr) return false;
  bool same = false;
  while (dirent *entry = readdir(dir))
    if (strcasecmp(entry->d_name, leaf) == 0 && fstatat(dirfd(dir), entry->d_name, &named, 0) == 0)
      same = same || (named.st_dev == open.st_dev && named.st_ino == open.st_ino);
  closedir(dir);
  return same;
}

// Reports are created or truncated; the configured name is used as it stands.
unsigned fileCreate(const unsigned char *path, unsigned length, PlatformFile *file) {
  return openPath(path, length, O_WRONLY | O_CREAT | O_TRUNC, false, file);
}

// A read can wait too (a FIFO): a break already seen ends it before it begins.
inline ssize_t readUnlessBreak(int fd, unsigned char *buffer, unsigned count) {
  if (breakSeen) {
    errno = EINTR;
    return -1;
  }
  return read(fd, buffer, count);
}

// fileRead after a first read (its result n) that did not bring everything: more reads
// up to the count or the end, another try after an interruption that was not the break.
[[gnu::noinline, gnu::cold]] unsigned readRest(PlatformFile file, unsigned char *buffer,
                                               unsigned count, ssize_t n, unsigned *got) {
  unsigned total = 0;
  for (;;) {
    if (n < 0) {
      if (errno != EINTR || breakSeen) {
        *got = total;
        return mapError(errno, opRead);
      }
    } else if (n == 0) {
      break;
    } else {
      total += (unsigned)n;
      if (total >= count) break;
    }
    n = readUnlessBreak(file, buffer + total, count - total);
  }
  *got = total;
  return 0;
}

// Reads until count or the end, so only a real end of file gives a short count. Nearly
// always the first read brings it all.
unsigned fileRead(PlatformFile file, unsigned char *buffer, unsigned count, unsigned *got) {
  if (count == 0) {
    *got = 0;
    return 0;
  }
  ssize_t n = readUnlessBreak(file, buffer, count);
  if (__builtin_expect(n == (ssize_t)count, 1)) {
    *got = count;
    return 0;
  }
  return readRest(file, buffer, count, n, got);
}

// A short count with ENOSPC or EFBIG both come out as 101.
unsigned fileWrite(PlatformFile file, const unsigned char *buffer, unsigned count,
                   unsigned *written) {
  int error = writeAll(file, buffer, count, written);
  return error == 0 ? 0 : mapError(error, opWrite);
}

// Asked at every end test, so growth during the run is seen.
unsigned fileSize(PlatformFile file, unsigned long *size) {
  struct stat status;
  if (fstat(file, &status) < 0) return mapError(errno, opRead);
  *size = (unsigned long)status.st_size;
  return 0;
}

// A failed close can mean lost data (NFS, quotas), so it is reported.
unsigned fileClose(PlatformFile file) {
  if (file == readWriteFd) readWriteFd = -1;
  // Linux frees the descriptor even when close is interrupted: EINTR is no failure.
  if (close(file) < 0 && errno != EINTR) return mapError(errno, opClose);
  return 0;
}

// One reading gives both time and date, so they always belong together.
void clockRead(ClockReading *reading) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  reading->hour = (unsigned short)local.tm_hour;
  reading->minute = (unsigned short)local.tm_min;
  reading->year = (unsigned short)(local.tm_year + 1900);
  reading->month = (unsigned short)(local.tm_mon + 1);
  reading->day = (unsigned short)local.tm_mday;
}

// Only the run-time error line uses standard output; the console's pending line goes
// first, so a terminal that shows both shows them in order.
unsigned stdoutWrite(const unsigned char *bytes, unsigned length) {
  flushLine();
  unsigned done = 0;
  int error = writeAll(1, bytes, length, &done);
  return error == 0 ? 0 : mapError(error, opWrite);
}

// _exit: nothing of the hosted library has state to flush here.
void programEnd(unsigned char status) {
  // The pending line, then the shell's own colour and intensity back, in one write.
  if (ttyFd >= 0 && shownColour >= 0) {
    const unsigned char reset[] = {0x1B, '[', '2', '2', ';', '3', '9', 'm'};
    if (lineFill + sizeof reset > sizeof lineBuffer) flushLine();
    memcpy(lineBuffer + lineFill, reset, sizeof reset);
    lineFill += sizeof reset;
  }
  flushLine();
  _exit(status);
}

// Arguments are ignored: tolvane.cfg is the whole configuration.
int main() { runTolvane(); }
