// The PC facilities of platform.h on Windows, over the emulated VGA (vga.cpp) and
// keyboard (bios_keyboard.cpp), and the program's start. Two threads, as on Linux: the
// program runs on a thread of its own and calls these routines; the main thread owns the
// window, turns its key messages into BIOS keystrokes and shows the newest emulated frame
// whenever the display begins one. WindowsPlatform and the emulated PC, guarded by one
// critical section, are all they share. The display's clock is the performance counter;
// the program's calls happen at its place on that clock (vga.programTime), which only
// its waits move on, and the display runs no further than the program lets it, so a
// frame never shows register values the program did not have in force together.
#include <windows.h>

#include <cstdint>

#include "bios_keyboard.h"
#include "platform.h"
#include "run_figures.h"
#include "vga.h"
#include "win32_screen.h"

// The VGA's glyphs, drawn at build time from the outline font of its letters.
extern const unsigned char vgaGlyphs[256 * 16];

// Windows 10 1803 and later; older systems refuse it and get a timer of the system's tick.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

struct WindowsPlatform {
  CRITICAL_SECTION lock;
  CONDITION_VARIABLE keyArrived;      // a key, a break or the end
  volatile unsigned char *breakFlag;  // the program's flag while its handler is in
  bool breakPending;  // a break for the handler, which the program's thread raises itself
  bool endRequested;
  int exitStatus;
  bool lastRetraceAnswer;
  bool displayIdle;  // the main thread sleeps until something is written
  bool wakeSent;
  HANDLE timer;  // the program thread's sleeps
  DWORD mainThread;
};
static WindowsPlatform platform;
static volatile LONG consoleBreak;  // set by the console's handler thread

// The main thread's own message that ends its wait.
static const UINT wakeMessage = WM_APP;

static int64_t counterFrequency;

// Nanoseconds of the performance counter, without overflow for years of uptime.
static HostTime hostNow() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  int64_t seconds = count.QuadPart / counterFrequency, rest = count.QuadPart % counterFrequency;
  return HostTime{seconds * 1000000000 + rest * 1000000000 / counterFrequency};
}

// Whole milliseconds from now until `when`, rounded up, for the waits that take them.
static DWORD millisecondsUntil(HostTime when) {
  int64_t left = when.ns - hostNow().ns;
  if (left <= 0) return 0;
  int64_t ms = (left + 999999) / 1000000;
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)ms;
}

struct Hold {
  Hold() { EnterCriticalSection(&platform.lock); }
  ~Hold() { LeaveCriticalSection(&platform.lock); }
};

// Returns early only if the timer fails; the caller reads the clock again.
static void sleepUntil(HostTime when) {
  for (HostTime now = hostNow(); now.ns < when.ns; now = hostNow()) {
    LARGE_INTEGER due;
    due.QuadPart = -((when.ns - now.ns + 99) / 100);  // relative, in 100 ns units
    if (!SetWaitableTimer(platform.timer, &due, 0, nullptr, nullptr, FALSE)) return;
    WaitForSingleObject(platform.timer, INFINITE);
  }
}

// The program's thread waits for a key, a break or the end until `until`.
static void waitForKeyUntil(HostTime until) {
  SleepConditionVariableCS(&platform.keyArrived, &platform.lock, millisecondsUntil(until));
}

static void wakeDisplay() { PostThreadMessageW(platform.mainThread, wakeMessage, 0, 0); }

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
  Hold hold;
  noteActivity();
  return vga.videoMode;
}

void biosSetTextMode3() {
  Hold hold;
  noteActivity();
  vgaSetMode3(vga.programTime);
}

void biosSetCursorShape(unsigned short shape) {
  Hold hold;
  noteActivity();
  vgaSetCursorShape(shape);
}

unsigned char biosAttributeUnderCursor() {
  Hold hold;
  noteActivity();
  return vga.text[(vga.cursorRow * 80u + vga.cursorColumn) * 2 + 1];
}

void biosWriteCharAttr(unsigned char character, unsigned char attribute) {
  Hold hold;
  noteActivity();
  vgaWriteCharAttr(character, attribute);
}

void biosGetCursor(unsigned char *row, unsigned char *column) {
  Hold hold;
  noteActivity();
  *row = vga.cursorRow;
  *column = vga.cursorColumn;
}

void biosSetCursor(unsigned char row, unsigned char column) {
  Hold hold;
  noteActivity();
  vgaSetCursor(row, column);
}

void biosTeletype(unsigned char character) {
  Hold hold;
  noteActivity();
  vgaTeletype(character);
}

void textBufferFill(unsigned offset, unsigned char value, unsigned count) {
  Hold hold;
  noteActivity();
  vgaFill(offset, value, count);
}

void textBufferCopy(unsigned offset, const unsigned char *bytes, unsigned count) {
  Hold hold;
  noteActivity();
  vgaCopy(offset, bytes, count);
}

