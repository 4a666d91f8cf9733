// What the three Linux files share: the break flags that the signal handler sets
// (program.cpp), the errno table, the whole-write loop, the path rules and the report being
// written (files.cpp), and
// the terminal's start and its pending line (terminal.cpp).
#ifndef TOLVANE_LINUX_SIDE_H
#define TOLVANE_LINUX_SIDE_H

#include <limits.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace linuxSide {

extern volatile sig_atomic_t breakSeen;
extern volatile sig_atomic_t breakFromTerminal;  // the break key itself, not a kill

enum Operation { opOpen, opRead, opWrite, opClose };

// The one errno table; only failures come here.
[[gnu::noinline, gnu::cold]] unsigned mapError(int error, Operation operation);

[[gnu::noinline, gnu::cold]] int writeRest(int fd, const unsigned char *bytes, unsigned length,
                                           ssize_t n, unsigned *done);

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

// The report being written: the place it goes to (links followed) and the new file beside
// it that holds it until its close; fd -1 when there is none. named is set only while
// fresh holds the whole name, so that a signal never removes a name half written.
struct PendingReport {
  int fd;
  volatile sig_atomic_t named;
  char target[PATH_MAX];
  char fresh[PATH_MAX + 32];
};
extern PendingReport pendingReport;
// Removes the new file of a report that will not be put in place; safe in a signal handler.
void dropPendingReport();

// The Linux path of configured bytes, into out (length + 1 bytes at least).
void linuxPath(const unsigned char *path, unsigned length, char *out);

// Opens the controlling terminal, when there is one.
void terminalStart();
// The gathered transcript line goes out.
unsigned terminalFlush();
// The pending line and the shell's own colour back, on the way out.
void terminalEnd();

}  // namespace linuxSide

#endif
