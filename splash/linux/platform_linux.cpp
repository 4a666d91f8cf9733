// The PC facilities of platform.h on Linux, over the emulated VGA (vga.cpp) and
// keyboard (bios_keyboard.cpp). Two threads: the program runs on its own thread and
// calls these routines; the main thread owns SDL, pumps its events into the keyboard
// buffer and shows the newest emulated frame at each host refresh. LinuxPlatform and
// the emulated VGA, guarded by one mutex, are all they share. The program's calls
// happen at its place on the display's clock (vga.programTime), which only its waits
// move on; the waits sleep until the display's next retrace edge or a key, so the
// animation and the key wait cost almost no CPU.
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "bios_keyboard.h"
#include "console_font.h"
#include "run_figures.h"
#include "platform.h"
#include "sdl_screen.h"
#include "vga.h"

// The VGA's own letters (Debian's fonts-pc), or console-data's font where it is missing.
static const char vgaFontPath[] = "/usr/share/fonts/pc/Px_IBM_VGA9.ttf";
static const char consoleFontPath[] = "/usr/share/consolefonts/default8x16.psf.gz";

// Timing counts kept during the run and handed to publishFigures at the end.
struct Figures {
  unsigned startAddressWrites;
  unsigned presetWrites;
  int64_t firstPresetTime, lastPresetTime;
  uint64_t firstPresetFrame, lastPresetFrame;
  unsigned firstPresetPresents, lastPresetPresents;
  double cpuAtFirstPreset, cpuAtLastPreset;
  int64_t firstPresentTime;
};

struct LinuxPlatform {
  std::mutex lock;
  std::condition_variable keyArrived;
  unsigned char font[256 * 16];
  volatile unsigned char *breakFlag;  // the program's flag while its handler is in
  bool endRequested;
  int exitStatus;
  bool lastRetraceAnswer;
  bool displayIdle;  // the main thread sleeps until something is written
  bool wakeSent;
  unsigned presents;
  Figures figures;
};
static LinuxPlatform platform;
static std::atomic<bool> signalCaught;

static double cpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
         (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
}