void crtcWrite(unsigned char index, unsigned char value) {
  Hold hold;
  noteActivity();
  vgaCrtcWrite(vga.programTime, index, value);
  figuresCrtcWritten(index, hostNow(), vga.frame.number);
}

// A poll that would give the same answer as the last one sleeps until the bit next
// changes: the program polls for a change, so the answer it waits for comes at once.
bool inVerticalRetrace() {
  Hold hold;
  noteActivity();
  bool answer = vgaProgramPollsRetrace(hostNow());
  if (answer == platform.lastRetraceAnswer) {
    DisplayTime change = vgaNextRetraceEdge(vga.programTime);
    vgaProgramWaits(change);
    LeaveCriticalSection(&platform.lock);
    sleepUntil(vgaHostTime(change));
    EnterCriticalSection(&platform.lock);
    answer = vgaProgramPollsRetrace(hostNow());
  }
  platform.lastRetraceAnswer = answer;
  return answer;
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
  Hold hold;
  runBreakHandler();
  if (keyboardPeek(keystroke)) return true;
  DisplayTime until = vgaQuietUntil();
  vgaProgramWaits(until);
  HostTime wake = vgaHostTime(until);
  while (!keyboardPeek(keystroke) && hostNow().ns < wake.ns) waitForKeyUntil(wake);
  vgaProgramResumes(hostNow());
  runBreakHandler();
  return keyboardPeek(keystroke);
}

unsigned short biosKeyRead() {
  Hold hold;
  noteActivity();
  unsigned short keystroke;
  if (!keyboardTake(&keystroke)) {
    vgaProgramWaits(vgaForever);
    while (!keyboardTake(&keystroke))
      SleepConditionVariableCS(&platform.keyArrived, &platform.lock, INFINITE);
    vgaProgramResumes(hostNow());
  }
  runBreakHandler();
  return keystroke;
}

void installBreakHandler(volatile unsigned char *flag) {
  Hold hold;
  platform.breakFlag = flag;
}

void restoreBreakHandler() {
  Hold hold;
  platform.breakFlag = nullptr;
}

// The program's thread stops here; the main thread ends the process.
void programEnd(unsigned char status) {
  EnterCriticalSection(&platform.lock);
  figuresProgramEnds(hostNow());
  platform.endRequested = true;
  platform.exitStatus = status;
  wakeDisplay();
  for (;;) SleepConditionVariableCS(&platform.keyArrived, &platform.lock, INFINITE);
}

// Ctrl-Break as the PC BIOS handles it: the buffer is emptied, a 0000h keystroke put
// in so that a waiting program wakes, and the break handler run (by the program's own
// thread, in the key call that finds that keystroke). Closing the window and the
// console's Ctrl-C, Ctrl-Break and close do the same. Without the program's handler,
// the program ends.
static void pressBreak() {
  Hold hold;
  keyboardClear();
  keyboardStore(0x0000);
  if (platform.breakFlag) {
    platform.breakPending = true;
  } else if (!platform.endRequested) {
    platform.endRequested = true;
    platform.exitStatus = 255;
  }
  WakeAllConditionVariable(&platform.keyArrived);
}

// The PC key of a key message: Windows gives the scan code of set 1 and the E0h prefix
// as the extended bit, but for the keys whose prefix it turns round or leaves out.
static PcKey pcKeyFor(WPARAM virtualKey, LPARAM details) {
  PcKey key;
  key.scanCode = (unsigned char)(details >> 16 & 0xFF);
  key.extended = (details >> 24 & 1) != 0;
  switch (virtualKey) {
    case VK_PAUSE:
      key = PcKey{0x45, true};
      break;
    case VK_NUMLOCK:
      key = PcKey{0x45, false};
      break;
    case VK_CANCEL:  // Ctrl with Pause
      key = PcKey{0x46, true};
      break;
    default:
      break;
  }
  return key;
}

