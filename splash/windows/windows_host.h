// What the parts of the Windows host share: start-up (start.cpp) readies the threads'
// primitives (threads.cpp) and opens the window whose messages events.cpp takes.
#ifndef SPLASH_WINDOWS_HOST_H
#define SPLASH_WINDOWS_HOST_H

#include <windows.h>

// The main thread's own message that ends its wait.
const UINT wakeMessage = WM_APP;

// The clock, the lock and the timer; false when the timer cannot be had.
bool threadsStart();
// The window procedure of splash's window.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
// Set by the console's handler thread; the display loop takes it as Ctrl-Break.
extern volatile LONG consoleBreak;

#endif