// Returns early only if the host refuses the sleep; the caller reads the clock again.
static void sleepUntil(int64_t when) {
  if (when < 0) return;
  timespec t;
  t.tv_sec = (time_t)(when / 1000000000);
  t.tv_nsec = (long)(when % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// An event of our own ends the main thread's wait for events; SDL_PushEvent may be
// called from any thread.
static void wakeDisplay() {
  SDL_Event wake;
  std::memset(&wake, 0, sizeof wake);
  wake.type = SDL_USEREVENT;
  SDL_PushEvent(&wake);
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

static void countWrite(unsigned char index, int64_t now) {
  Figures &f = platform.figures;
  if (index == 0x0C) f.startAddressWrites++;
  if (index != 0x08) return;
  if (f.presetWrites++ == 0) {
    f.firstPresetTime = now;
    f.firstPresetFrame = vga.frame.number;
    f.firstPresetPresents = platform.presents;
    f.cpuAtFirstPreset = cpuSeconds();
  }
  f.lastPresetTime = now;
  f.lastPresetFrame = vga.frame.number;
  f.lastPresetPresents = platform.presents;
  f.cpuAtLastPreset = cpuSeconds();
}

void crtcWrite(unsigned char index, unsigned char value) {
  std::lock_guard<std::mutex> hold(platform.lock);
  noteActivity();
  vgaCrtcWrite(vga.programTime, index, value);
  countWrite(index, vgaNow());
}

// A poll that would give the same answer as the last one sleeps until the bit next
// changes: the program polls for a change, so the answer it waits for comes at once.
bool inVerticalRetrace() {
  std::unique_lock<std::mutex> hold(platform.lock);
  noteActivity();
  bool answer = vgaProgramPollsRetrace(vgaNow());
  if (answer == platform.lastRetraceAnswer) {
    int64_t change = vgaNextRetraceEdge(vga.programTime);
    vgaProgramWaits(change);
    hold.unlock();
    sleepUntil(change);
    hold.lock();
    answer = vgaProgramPollsRetrace(vgaNow());
  }
  platform.lastRetraceAnswer = answer;
  return answer;
}

// The steady clock's time point of a CLOCK_MONOTONIC time: the two are one clock.
static std::chrono::steady_clock::time_point steadyTime(int64_t when) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(when));
}

// A check that finds no key waits for one until just before the next retrace edge,
// since nothing else the program can see changes before then; a program that checks
// in a loop thus sleeps from edge to edge.
bool biosKeyCheck(unsigned short *keystroke) {
  std::unique_lock<std::mutex> hold(platform.lock);
  if (keyboardPeek(keystroke)) return true;
  int64_t until = vgaQuietUntil();
  vgaProgramWaits(until);
  while (!keyboardPeek(keystroke) && vgaNow() < until) {
    platform.keyArrived.wait_until(hold, steadyTime(until));
  }
  vgaProgramResumes(vgaNow());
  return keyboardPeek(keystroke);
}

unsigned short biosKeyRead() {
  std::unique_lock<std::mutex> hold(platform.lock);
  noteActivity();
  unsigned short keystroke;
  if (keyboardTake(&keystroke)) return keystroke;
  vgaProgramWaits(INT64_MAX);
  while (!keyboardTake(&keystroke)) platform.keyArrived.wait(hold);
  vgaProgramResumes(vgaNow());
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

static void writeFigures(double cpuAtEnd, int64_t endTime) {
  const Figures &f = platform.figures;
  RunFigures run;
  run.steps = f.startAddressWrites ? f.startAddressWrites - 1 : 0;
  run.emulatedFrames = (unsigned long long)(f.lastPresetFrame - f.firstPresetFrame);
  run.presentedFrames = f.lastPresetPresents - f.firstPresetPresents;
  run.animationSeconds = (double)(f.lastPresetTime - f.firstPresetTime) / 1e9;
  run.waitSeconds = (double)(endTime - f.lastPresetTime) / 1e9;
  run.waitCpuSeconds = cpuAtEnd - f.cpuAtLastPreset;
  run.animationCpuSeconds = f.cpuAtLastPreset - f.cpuAtFirstPreset;
  run.firstPresentTime = f.firstPresentTime;
  publishFigures(run);
}

// The program's thread stops here; the main thread closes the window and exits.
void programEnd(unsigned char status) {
  double cpu = cpuSeconds();
  int64_t now = vgaNow();
  std::unique_lock<std::mutex> hold(platform.lock);
  writeFigures(cpu, now);
  platform.endRequested = true;
  platform.exitStatus = status;
  wakeDisplay();
  for (;;) platform.keyArrived.wait(hold);
}

// Ctrl-Break as the PC BIOS handles it: the buffer is emptied, a 0000h keystroke put
// in so that a waiting program wakes, and the break handler run. Closing the window,
// SIGINT, SIGTERM and SIGHUP (the terminal or session that started splash is gone) do
// the same. Without the program's handler, the program ends.
static void pressBreak() {
  std::lock_guard<std::mutex> hold(platform.lock);
  keyboardClear();
  keyboardStore(0x0000);
  if (platform.breakFlag) {
    *platform.breakFlag = 1;
  } else if (!platform.endRequested) {
    platform.endRequested = true;
    platform.exitStatus = 255;
  }
  platform.keyArrived.notify_all();
}

static void handleEvent(const SDL_Event &event, bool *redraw) {
  if (event.type == SDL_QUIT) {
    pressBreak();
  } else if (event.type == SDL_KEYDOWN) {
    SDL_Scancode key = event.key.keysym.scancode;
    Uint16 modifiers = event.key.keysym.mod;
    unsigned short keystroke;
    if (isBreakKey(key, modifiers)) {
      pressBreak();
    } else {
      std::lock_guard<std::mutex> hold(platform.lock);
      if (!keyboardAltTyping(key, modifiers) && keystrokeForKey(key, modifiers, &keystroke)) {
        keyboardStore(keystroke);
        platform.keyArrived.notify_all();
      }
    }
  } else if (event.type == SDL_KEYUP) {
    SDL_Scancode key = event.key.keysym.scancode;
    unsigned short keystroke;
    std::lock_guard<std::mutex> hold(platform.lock);
    if ((key == SDL_SCANCODE_LALT || key == SDL_SCANCODE_RALT) && keyboardAltReleased(&keystroke)) {
      keyboardStore(keystroke);
      platform.keyArrived.notify_all();
    }
  } else if (event.type == SDL_WINDOWEVENT) {
    *redraw = true;
  }
}

// What a picture depends on; a frame equal in all of these needs no new present.
struct PictureKey {
  unsigned startAddress, presetRowScan, cursorAddress, cursorStart, cursorEnd;
  uint64_t textVersion;
  bool blinkOn, cursorOn;
  bool operator==(const PictureKey &o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

// The main thread: events in, frames out, until the program ends. While the picture
// cannot change by itself (no blinking, the window registers already shown) it sleeps
// until an event or a write of the program wakes it.
static int runDisplay() {
  static unsigned char text[vgaTextBytes];
  PictureKey shown;
  std::memset(&shown, 0xFF, sizeof shown);
  bool redraw = true;
  for (;;) {
    if (signalCaught.exchange(false)) pressBreak();
    VgaFrame frame;
    PictureKey key;
    bool settled;
    bool held;
    bool paint;
    {
      std::lock_guard<std::mutex> hold(platform.lock);
      if (platform.endRequested) return platform.exitStatus;
      int64_t real = vgaNow();
      int64_t displayTime = vgaDisplayTime(real);
      // The program is late: the display waits for it, and looks again shortly.
      held = displayTime < real;
      vgaAdvance(displayTime);
      frame = vga.frame;
      bool blinks = vgaPictureBlinks(frame, vga.text);
      std::memset(&key, 0, sizeof key);
      key.startAddress = frame.startAddress;
      key.presetRowScan = frame.presetRowScan;
      key.cursorAddress = frame.cursorAddress;
      key.cursorStart = frame.cursorStart;
      key.cursorEnd = frame.cursorEnd;
      key.textVersion = vga.textVersion;
      key.blinkOn = blinks && frame.blinkOn;
      key.cursorOn = blinks && frame.cursorOn;
      paint = redraw || !(key == shown);
      if (paint) std::memcpy(text, vga.text, sizeof text);
      settled = !blinks && vgaWindowSettled();
      platform.displayIdle = settled;
      platform.wakeSent = false;
    }
    if (paint) {
      screenPaint(frame, text, platform.font);
      screenPresent();
      shown = key;
      redraw = false;
      std::lock_guard<std::mutex> hold(platform.lock);
      if (platform.presents++ == 0) platform.figures.firstPresentTime = vgaNow();
    }
    int64_t now = vgaNow();
    int timeout = settled ? 1000 : held ? 1 : (int)((vgaNextFrameStart(now) - now) / 1000000) + 1;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout)) {
      handleEvent(event, &redraw);
      while (SDL_PollEvent(&event)) handleEvent(event, &redraw);
    }
  }
}

// SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken here, so that the
// sleeping main thread can be woken with an event. It starts once SDL's event queue
// exists. One ignored from the start (nohup) stays ignored.
static void watchSignals(sigset_t signals) {
  for (;;) {
    int caught;
    if (sigwait(&signals, &caught) != 0) continue;
    signalCaught = true;
    wakeDisplay();
  }
}

int main() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // pending until the watcher runs

  std::string fontProblem;
  if (!loadFont(vgaFontPath, consoleFontPath, platform.font, &fontProblem)) {
    std::fprintf(stderr, "splash: %s\n", fontProblem.c_str());
    return 1;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only a driver that shows the picture to a person: without a display SDL would fall
  // back to its offscreen or dummy driver and splash would wait unseen for a key that
  // cannot come. A driver the user names in SDL_VIDEODRIVER wins over this list.
  const char *namedDriver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!namedDriver || !*namedDriver)
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland,kmsdrm", SDL_HINT_OVERRIDE);
  // The display libraries that SDL tries in turn may each complain on stderr; the
  // user gets one line from us instead.
  int savedErrors = dup(2);
  int devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) dup2(devNull, 2);
  bool opened =
      SDL_Init(SDL_INIT_VIDEO) == 0 && screenOpen(true, vgaDotsWide, vgaLinesHigh, screenHasGpu());
  if (savedErrors >= 0) dup2(savedErrors, 2);
  if (savedErrors >= 0) close(savedErrors);
  if (devNull >= 0) close(devNull);
  if (!opened) {
    std::fprintf(stderr, "splash: no display could be opened (%s)\n", SDL_GetError());
    return 1;
  }
  SDL_StopTextInput();
  std::thread(watchSignals, signals).detach();
  vgaPowerOn(vgaNow());
  std::thread(runSplash).detach();
  int status = runDisplay();
  screenClose();
  SDL_Quit();
  std::fflush(nullptr);
  _exit(status);
}