static bool held(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// The shift state as the BIOS keeps it, from the key state of the message just taken.
static unsigned char shiftFlagsNow() {
  unsigned char flags = 0;
  if (held(VK_RSHIFT)) flags |= shiftRight;
  if (held(VK_LSHIFT)) flags |= shiftLeft;
  if (held(VK_CONTROL)) flags |= shiftCtrl;
  if (held(VK_MENU)) flags |= shiftAlt;
  if (GetKeyState(VK_NUMLOCK) & 1) flags |= shiftNumLock;
  if (GetKeyState(VK_CAPITAL) & 1) flags |= shiftCapsLock;
  return flags;
}

static void keyPressed(WPARAM virtualKey, LPARAM details) {
  PcKey key = pcKeyFor(virtualKey, details);
  unsigned char flags = shiftFlagsNow();
  if (isBreakKey(key, flags)) {
    pressBreak();
    return;
  }
  unsigned short keystroke;
  Hold hold;
  if (!keyboardAltTyping(key, flags) && keystrokeForKey(key, flags, &keystroke)) {
    keyboardStore(keystroke);
    WakeAllConditionVariable(&platform.keyArrived);
  }
}

static void keyReleased(WPARAM virtualKey, LPARAM details) {
  unsigned short keystroke;
  Hold hold;
  if (keyboardKeyReleased(pcKeyFor(virtualKey, details), &keystroke)) {
    keyboardStore(keystroke);
    WakeAllConditionVariable(&platform.keyArrived);
  }
}

// Key messages are taken here whole: none reaches the system's handling (Alt and F10
// would open the window menu), but for Alt-F4, which closes the window as everywhere.
static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SYSKEYDOWN:
      if (w == VK_F4 && (l >> 29 & 1)) break;
      [[fallthrough]];
    case WM_KEYDOWN:
      keyPressed(w, l);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      keyReleased(w, l);
      return 0;
    case WM_SYSCHAR:
    case WM_CHAR:
      return 0;
    case WM_CLOSE:
      pressBreak();
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(l) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // the bars and the picture are drawn whole at the next frame
    case WM_PAINT:
      ValidateRect(window, nullptr);
      screenInvalidate();
      wakeDisplay();
      return 0;
    case WM_SIZE:
      screenInvalidate();
      wakeDisplay();
      return 0;
    case WM_DISPLAYCHANGE:
      screenFollowMonitor();
      wakeDisplay();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

// Ctrl-C, Ctrl-Break or closing the console the program was started from.
static BOOL WINAPI consoleEvent(DWORD) {
  InterlockedExchange(&consoleBreak, 1);
  wakeDisplay();
  Sleep(INFINITE);  // the main thread ends the process
  return TRUE;
}

// The main thread: messages in, frames out, until the program ends. While the picture
// cannot change by itself (no blinking, the window registers already shown) it sleeps
// until a message or a write of the program wakes it.
static int runDisplay() {
  static unsigned char text[vgaTextBytes];
  VgaPictureKey shown = {};
  bool first = true;
  for (;;) {
    if (InterlockedExchange(&consoleBreak, 0)) pressBreak();
    VgaFrame frame;
    VgaPictureKey key;
    bool settled, late, paint;
    {
      Hold hold;
      if (platform.endRequested) return platform.exitStatus;
      HostTime real = hostNow();
      DisplayTime runsTo = vgaDisplayRunsTo(real);
      // The program is late: the display waits for it, and looks again shortly.
      late = runsTo.ns < vgaDisplayClock(real).ns;
      vgaAdvance(runsTo);
      frame = vga.frame;
      bool blinks = vgaPictureBlinks(frame, vga.text);
      key = vgaPictureKey(frame, blinks);
      paint = first || !screen.barsDrawn || !vgaSamePicture(key, shown);
      if (paint) CopyMemory(text, vga.text, sizeof text);
      settled = !blinks && vgaWindowSettled();
      platform.displayIdle = settled;
      platform.wakeSent = false;
    }
    if (paint) {
      screenPaint(frame, text, vgaGlyphs);
      shown = key;
      first = false;
      Hold hold;
      figuresFramePresented(hostNow());
    }
    HostTime nextFrame;
    {
      Hold hold;
      nextFrame = vgaHostTime(vgaNextFrameStart(vgaDisplayClock(hostNow())));
    }
    DWORD timeout = settled ? 1000 : late ? 1 : millisecondsUntil(nextFrame);
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

static DWORD WINAPI programThread(void *) {
  runSplash();
  return 0;
}

static void writeError(const char *text) {
  HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  DWORD length = 0, written;
  while (text[length]) length++;
  if (errors && errors != INVALID_HANDLE_VALUE) WriteFile(errors, text, length, &written, nullptr);
}

int main() {
  SetProcessDPIAware();  // whole pixels of the monitor, not the system's scaled ones
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  counterFrequency = frequency.QuadPart;
  InitializeCriticalSection(&platform.lock);
  InitializeConditionVariable(&platform.keyArrived);
  platform.mainThread = GetCurrentThreadId();
  // The waits count in milliseconds; the system's tick is coarser unless asked.
  timeBeginPeriod(1);
  platform.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
  if (!platform.timer) platform.timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  if (!platform.timer || !screenOpen(windowProcedure)) {
    writeError("splash: no window could be opened\r\n");
    ExitProcess(1);
  }
  SetConsoleCtrlHandler(consoleEvent, TRUE);
  vgaPowerOn(hostNow());
  HANDLE program = CreateThread(nullptr, 0, programThread, nullptr, 0, nullptr);
  if (!program) {
    writeError("splash: the program's thread could not be started\r\n");
    ExitProcess(1);
  }
  int status = runDisplay();
  ExitProcess((UINT)status);
}
