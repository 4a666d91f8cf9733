// The host primitives of pc/host.h that concern threads and time on Linux: one mutex
// and one condition variable for the program's thread, CLOCK_MONOTONIC for the clock,
// and an SDL event of our own to wake the main thread.
#include <SDL.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "host.h"

namespace {
struct Threads {
  std::mutex lock;
  std::condition_variable programWakes;
};
}  // namespace

// Never destroyed: a library that ends the program with exit() (Xlib on an X error)
// would otherwise wait for ever in the destructor of a condition variable that the
// program's thread still waits on.
static Threads &threads = *new Threads();

HostTime hostNow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return HostTime{(int64_t)t.tv_sec * 1000000000 + t.tv_nsec};
}

void hostLock() { threads.lock.lock(); }

void hostUnlock() { threads.lock.unlock(); }

// The steady clock and CLOCK_MONOTONIC are one clock.
void hostProgramWaits(HostTime until) {
  std::unique_lock<std::mutex> hold(threads.lock, std::adopt_lock);
  if (until.ns == hostForever.ns) {
    threads.programWakes.wait(hold);
  } else {
    threads.programWakes.wait_until(
        hold, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until.ns)));
  }
  hold.release();
}

void hostWakeProgram() { threads.programWakes.notify_all(); }

void hostSleepUntil(HostTime when) {
  if (when.ns < 0) return;
  timespec t;
  t.tv_sec = (time_t)(when.ns / 1000000000);
  t.tv_nsec = (long)(when.ns % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// An event of our own, since SDL_PushEvent may be called from any thread.
void hostWakeDisplay() {
  SDL_Event wake;
  std::memset(&wake, 0, sizeof wake);
  wake.type = SDL_USEREVENT;
  SDL_PushEvent(&wake);
}
