// The PC facilities of platform.h over the emulated VGA (vga.cpp) and keyboard
// (bios_keyboard.cpp), called on the program's own thread, and the break path and key
// input that the host's main thread calls. The program's calls happen at its place on
// the display's clock (vga.programTime), which only its waits move on; the waits sleep
// until the display's next retrace edge or a key, so the animation and the key wait
// cost almost no CPU. Everything here runs under the host's lock (host.h).
#include "bios_keyboard.h"
#include "host.h"
#include "platform.h"
#include "run_figures.h"
#include "vga.h"

PcState pc;

// The retrace bit as the program's last poll saw it.
static bool lastRetraceAnswer;

// When the program's thread last ran, or was due to wake; 0 before its first wait.
static HostTime programAwake;

// A thread that runs a frame or more later than it should was held up by the host (a
// stopped process, a stalled machine): keys typed meanwhile may still wait in the
// window system. It lets the display loop take them in before it goes on, so that they
// reach the program at its own time, before it catches up with the host's: a key typed
// during the animation is then eaten by it, however late the program is let go on. It
// waits for them as long as the display takes to answer (the loop's rounds need it): a
// program that gave up waiting would run on to the key wait and take such a key there.
static void takeInLateKeys() {
  HostTime now = hostNow();
  if (programAwake.ns != 0 && now.ns - programAwake.ns > vgaFrameNs) {
    // The round under way may have read the window's events before now: two rounds on,
    // each woken, since a display loop with nothing new to show sleeps until woken.
    for (int round = 0; round < 2; round++) {
      uint64_t until = pc.eventRounds + 1;
      hostWakeDisplay();
      while (pc.eventRounds < until) hostProgramWaits(hostForever);
    }
    now = hostNow();
  }
  programAwake = now;
}

// The thread is due to run again at `wake`, or at once if that has passed.
static void sleepingUntil(HostTime wake) {
  HostTime now = hostNow();
  programAwake = wake.ns > now.ns ? wake : now;
}

// Any call that is not a key check means the program is doing more than waiting; it
// may change the picture, so an idle main thread is woken to show it.
static void noteActivity() {
  if (pc.displayIdle && !pc.wakeSent) {
    hostWakeDisplay();
    pc.wakeSent = true;
  }
}

void pcPowerOn() { vgaPowerOn(hostNow()); }

// However long the host takes to show its first picture (a graphics stack starting up),
// the program's clock starts from there, so the whole drop is seen.
void pcRunProgram() {
  {
    PcHold hold;
    while (!pc.clockStarted) hostProgramWaits(hostForever);
  }
  runSplash();
}

// The program writes the text buffer at its own time: the display first runs up to it,
// so that a frame that began before the write shows the buffer without it.
static void programWritesText() { vgaAdvance(vga.programTime); }

// The emulated display is a VGA with a colour display.
bool biosActiveDisplay(unsigned char *code) {
  *code = 0x08;
  return true;
}

unsigned char biosVideoMode() {
  PcHold hold;
  noteActivity();
  return vga.videoMode;
}

void biosSetTextMode3() {
  PcHold hold;
  noteActivity();
  vgaSetMode3(vga.programTime);
}

void biosSetCursorShape(unsigned short shape) {
  PcHold hold;
  noteActivity();
  vgaSetCursorShape(shape);
}

unsigned char biosAttributeUnderCursor() {
  PcHold hold;
  noteActivity();
  return vga.text[(vga.cursorRow * 80u + vga.cursorColumn) * 2 + 1];
}

void biosWriteCharAttr(unsigned char character, unsigned char attribute) {
  PcHold hold;
  noteActivity();
  programWritesText();
  vgaWriteCharAttr(character, attribute);
}

void biosGetCursor(unsigned char *row, unsigned char *column) {
  PcHold hold;
  noteActivity();
  *row = vga.cursorRow;
  *column = vga.cursorColumn;
}

void biosSetCursor(unsigned char row, unsigned char column) {
  PcHold hold;
  noteActivity();
  vgaSetCursor(row, column);
}

void biosTeletype(unsigned char character) {
  PcHold hold;
  noteActivity();
  programWritesText();
  vgaTeletype(character);
}

void textBufferFill(unsigned offset, unsigned char value, unsigned count) {
  PcHold hold;
  noteActivity();
  programWritesText();
  vgaFill(offset, value, count);
}

void textBufferCopy(unsigned offset, const unsigned char *bytes, unsigned count) {
  PcHold hold;
  noteActivity();
  programWritesText();
  vgaCopy(offset, bytes, count);
}

