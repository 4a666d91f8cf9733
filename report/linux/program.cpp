// The run's surroundings on Linux: start-up with the standard streams and the signals,
// the clock, standard output, program end, and main().
//
// Data flow: SIGINT only sets a flag, and interrupts whatever call the program waits in
// (no SA_RESTART); the files and the terminal read the flag. TERM and HUP end the run as
// before, by the signal, but first remove the new file of a report not yet in place. The run-time
// error line goes to standard output after the transcript's pending line; the end sends what the
// terminal still holds and leaves with _exit.
#include "platform.h"
#include "linux_side.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace linuxSide {

volatile sig_atomic_t breakSeen = 0;
volatile sig_atomic_t breakFromTerminal = 0;

}  // namespace linuxSide

using namespace linuxSide;

namespace {

// Only flags: the program notices the break at its next checked operation. The terminal
// sends its signals from the kernel (SI_KERNEL); kill and sigqueue send theirs as a user.
void onInterrupt(int, siginfo_t *info, void *) {
  breakFromTerminal = info != nullptr && info->si_code == SI_KERNEL;
  breakSeen = 1;
}

// Ends the run as the signal would, without leaving a report's new file behind.
void onEnd(int signalNumber) {
  dropPendingReport();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

// Standard streams, the terminal and the signals, before the first line is shown.
void platformStart() {
  // A closed standard stream would hand its number to a report file.
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  terminalStart();
  // The time zone's file is read now: at the first clock reading the player file and a
  // report are open, and at the descriptor limit it could not be, leaving the clock in UTC.
  tzset();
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
  static const int endings[] = {SIGTERM, SIGHUP};
  for (int ending : endings) {
    sigaction(ending, nullptr, &action);
    if (action.sa_handler == SIG_DFL) signal(ending, onEnd);
  }
  // A file-size limit or a vanished reader should fail a write, not kill the run.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

// Set by SIGINT, from Ctrl-C in the terminal or a kill.
bool breakRequested() { return breakSeen != 0; }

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
// first, so a terminal that shows both shows them in order. Its CR LF becomes LF, in the
// same single write.
unsigned stdoutWriteLine(const unsigned char *bytes, unsigned length) {
  terminalFlush();
  unsigned char line[64];
  if (length > sizeof line) length = sizeof line;
  memcpy(line, bytes, length);
  if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') {
    line[length - 2] = '\n';
    --length;
  }
  unsigned done = 0;
  int error = writeAll(1, line, length, &done);
  return error == 0 ? 0 : mapError(error, opWrite);
}

// _exit: nothing of the hosted library has state to flush here.
void programEnd(unsigned char status) {
  dropPendingReport();
  terminalEnd();
  _exit(status);
}

// Arguments are ignored: tolvane.cfg is the whole configuration.
int main() { runTolvane(); }
