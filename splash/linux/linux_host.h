// What the Linux host's three parts share: the program's thread calls the BIOS face
// (platform_linux.cpp); the main thread runs the display loop (display_loop.cpp) after
// start-up (start.cpp). LinuxPlatform and the emulated PC, guarded by its one mutex, are
// all the two threads share.
#ifndef SPLASH_LINUX_HOST_H
#define SPLASH_LINUX_HOST_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct LinuxPlatform {
  std::mutex lock;
  std::condition_variable keyArrived;
  unsigned char font[256 * 16];
  volatile unsigned char *breakFlag;  // the program's flag while its handler is in
  bool endRequested;
  int exitStatus;
  bool displayIdle;  // the main thread sleeps until something is written
  bool wakeSent;
};
extern LinuxPlatform platform;
// Set by the signal watcher; the display loop takes it as Ctrl-Break.
extern std::atomic<bool> signalCaught;

// CLOCK_MONOTONIC in nanoseconds: the host's clock, on which the display's runs.
int64_t hostNow();
// Ends the main thread's wait for events; may be called from any thread.
void wakeDisplay();
// The main thread's loop: events in, frames out, until the program ends; its status.
int runDisplay();

#endif
