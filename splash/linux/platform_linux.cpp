// The PC facilities of platform.h on Linux, over the emulated VGA (vga.cpp) and
// keyboard (bios_keyboard.cpp), called on the program's own thread. The program's calls
// happen at its place on the display's clock (vga.programTime), which only its waits
// move on; the waits sleep until the display's next retrace edge or a key, so the
// animation and the key wait cost almost no CPU.
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "bios_keyboard.h"
#include "linux_host.h"
#include "platform.h"
#include "run_figures.h"
#include "vga.h"

// Never destroyed: a library that ends the program with exit() (Xlib on an X error)
// would otherwise wait for ever in the destructor of a condition variable that the
// program's thread still waits on.
LinuxPlatform &platform = *new LinuxPlatform();
std::atomic<bool> signalCaught;

// The retrace bit as the program's last poll saw it.
static bool lastRetraceAnswer;

HostTime hostNow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return HostTime{(int64_t)t.tv_sec * 1000000000 + t.tv_nsec};
}

// Returns early only if the host refuses the sleep; the caller reads the clock again.
static void sleepUntil(HostTime when) {
  if (when.ns < 0) return;
  timespec t;
  t.tv_sec = (time_t)(when.ns / 1000000000);
  t.tv_nsec = (long)(when.ns % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// When the program's thread last ran, or was due to wake; 0 before its first wait.
static HostTime programAwake;

// A thread that runs a frame or more later than it should was held up by the host (a
// stopped process, a stalled machine): keys typed meanwhile may still wait in the
// window system. It lets the display loop take them in before it goes on, so that they
// reach the program at its own time, before it catches up with the host's: a key typed
// during the animation is then eaten by it, however late the program is let go on. It
// waits for them as long as the display takes to answer (the loop's rounds need it): a
// program that gave up waiting would run on to the key wait and take such a key there.
static void takeInLateKeys(std::unique_lock<std::mutex> &hold) {
  HostTime now = hostNow();
  if (programAwake.ns != 0 && now.ns - programAwake.ns > vgaFrameNs) {
    // The round under way may have read the window's events before now: two rounds on,
    // each woken, since a display loop with nothing new to show sleeps until woken.
    for (int round = 0; round < 2; round++) {
      uint64_t until = platform.eventRounds + 1;
      wakeDisplay();
      platform.eventsTaken.wait(hold, [&] { return platform.eventRounds >= until; });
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
  if (platform.displayIdle && !platform.wakeSent) {
    wakeDisplay();
    platform.wakeSent = true;
  }
}

// The emulated display is a VGA with a colour display.
bool biosActiveDisplay(unsigned char *code) {
  *code = 0x08;
  return true;
}

unsigned char biosVideoMode() {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  return vga.videoMode;
}

void biosSetTextMode3() {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  vgaSetMode3(vga.programTime);
}

void biosSetCursorShape(unsigned short shape) {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  vgaSetCursorShape(shape);
}

unsigned char biosAttributeUnderCursor() {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  return vga.text[(vga.cursorRow * 80u + vga.cursorColumn) * 2 + 1];
}

void biosWriteCharAttr(unsigned char character, unsigned char attribute) {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  vgaWriteCharAttr(character, attribute);
}

void biosGetCursor(unsigned char *row, unsigned char *column) {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  *row = vga.cursorRow;
  *column = vga.cursorColumn;
}

void biosSetCursor(unsigned char row, unsigned char column) {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  vgaSetCursor(row, column);
}

void biosTeletype(unsigned char character) {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  vgaTeletype(character);
}

void textBufferFill(unsigned offset, unsigned char value, unsigned count) {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  vgaFill(offset, value, count);
}

void textBufferCopy(unsigned offset, const unsigned char *bytes, unsigned count) {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  vgaCopy(offset, bytes, count);
}

void crtcWrite(unsigned char index, unsigned char value) {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  vgaCrtcWrite(vga.programTime, index, value);
  figuresCrtcWritten(index, hostNow(), vga.frame.number);
}

// A poll that would give the same answer as the last one sleeps until the bit next
// changes: the program polls for a change, so the answer it waits for comes at once.
bool inVerticalRetrace() {
  std::unique_lock<std::mutex> hold(platform.lock);
  noteActivity();
  takeInLateKeys(hold);
  bool answer = vgaProgramPollsRetrace(hostNow());
  if (answer == lastRetraceAnswer) {
    DisplayTime change = vgaNextRetraceEdge(vga.programTime);
    vgaProgramWaits(change);
    sleepingUntil(vgaHostTime(change));
    hold.unlock();
    sleepUntil(vgaHostTime(change));
    hold.lock();
    takeInLateKeys(hold);
    answer = vgaProgramPollsRetrace(hostNow());
  }
  lastRetraceAnswer = answer;
  return answer;
}

// The steady clock's time point of a CLOCK_MONOTONIC time: the two are one clock.
static std::chrono::steady_clock::time_point steadyTime(HostTime when) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(when.ns));
}

// A break's handler runs on the program's thread, at its next key call: the flag is
// then written by the thread that reads it, which reads it without the lock.
static void runBreakHandler() {
  if (platform.breakPending && platform.breakFlag) *platform.breakFlag = 1;
  platform.breakPending = false;
}

// A check that finds no key waits for one until just before the next retrace edge,
// since nothing else the program can see changes before then; a program that checks
// in a loop thus sleeps from edge to edge.
bool biosKeyCheck(unsigned short *keystroke) {
  std::unique_lock<std::mutex> hold(platform.lock);
  takeInLateKeys(hold);
  runBreakHandler();
  if (keyboardPeek(keystroke)) return true;
  DisplayTime until = vgaQuietUntil();
  vgaProgramWaits(until);
  HostTime wake = vgaHostTime(until);
  sleepingUntil(wake);
  while (!keyboardPeek(keystroke) && hostNow().ns < wake.ns) {
    platform.keyArrived.wait_until(hold, steadyTime(wake));
  }
  takeInLateKeys(hold);
  vgaProgramResumes(hostNow());
  runBreakHandler();
  return keyboardPeek(keystroke);
}

unsigned short biosKeyRead() {
  std::unique_lock<std::mutex> hold(platform.lock);
  noteActivity();
  unsigned short keystroke;
  if (!keyboardTake(&keystroke)) {
    vgaProgramWaits(vgaForever);
    while (!keyboardTake(&keystroke)) platform.keyArrived.wait(hold);
    vgaProgramResumes(hostNow());
  }
  runBreakHandler();
  return keystroke;
}

void installBreakHandler(volatile unsigned char *flag) {
  std::lock_guard<std::mutex> hold(platform.lock);
  platform.breakFlag = flag;
}

void restoreBreakHandler() {
  std::lock_guard<std::mutex> hold(platform.lock);
  platform.breakFlag = nullptr;
}

// The program's thread stops here; the main thread closes the window and exits.
void programEnd(unsigned char status) {
  HostTime now = hostNow();
  std::unique_lock<std::mutex> hold(platform.lock);
  figuresProgramEnds(now);
  platform.endRequested = true;
  platform.exitStatus = status;
  wakeDisplay();
  for (;;) platform.keyArrived.wait(hold);
}
