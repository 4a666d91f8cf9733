// The host primitives of pc/host.h that concern threads and time on Windows: one
// critical section and one condition variable for the program's thread, a
// high-resolution waitable timer for its sleeps, the performance counter for the clock,
// and a message of our own to wake the main thread.
#include <windows.h>

#include <cstdint>

#include "host.h"
#include "windows_host.h"

// Windows 10 1803 and later; older systems refuse it and get a timer of the system's tick.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

static CRITICAL_SECTION lock;
static CONDITION_VARIABLE programWakes;
static HANDLE timer;  // the program thread's sleeps
static DWORD mainThread;
static int64_t counterFrequency;

bool threadsStart() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  counterFrequency = frequency.QuadPart;
  InitializeCriticalSection(&lock);
  InitializeConditionVariable(&programWakes);
  mainThread = GetCurrentThreadId();
  // The waits count in milliseconds; the system's tick is coarser unless asked.
  timeBeginPeriod(1);
  timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                 TIMER_ALL_ACCESS);
  if (!timer) timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  return timer != nullptr;
}

// Nanoseconds of the performance counter, without overflow for years of uptime.
HostTime hostNow() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  int64_t seconds = count.QuadPart / counterFrequency, rest = count.QuadPart % counterFrequency;
  return HostTime{seconds * 1000000000 + rest * 1000000000 / counterFrequency};
}

void hostLock() { EnterCriticalSection(&lock); }

void hostUnlock() { LeaveCriticalSection(&lock); }

// Whole milliseconds from now until `when`, rounded up, for the waits that take them.
static DWORD millisecondsUntil(HostTime when) {
  int64_t left = when.ns - hostNow().ns;
  if (left <= 0) return 0;
  int64_t ms = (left + 999999) / 1000000;
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)ms;
}

void hostProgramWaits(HostTime until) {
  DWORD ms = until.ns == hostForever.ns ? INFINITE : millisecondsUntil(until);
  SleepConditionVariableCS(&programWakes, &lock, ms);
}

void hostWakeProgram() { WakeAllConditionVariable(&programWakes); }

void hostSleepUntil(HostTime when) {
  for (HostTime now = hostNow(); now.ns < when.ns; now = hostNow()) {
    LARGE_INTEGER due;
    due.QuadPart = -((when.ns - now.ns + 99) / 100);  // relative, in 100 ns units
    if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) return;
    WaitForSingleObject(timer, INFINITE);
  }
}

void hostWakeDisplay() { PostThreadMessageW(mainThread, wakeMessage, 0, 0); }
