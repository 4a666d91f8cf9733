// What start-up (start.cpp) hands the window's side of the Linux host (events.cpp).
#ifndef SPLASH_LINUX_HOST_H
#define SPLASH_LINUX_HOST_H

#include <atomic>

// The VGA's glyphs, read from the system's font files at start.
extern unsigned char vgaFont[256 * 16];
// Set by the signal watcher; the display loop takes it as Ctrl-Break.
extern std::atomic<bool> signalCaught;
// Set when splash shows through KMS, where a page flip may be refused (too little video
// memory for two pictures) and nothing says so: the picture at rest is shown again
// about once a second.
extern bool reshowAtRest;

#endif
