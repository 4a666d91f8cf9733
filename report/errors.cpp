// The failure path: the run-time error line on standard output and the keyboard break.
// Every checked operation of the program ends up in checkOperation or runtimeError.
#include "errors.h"

#include "platform.h"

const unsigned char statusBreak = 255;

// Ends the run after a keyboard break: typed-ahead keys go, "^C" stays on the screen.
[[noreturn]] static void breakExit() {
  flushKeyboard();
  const unsigned char caret[2] = {'^', 'C'};
  if (!breakKeyShown()) consoleWrite(caret, 2);
  consoleLineEnd();
  programEnd(statusBreak);
}

// Called after every console write and file operation, where a break is noticed.
void checkBreak() {
  if (breakRequested()) breakExit();
}

// One line on standard output tells the sysop what failed and where; the status carries it.
[[noreturn]] void runtimeError(unsigned number, unsigned long location) {
  static unsigned char line[] = "Runtime error 000 at 0000:0000.\r\n";
  // Three decimal digits, then the two halves of the location in upper-case hex.
  unsigned digits = number;
  for (unsigned i = 16; i >= 14; --i, digits /= 10) line[i] = (unsigned char)('0' + digits % 10);
  const char *hex = "0123456789ABCDEF";
  for (unsigned i = 29; i >= 21; --i) {
    if (i == 25) continue;  // the colon
    line[i] = (unsigned char)hex[location & 15];
    location >>= 4;
  }
  stdoutWriteLine(line, sizeof line - 1);
  programEnd((unsigned char)(number & 0xFF));
}

// A break wins, then a failure is fatal.
void checkOperation(unsigned error, unsigned long location) {
  checkBreak();
  if (error != errorNone) runtimeError(error, location);
}
