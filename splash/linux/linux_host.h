// What the Linux host's three parts share: the program's thread calls the BIOS face
// (platform_linux.cpp); the main thread runs the display loop (display_loop.cpp) after
// start-up (start.cpp). LinuxPlatform and the emulated PC (vga, keyboard) are all the two
// threads share: each reads or writes them only while it holds platform.lock, and
// neither sleeps nor draws while it holds it (waits on its condition variable release it;
// the one SDL call made under it is wakeDisplay's SDL_PushEvent).
#ifndef SPLASH_LINUX_HOST_H
#define SPLASH_LINUX_HOST_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "vga.h"

struct LinuxPlatform {
  std::mutex lock;
  std::condition_variable keyArrived;
  unsigned char font[256 * 16];
  volatile unsigned char *breakFlag;  // the program's flag while its handler is in
  bool breakPending;  // a break for the handler, which the program's thread raises itself
  bool endRequested;
  int exitStatus;
  bool displayIdle;  // the main thread sleeps until something is written
  bool wakeSent;
  uint64_t eventRounds;  // rounds of the display loop that took in the window's events
  std::condition_variable eventsTaken;
};
extern LinuxPlatform &platform;
// Set by the signal watcher; the display loop takes it as Ctrl-Break.
extern std::atomic<bool> signalCaught;

// The host's clock: CLOCK_MONOTONIC.
HostTime hostNow();
// Ends the main thread's wait for events; may be called from any thread.
void wakeDisplay();
// The main thread's loop: events in, frames out, until the program ends; its status.
int runDisplay();

#endif
