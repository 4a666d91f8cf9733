// What start-up (start.cpp) hands the window's side of the Linux host (events.cpp).
#ifndef SPLASH_LINUX_HOST_H
#define SPLASH_LINUX_HOST_H

#include <atomic>

// The VGA's glyphs, read from the system's font files at start.
extern unsigned char vgaFont[256 * 16];
// Set by the signal watcher; the display loop takes it as Ctrl-Break.
extern std::atomic<bool> signalCaught;

#endif
