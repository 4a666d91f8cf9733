// A recording stand-in for the platform: every call the logic makes is appended to
// fake.calls as a short line ("crtc 0C 06", "retrace 1", "keyCheck 1E61"...), the text
// buffer and cursor are kept so that written cells can be checked, and keystrokes
// arrive on a schedule counted in display frames. Time passes as on the emulated
// machine: the retrace answers are a script, one answer a poll; a key check that finds
// no key lasts until just before the next change of the retrace bit, and one that
// already stands there lets that change pass first.
#ifndef SPLASH_TESTS_FAKE_PLATFORM_H
#define SPLASH_TESTS_FAKE_PLATFORM_H

#include <deque>
#include <string>
#include <vector>

// programEnd throws this so that a test can look at the state after the end.
struct ProgramEnded {
  int status;
};

// A keystroke that reaches the BIOS buffer once `atFrame` retraces have begun. The raised
// page's retrace is the first and animation step s waits for retrace s + 1; by retrace
// afterAnimation the animation is over and the program waits for a key.
const int afterAnimation = 230;
struct ScheduledKey {
  int atFrame;
  unsigned short keystroke;
  bool isBreak;  // Ctrl-Break: the buffer is emptied, 0000h stored, the handler runs
};

struct FakePlatform {
  std::vector<std::string> calls;
  std::string retracePattern;  // answers of inVerticalRetrace, used in a cycle
  size_t retraceIndex;
  std::deque<unsigned short> buffer;
  std::deque<ScheduledKey> schedule;
  int frames;       // retraces begun
  bool retraceBit;  // the retrace bit now
  bool nearChange;  // a key check left the clock just before the bit's next change
  volatile unsigned char *breakFlag;
  int activeDisplay;  // display combination code; -1: the BIOS lacks the service
  unsigned char videoMode;
  unsigned char cursorRow, cursorColumn;
  std::vector<unsigned char> text;
};
extern FakePlatform fake;

void resetFake();
// Runs runSplash to its end and returns the exit status.
int runFlow();

#endif
