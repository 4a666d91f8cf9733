// The transcript on Linux: the controlling terminal (/dev/tty), never standard output.
//
// Data flow: each code page 437 byte becomes its glyph in UTF-8 (cp437.h) and each colour
// number an SGR foreground code, sent only when it changes. A line is gathered in a buffer
// and goes to the terminal in one write at its end. Without a terminal, or once it has
// hung up, the transcript is dropped; only a missing configuration file is then told on
// standard error, for cron's mail.
#include "platform.h"
#include "hosted/cp437.h"
#include "linux_side.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

using namespace linuxSide;

namespace {

int ttyFd = -1;
int shownColour = -1;   // colour last sent to the terminal, -1 before the first
int wantedColour = -1;  // colour the next text is to be shown in

// The transcript line being gathered: it reaches the terminal in one write at its end.
// The longest line, a board name of 50 bytes each with its own colour, stays well
// below the size; a longer one would go out in pieces.
unsigned char lineBuffer[2048];
unsigned lineFill = 0;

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

// A terminal can hang up while the run waits in an open or a read, with nothing written
// to it since; poll tells at once, and the transcript stops there as at a failed write.
bool terminalHungUp() {
  struct pollfd probe = {ttyFd, POLLOUT, 0};
  if (poll(&probe, 1, 0) != 1 || (probe.revents & (POLLHUP | POLLERR)) == 0) return false;
  close(ttyFd);
  ttyFd = -1;
  return true;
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

// The glyph's UTF-8 bytes; every code point of the table is below 10000h.
unsigned char *putGlyph(unsigned char *out, unsigned code) {
  if (code < 0x80) {
    *out++ = (unsigned char)code;
  } else if (code < 0x800) {
    *out++ = (unsigned char)(0xC0 | code >> 6);
    *out++ = (unsigned char)(0x80 | (code & 0x3F));
  } else {
    *out++ = (unsigned char)(0xE0 | code >> 12);
    *out++ = (unsigned char)(0x80 | (code >> 6 & 0x3F));
    *out++ = (unsigned char)(0x80 | (code & 0x3F));
  }
  return out;
}

}  // namespace

namespace linuxSide {

// A terminal that can only be written to still shows the transcript.
void terminalStart() {
  ttyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ttyFd < 0) ttyFd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

unsigned terminalFlush() { return flushLine(); }

void terminalEnd() {
  // The pending line, then the shell's own colour and intensity back, in one write.
  if (ttyFd >= 0 && shownColour >= 0) {
    const unsigned char reset[] = {0x1B, '[', '2', '2', ';', '3', '9', 'm'};
    if (lineFill + sizeof reset > sizeof lineBuffer) flushLine();
    memcpy(lineBuffer + lineFill, reset, sizeof reset);
    lineFill += sizeof reset;
  }
  flushLine();
}

}  // namespace linuxSide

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
      lineFill = (unsigned)(putGlyph(lineBuffer + lineFill, cp437Glyphs[byte]) - lineBuffer);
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

// One line, "tolvane: TOLVANE.CFG not found: /srv/bbs/tolvane.cfg", with the path made
// absolute from the current directory. A failed write changes nothing of the run.
void noticeMissingFile(const unsigned char *words, unsigned wordsLength, const unsigned char *path,
                       unsigned pathLength) {
  if (ttyFd >= 0 && !terminalHungUp()) return;
  static char line[8192];
  static const char program[] = "tolvane: ";
  unsigned fill = sizeof program - 1;
  memcpy(line, program, fill);
  memcpy(line + fill, words, wordsLength);
  fill += wordsLength;
  line[fill++] = ':';
  line[fill++] = ' ';
  char file[512];
  linuxPath(path, pathLength, file);
  if (file[0] != '/' && getcwd(line + fill, sizeof line - fill - sizeof file - 2) != nullptr) {
    fill += (unsigned)strlen(line + fill);
    if (line[fill - 1] != '/') line[fill++] = '/';
  }
  unsigned fileLength = (unsigned)strlen(file);
  memcpy(line + fill, file, fileLength);
  fill += fileLength;
  line[fill++] = '\n';
  unsigned done = 0;
  writeAll(2, (const unsigned char *)line, fill, &done);
}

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
