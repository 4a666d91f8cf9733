// A recording stand-in for the platform: every call the logic makes is appended to
// fake.calls as a short line ("crtc 0C 06", "retrace 1", "keyCheck 1E61"...), the text
// buffer and cursor are kept so that written cells can be checked, and keystrokes
// arrive on a schedule counted in display frames (preset row scan writes).
#ifndef SPLASH_TESTS_FAKE_PLATFORM_H
#define SPLASH_TESTS_FAKE_PLATFORM_H

#include <deque>
#include <string>
#include <vector>

// programEnd throws this so that a test can look at the state after the end.
struct ProgramEnded {
  int status;
};

// A keystroke that reaches the BIOS buffer once `atFrame` frames have been shown, or,
// with atFrame = afterAnimation, once the program waits with an empty buffer.
const int afterAnimation = -1;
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
  int frames;
  int emptyChecksSinceFrame;
  volatile unsigned char *breakFlag;
  unsigned char videoMode;
  unsigned char cursorRow, cursorColumn;
  std::vector<unsigned char> text;
};
extern FakePlatform fake;

void resetFake();
// Runs runSplash to its end and returns the exit status.
int runFlow();

#endif
