// The seam between the emulated PC and the system that shows it. Two threads: the
// program runs on a thread of its own and calls the BIOS face (bios_face.cpp, the
// routines of platform.h); the host's main thread runs the display round
// (display_round.cpp), which takes the host's events in and shows the newest frame.
// The host supplies the few primitives below (linux/, windows/); the PC gives the host
// the routines after them. PcState and the emulated PC (vga, keyboard) are all the two
// threads share: each reads or writes them only under the host's lock, and neither
// sleeps nor draws while it holds it (hostProgramWaits releases it while it waits).
#ifndef SPLASH_PC_HOST_H
#define SPLASH_PC_HOST_H

#include <cstdint>

#include "bios_keyboard.h"
#include "vga.h"

// What the host supplies.

// The host's steady clock.
HostTime hostNow();
// The one lock over everything the two threads share.
void hostLock();
void hostUnlock();
// Called by the program's thread with the lock held: releases it until hostWakeProgram,
// `until` (hostForever: no limit) or a spurious wake-up, and takes it again.
void hostProgramWaits(HostTime until);
// Ends the program thread's hostProgramWaits; called with the lock held.
void hostWakeProgram();
// Sleeps until `when` without the lock; returns early only if the host refuses the
// sleep, so the caller reads the clock again.
void hostSleepUntil(HostTime when);
// Ends the main thread's hostTakeEvents; may be called from any thread.
void hostWakeDisplay();
// On the main thread: waits up to `timeoutMs` for an event, then takes in every event
// that reached the window, each through the PC routines below.
void hostTakeEvents(int timeoutMs);
// On the main thread: a break that came from outside the window (a signal, the
// console's Ctrl-C), taken once.
bool hostBreakRequested();
// On the main thread: the window was uncovered or changed since the last picture.
bool hostNeedsWholePicture();
// On the main thread, without the lock: shows a frame of this text buffer, whole when
// hostNeedsWholePicture said so.
void hostShowPicture(const VgaFrame &frame, const unsigned char *text);

const HostTime hostForever = {INT64_MAX};

// What the PC gives the host.

// Powers the emulated PC on; the program's thread may start after it.
void pcPowerOn();
// What the program's thread runs: the program, from the moment the display has shown
// its first picture, when the display's clock starts.
void pcRunProgram();
// The main thread's loop: events in, frames out, until the program ends; its status.
int pcRunDisplay();
// A key of the PC keyboard went down or up, with the shift state of that moment;
// `repeat` when the window system says the key was down already (its typematic repeat).
void pcKeyPressed(PcKey key, unsigned char shiftFlags, bool repeat);
void pcKeyReleased(PcKey key);
// Ctrl-Break, or a way out that stands for it (closing the window, a signal).
void pcBreak();

// Held over a block: the host's lock.
struct PcHold {
  PcHold() { hostLock(); }
  ~PcHold() { hostUnlock(); }
  PcHold(const PcHold &) = delete;
  PcHold &operator=(const PcHold &) = delete;
};

// What the program's thread and the display round share, beside the emulated PC.
struct PcState {
  volatile unsigned char *breakFlag;  // the program's flag while its handler is in
  bool breakPending;  // a break for the handler, which the program's thread raises itself
  bool endRequested;
  int exitStatus;
  bool displayIdle;      // the main thread sleeps until something is written
  bool wakeSent;         // and has been woken since it last looked
  uint64_t eventRounds;  // rounds of the display loop that took in the window's events
  bool clockStarted;     // the display has shown its first picture
};
extern PcState pc;

#endif
