// Posts WM_QUIT to the thread of splash's window, as a program that ends another's message
// loop does: 0 once posted, 1 if no such window shows within five seconds.
#include <windows.h>

int main() {
  for (int tries = 0; tries < 100; tries++) {
    HWND window = FindWindowW(L"splash", nullptr);
    if (window) {
      DWORD thread = GetWindowThreadProcessId(window, nullptr);
      return PostThreadMessageW(thread, WM_QUIT, 0, 0) ? 0 : 2;
    }
    Sleep(50);
  }
  return 1;
}
