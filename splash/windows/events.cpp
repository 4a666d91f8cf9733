// The host primitives of pc/host.h that concern the window on Windows: the window's key
// messages go to the emulated PC's keyboard or break path, and a frame is drawn into
// the GDI window (win32_screen.cpp) with the glyphs the build drew.
#include <windows.h>

#include "bios_keyboard.h"
#include "host.h"
#include "vga.h"
#include "win32_screen.h"
#include "windows_host.h"

// The VGA's glyphs, drawn at build time from the outline font of its letters.
extern const unsigned char vgaGlyphs[256 * 16];

volatile LONG consoleBreak;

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

// Key messages are taken here whole: none reaches the system's handling (Alt and F10
// would open the window menu), but for Alt-F4, which closes the window as everywhere.
// Closing the window is a break, as the console's Ctrl-C, Ctrl-Break and close are.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SYSKEYDOWN:
      if (w == VK_F4 && (l >> 29 & 1)) break;
      [[fallthrough]];
    case WM_KEYDOWN:
      pcKeyPressed(pcKeyFor(w, l), shiftFlagsNow(), (l >> 30 & 1) != 0);  // was down before
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      pcKeyReleased(pcKeyFor(w, l));
      return 0;
    case WM_SYSCHAR:
    case WM_CHAR:
      return 0;
    case WM_CLOSE:
      pcBreak();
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
      hostWakeDisplay();
      return 0;
    case WM_SIZE:
      screenInvalidate();
      hostWakeDisplay();
      return 0;
    case WM_DISPLAYCHANGE:
      screenFollowMonitor();
      hostWakeDisplay();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

void hostTakeEvents(int timeoutMs) {
  MsgWaitForMultipleObjectsEx(0, nullptr, (DWORD)timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT goes to no window: another program asks the loop to end, which splash
    // takes as a break, as it does the window's closing.
    if (message.message == WM_QUIT)
      pcBreak();
    else
      DispatchMessageW(&message);
  }
}

bool hostBreakRequested() { return InterlockedExchange(&consoleBreak, 0) != 0; }

bool hostNeedsWholePicture() { return !screen.barsDrawn; }

void hostShowPicture(const VgaFrame &frame, const unsigned char *text) {
  screenPaint(frame, text, vgaGlyphs);
}
