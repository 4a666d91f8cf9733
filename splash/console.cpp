// Key handling: BIOS keystrokes (scan code high, character low) become the single bytes
// that readKey hands out, an extended key in two calls. ConsoleState carries the
// pending second byte and the break flag, which the platform's break handler sets and
// readKey turns into the break exit.
#include "platform.h"
#include "splash.h"

ConsoleState console;

// Video modes 0-3 and 7 are text modes whose screen the program leaves alone at start.
// The BIOS reports bit 7 set when the mode was set without clearing the screen.
static bool isTextMode(unsigned char mode) {
  mode = (unsigned char)(mode & 0x7F);
  return mode <= 3 || mode == 7;
}

// Before anything else: a text screen to write on and the break key caught.
void startConsole() {
  if (!isTextMode(biosVideoMode())) {
    biosSetTextMode3();
  }
  console.breakAttribute = (unsigned char)(biosAttributeUnderCursor() & 0x7F);
  console.pendingScanCode = 0;
  console.breakFlag = 0;
  installBreakHandler(&console.breakFlag);
}

bool keyWaiting() {
  if (console.pendingScanCode != 0) {
    return true;
  }
  unsigned short keystroke;
  return biosKeyCheck(&keystroke);
}

// Writes a character in the break attribute and steps the cursor one cell on, as the
// break message is written cell by cell rather than through the teletype.
static void writeBreakCharacter(unsigned char character) {
  biosWriteCharAttr(character, console.breakAttribute);
  unsigned char row;
  unsigned char column;
  biosGetCursor(&row, &column);
  if (column < 79) {
    biosSetCursor(row, (unsigned char)(column + 1));
  } else {
    biosSetCursor((unsigned char)(row + 1), 0);
  }
}

// A break seen at a key read ends the program at once, skipping its closing steps.
static void endOnBreak() {
  if (console.breakFlag == 0) {
    return;
  }
  console.breakFlag = 0;
  unsigned short keystroke;
  while (biosKeyCheck(&keystroke)) {
    biosKeyRead();
  }
  writeBreakCharacter('^');
  writeBreakCharacter('C');
  biosTeletype(0x0D);
  biosTeletype(0x0A);
  restoreBreakHandler();
  programEnd(255);
}

// One byte per call so that an extended key (character 0) is consumed in two reads.
unsigned char readKey() {
  unsigned char result;
  if (console.pendingScanCode != 0) {
    result = console.pendingScanCode;
    console.pendingScanCode = 0;
  } else {
    unsigned short keystroke = biosKeyRead();
    unsigned char character = (unsigned char)(keystroke & 0xFF);
    unsigned char scanCode = (unsigned char)(keystroke >> 8);
    if (character != 0) {
      result = character;
    } else if (scanCode == 0) {
      result = 3;  // what the BIOS stores for Ctrl-Break
    } else {
      console.pendingScanCode = scanCode;
      result = 0;
    }
  }
  endOnBreak();
  return result;
}

// Empties the pending byte and the keyboard buffer; each read still tests for a break.
void discardKeys() {
  while (keyWaiting()) {
    readKey();
  }
}
