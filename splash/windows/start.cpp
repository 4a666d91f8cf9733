// Start-up of splash on Windows: the threads' primitives, the window over the monitor,
// the console's break, then the program's thread and the display loop on the main
// thread, whose status ends the process.
#include <windows.h>

#include "host.h"
#include "platform.h"
#include "win32_screen.h"
#include "windows_host.h"

// Ctrl-C, Ctrl-Break or closing the console the program was started from.
static BOOL WINAPI consoleEvent(DWORD) {
  InterlockedExchange(&consoleBreak, 1);
  hostWakeDisplay();
  Sleep(INFINITE);  // the main thread ends the process
  return TRUE;
}

static DWORD WINAPI programThread(void *) {
  pcRunProgram();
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
  if (!threadsStart() || !screenOpen(windowProcedure)) {
    writeError("splash: no window could be opened\r\n");
    ExitProcess(1);
  }
  SetConsoleCtrlHandler(consoleEvent, TRUE);
  pcPowerOn();
  HANDLE program = CreateThread(nullptr, 0, programThread, nullptr, 0, nullptr);
  if (!program) {
    writeError("splash: the program's thread could not be started\r\n");
    ExitProcess(1);
  }
  int status = pcRunDisplay();
  ExitProcess((UINT)status);
}
