// Posts messages to splash's window, as another program can: each argument names one, in
// order. "quit" is WM_QUIT to the window's thread, as a program that ends another's message
// loop posts it; the others are Space's key messages to the window: "press" (the key goes
// down), "repeat" and "sysrepeat" (WM_KEYDOWN and WM_SYSKEYDOWN of a key that was down
// already), "release" (WM_KEYUP) and "char" (WM_CHAR alone). 0 once all are posted, 1 if
// no such window shows within five seconds, 2 if a post fails or a name is unknown.
#include <windows.h>

#include <cstring>

static bool post(HWND window, const char *name) {
  const LPARAM once = 1 | 0x39 << 16, wasDown = (LPARAM)1 << 30, goesUp = (LPARAM)1 << 31;
  if (!std::strcmp(name, "quit"))
    return PostThreadMessageW(GetWindowThreadProcessId(window, nullptr), WM_QUIT, 0, 0);
  if (!std::strcmp(name, "press")) return PostMessageW(window, WM_KEYDOWN, VK_SPACE, once);
  if (!std::strcmp(name, "repeat"))
    return PostMessageW(window, WM_KEYDOWN, VK_SPACE, once | wasDown);
  if (!std::strcmp(name, "sysrepeat"))
    return PostMessageW(window, WM_SYSKEYDOWN, VK_SPACE, once | wasDown);
  if (!std::strcmp(name, "release"))
    return PostMessageW(window, WM_KEYUP, VK_SPACE, once | wasDown | goesUp);
  if (!std::strcmp(name, "char")) return PostMessageW(window, WM_CHAR, ' ', once);
  return false;
}

int main(int argc, char **argv) {
  for (int tries = 0; tries < 100; tries++) {
    HWND window = FindWindowW(L"splash", nullptr);
    if (window) {
      for (int i = 1; i < argc; i++)
        if (!post(window, argv[i])) return 2;
      return 0;
    }
    Sleep(50);
  }
  return 1;
}