void crtcWrite(unsigned char index, unsigned char value) {
  PcHold hold;
  noteActivity();
  vgaCrtcWrite(vga.programTime, index, value);
  figuresCrtcWritten(index, hostNow(), vga.frame.number);
}

// A poll that would give the same answer as the last one sleeps until the bit next
// changes: the program polls for a change, so the answer it waits for comes at once.
bool inVerticalRetrace() {
  PcHold hold;
  noteActivity();
  takeInLateKeys();
  bool answer = vgaProgramPollsRetrace(hostNow());
  if (answer == lastRetraceAnswer) {
    DisplayTime change = vgaNextRetraceEdge(vga.programTime);
    vgaProgramWaits(change);
    sleepingUntil(vgaHostTime(change));
    hostUnlock();
    hostSleepUntil(vgaHostTime(change));
    hostLock();
    takeInLateKeys();
    answer = vgaProgramPollsRetrace(hostNow());
  }
  lastRetraceAnswer = answer;
  return answer;
}

// A break's handler runs on the program's thread, at its next key call: the flag is
// then written by the thread that reads it, which reads it without the lock.
static void runBreakHandler() {
  if (pc.breakPending && pc.breakFlag) *pc.breakFlag = 1;
  pc.breakPending = false;
}

// A check that finds no key waits for one until just before the next retrace edge,
// since nothing else the program can see changes before then; a program that checks
// in a loop thus sleeps from edge to edge.
bool biosKeyCheck(unsigned short *keystroke) {
  PcHold hold;
  takeInLateKeys();
  runBreakHandler();
  if (keyboardPeek(keystroke)) return true;
  DisplayTime until = vgaQuietUntil();
  vgaProgramWaits(until);
  HostTime wake = vgaHostTime(until);
  sleepingUntil(wake);
  while (!keyboardPeek(keystroke) && hostNow().ns < wake.ns) hostProgramWaits(wake);
  takeInLateKeys();
  vgaProgramResumes(hostNow());
  runBreakHandler();
  return keyboardPeek(keystroke);
}

unsigned short biosKeyRead() {
  PcHold hold;
  noteActivity();
  unsigned short keystroke;
  if (!keyboardTake(&keystroke)) {
    vgaProgramWaits(vgaForever);
    while (!keyboardTake(&keystroke)) hostProgramWaits(hostForever);
    vgaProgramResumes(hostNow());
  }
  runBreakHandler();
  return keystroke;
}

void installBreakHandler(volatile unsigned char *flag) {
  PcHold hold;
  pc.breakFlag = flag;
}

void restoreBreakHandler() {
  PcHold hold;
  pc.breakFlag = nullptr;
}

// The program's thread stops here; the main thread closes the window and ends the
// process.
void programEnd(unsigned char status) {
  HostTime now = hostNow();
  hostLock();
  figuresProgramEnds(now);
  pc.endRequested = true;
  pc.exitStatus = status;
  hostWakeDisplay();
  for (;;) hostProgramWaits(hostForever);
}

// Ctrl-Break as the PC BIOS handles it: the buffer is emptied, a 0000h keystroke put
// in so that a waiting program wakes, and the break handler run (by the program's own
// thread, in the key call that finds that keystroke). Without the program's handler,
// the program ends.
void pcBreak() {
  PcHold hold;
  keyboardClear();
  keyboardStore(0x0000);
  if (pc.breakFlag) {
    pc.breakPending = true;
  } else if (!pc.endRequested) {
    pc.endRequested = true;
    pc.exitStatus = 255;
  }
  hostWakeProgram();
}

// The keys this run saw go down and has not seen let go, by scan code and E0h prefix. A
// key counts only when it is pressed while the program runs: the window system's repeat
// of a key held down before the start, and the letting go of such a key (one that
// ended the run before, released only now), are dropped.
static bool keysDown[2][256];

void pcKeyPressed(PcKey key, unsigned char shiftFlags, bool repeat) {
  {
    PcHold hold;
    bool &down = keysDown[key.extended][key.scanCode];
    if (repeat && !down) return;
    down = true;
  }
  if (isBreakKey(key, shiftFlags)) {
    pcBreak();
    return;
  }
  PcHold hold;
  unsigned short keystroke;
  if (!keyboardAltTyping(key, shiftFlags) && keystrokeForKey(key, shiftFlags, &keystroke)) {
    keyboardStore(keystroke);
    hostWakeProgram();
  }
}

void pcKeyReleased(PcKey key) {
  PcHold hold;
  bool &down = keysDown[key.extended][key.scanCode];
  if (!down) return;
  down = false;
  unsigned short keystroke;
  if (keyboardKeyReleased(key, &keystroke)) {
    keyboardStore(keystroke);
    hostWakeProgram();
  }
}
