// The Linux side of platform.h, and main().
//
// Data flow: the transcript goes to the controlling terminal (/dev/tty), never to standard
// output; each code page 437 byte becomes its glyph in UTF-8 and each colour number an SGR
// foreground code, sent only when it changes. Without a terminal the transcript is dropped.
// Files are opened in two steps (parent directory, then the last component) so that a
// missing directory (3) is told apart from a missing file (2); every errno is turned into
// the program's error numbers in mapError, the one table of them. SIGINT only sets a flag.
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

// The one errno table. Missing parents are sorted out before this, in openPath.
unsigned mapError(int error, Operation operation) {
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

// Only a flag: the program notices it at its next checked operation.
void onInterrupt(int) { breakSeen = 1; }

// Writes everything, or stops at an errno (returned) or at a write that makes no
// progress; *done counts what went out.
int writeAll(int fd, const unsigned char *bytes, unsigned length, unsigned *done) {
  unsigned sent = 0;
  while (sent < length) {
    ssize_t n = write(fd, bytes + sent, length - sent);
    if (n < 0) {
      if (errno == EINTR) continue;
      *done = sent;
      return errno;
    }
    if (n == 0) break;  // no progress: a short write, which the caller judges
    sent += (unsigned)n;
  }
  *done = sent;
  return 0;
}

// Console failures are checked like file writes.
unsigned ttySend(const unsigned char *bytes, unsigned length) {
  unsigned done = 0;
  return mapError(writeAll(ttyFd, bytes, length, &done), opWrite);
}

// PC colour order (blue before red) to the ECMA-48 one.
const unsigned char ecmaColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Appends the SGR sequence for the wanted colour when it differs from the one shown.
unsigned appendColour(unsigned char *out) {
  if (wantedColour < 0 || wantedColour == shownColour) return 0;
  unsigned colour = (unsigned)wantedColour;
  unsigned code = (colour < 8 ? 30 : 90) + ecmaColour[colour & 7];
  unsigned char sequence[] = {
      0x1B, '[', '2', '5', ';', (unsigned char)('0' + code / 10), (unsigned char)('0' + code % 10),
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

// The one entry of the directory whose name matches leaf without regard to case.
bool findAnyCase(int directory, const char *leaf, char *found, size_t foundSize) {
  int listing = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  DIR *dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return false;
  }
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

// Parent first, then the last component: 3 for a missing directory, 2 for a missing file.
unsigned openPath(const unsigned char *path, unsigned length, int flags, bool anyCase,
                  PlatformFile *file) {
  char full[512];
  linuxPath(path, length, full);
  char *slash = strrchr(full, '/');
  const char *parent = ".";
  const char *leaf = full;
  if (slash != nullptr) {
    *slash = 0;
    parent = slash == full ? "/" : full;
    leaf = slash + 1;
  }
  if (*leaf == 0) leaf = ".";
  int directory = open(parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0)
    return errno == ENOENT || errno == ENOTDIR ? errorPathNotFound : mapError(errno, opOpen);
  int fd = openat(directory, leaf, flags | O_CLOEXEC, 0666);
  int error = fd < 0 ? errno : 0;
  char found[256];
  if (fd < 0 && error == ENOENT && anyCase && findAnyCase(directory, leaf, found, sizeof found)) {
    fd = openat(directory, found, flags | O_CLOEXEC, 0666);
    error = fd < 0 ? errno : 0;
  }
  close(directory);
  if (fd < 0) return mapError(error, opOpen);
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
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART;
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

// No byte from a file reaches the terminal as a control sequence: all become glyphs
// except BEL, BS, CR and LF, which act as they do on the PC screen.
unsigned consoleWrite(const unsigned char *bytes, unsigned length) {
  if (ttyFd < 0) return 0;
  unsigned char out[16 + 64 * 3];
  while (length > 0) {
    unsigned used = appendColour(out);
    unsigned chunk = length < 64 ? length : 64;
    for (unsigned i = 0; i < chunk; ++i) {
      unsigned char byte = bytes[i];
      if (byte == 0x07 || byte == 0x08 || byte == 0x0D) {
        out[used++] = byte;
      } else if (byte == 0x0A) {
        // Index: one row down in the same column, scrolling at the bottom.
        out[used++] = 0x1B;
        out[used++] = 'D';
      } else {
        for (const char *g = glyphs[byte]; *g != 0; ++g) out[used++] = (unsigned char)*g;
      }
    }
    unsigned error = ttySend(out, used);
    if (error != 0) return error;
    bytes += chunk;
    length -= chunk;
  }
  return 0;
}

// CR LF; a terminal that adds CR to LF just gets a second CR.
unsigned consoleLineEnd() {
  if (ttyFd < 0) return 0;
  const unsigned char lineEnd[2] = {'\r', '\n'};
  return ttySend(lineEnd, 2);
}

// Set by SIGINT, from Ctrl-C in the terminal or a kill.
bool breakRequested() { return breakSeen != 0; }

// Keys typed ahead must not land in the shell after the break.
void flushKeyboard() {
  if (ttyFd >= 0) tcflush(ttyFd, TCIFLUSH);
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

// players.dat is opened as the game opens it: read-only files are refused (5).
unsigned fileOpenReadWrite(const unsigned char *path, unsigned length, bool anyCase,
                           PlatformFile *file) {
  return openPath(path, length, O_RDWR, anyCase, file);
}

// Reports are created or truncated; the configured name is used as it stands.
unsigned fileCreate(const unsigned char *path, unsigned length, PlatformFile *file) {
  return openPath(path, length, O_WRONLY | O_CREAT | O_TRUNC, false, file);
}

// Reads until count or the end, so only a real end of file gives a short count.
unsigned fileRead(PlatformFile file, unsigned char *buffer, unsigned count, unsigned *got) {
  unsigned total = 0;
  while (total < count) {
    ssize_t n = read(file, buffer + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      *got = total;
      return mapError(errno, opRead);
    }
    if (n == 0) break;
    total += (unsigned)n;
  }
  *got = total;
  return 0;
}

// A short count with ENOSPC or EFBIG both come out as 101.
unsigned fileWrite(PlatformFile file, const unsigned char *buffer, unsigned count,
                   unsigned *written) {
  return mapError(writeAll(file, buffer, count, written), opWrite);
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

// Only the run-time error line uses standard output.
unsigned stdoutWrite(const unsigned char *bytes, unsigned length) {
  unsigned done = 0;
  return mapError(writeAll(1, bytes, length, &done), opWrite);
}

// _exit: nothing of the hosted library has state to flush here.
void programEnd(unsigned char status) {
  // Give the shell its own colour back.
  if (ttyFd >= 0 && shownColour >= 0) {
    const unsigned char reset[] = {0x1B, '[', '3', '9', 'm'};
    ttySend(reset, sizeof reset);
  }
  _exit(status);
}

// Arguments are ignored: tolvane.cfg is the whole configuration.
int main() { runTolvane(); }
