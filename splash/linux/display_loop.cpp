// The main thread's display loop: SDL's events go into the emulated keyboard buffer or
// take the break path, and the newest emulated frame is drawn at each host refresh
// (sdl_screen.cpp), or not at all while the picture cannot change.
#include <SDL.h>

#include <cstring>
#include <mutex>

#include "bios_keyboard.h"
#include "linux_host.h"
#include "run_figures.h"
#include "sdl_keys.h"
#include "sdl_screen.h"
#include "vga.h"
#include "x11_window.h"

// An event of our own, since SDL_PushEvent may be called from any thread.
void wakeDisplay() {
  SDL_Event wake;
  std::memset(&wake, 0, sizeof wake);
  wake.type = SDL_USEREVENT;
  SDL_PushEvent(&wake);
}

// Ctrl-Break as the PC BIOS handles it: the buffer is emptied, a 0000h keystroke put
// in so that a waiting program wakes, and the break handler run (by the program's own
// thread, in the key call that finds that keystroke). Closing the window, SIGINT,
// SIGTERM and SIGHUP (the terminal or session that started splash is gone) do the same.
// Without the program's handler, the program ends.
static void pressBreak() {
  std::lock_guard<std::mutex> hold(platform.lock);
  keyboardClear();
  keyboardStore(0x0000);
  if (platform.breakFlag) {
    platform.breakPending = true;
  } else if (!platform.endRequested) {
    platform.endRequested = true;
    platform.exitStatus = 255;
  }
  platform.keyArrived.notify_all();
}

static void handleEvent(const SDL_Event &event, bool *redraw) {
  x11NoteEvent(event);
  if (event.type == SDL_QUIT) {
    pressBreak();
  } else if (event.type == SDL_KEYDOWN) {
    PcKey key = pcKeyForSdl(event.key.keysym.scancode);
    unsigned char shiftFlags = shiftFlagsForSdl(event.key.keysym.mod);
    unsigned short keystroke;
    if (isBreakKey(key, shiftFlags)) {
      pressBreak();
    } else {
      std::lock_guard<std::mutex> hold(platform.lock);
      if (!keyboardAltTyping(key, shiftFlags) && keystrokeForKey(key, shiftFlags, &keystroke)) {
        keyboardStore(keystroke);
        platform.keyArrived.notify_all();
      }
    }
  } else if (event.type == SDL_KEYUP) {
    unsigned short keystroke;
    std::lock_guard<std::mutex> hold(platform.lock);
    if (keyboardKeyReleased(pcKeyForSdl(event.key.keysym.scancode), &keystroke)) {
      keyboardStore(keystroke);
      platform.keyArrived.notify_all();
    }
  } else if (event.type == SDL_WINDOWEVENT) {
    *redraw = true;
  }
}

// The main thread: events in, frames out, until the program ends. While the picture
// cannot change by itself (no blinking, the window registers already shown) it sleeps
// until an event or a write of the program wakes it.
int runDisplay() {
  static unsigned char text[vgaTextBytes];
  VgaPictureKey shown = {};  // never compared before the first picture: redraw paints it
  bool redraw = true;
  for (;;) {
    if (signalCaught.exchange(false) || x11WindowLost()) pressBreak();
    VgaFrame frame;
    VgaPictureKey key;
    bool settled;
    bool held;
    bool paint;
    {
      std::lock_guard<std::mutex> hold(platform.lock);
      if (platform.endRequested) return platform.exitStatus;
      HostTime real = hostNow();
      DisplayTime runsTo = vgaDisplayRunsTo(real);
      // The program is late: the display waits for it, and looks again shortly.
      held = runsTo.ns < vgaDisplayClock(real).ns;
      vgaAdvance(runsTo);
      frame = vga.frame;
      bool blinks = vgaPictureBlinks(frame, vga.text);
      key = vgaPictureKey(frame, blinks);
      paint = redraw || !vgaSamePicture(key, shown);
      if (paint) std::memcpy(text, vga.text, sizeof text);
      settled = !blinks && vgaWindowSettled();
      platform.displayIdle = settled;
      platform.wakeSent = false;
    }
    if (paint) {
      if (redraw) screenPaintWhole();
      screenPaint(frame, text, platform.font);
      screenPresent();
      shown = key;
      redraw = false;
      std::lock_guard<std::mutex> hold(platform.lock);
      figuresFramePresented(hostNow());
    }
    HostTime now = hostNow();
    HostTime nextFrame;
    {
      std::lock_guard<std::mutex> hold(platform.lock);
      nextFrame = vgaHostTime(vgaNextFrameStart(vgaDisplayClock(now)));
    }
    int timeout = settled ? 1000 : held ? 1 : (int)((nextFrame.ns - now.ns) / 1000000) + 1;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout)) {
      handleEvent(event, &redraw);
      while (SDL_PollEvent(&event)) handleEvent(event, &redraw);
    }
    // The wait may have begun before the host stopped the process and ended after it
    // without looking at the window again: a pump of its own after it takes in what
    // reached the window meanwhile, before the round counts as taken in.
    SDL_PumpEvents();
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
      handleEvent(event, &redraw);
    std::lock_guard<std::mutex> hold(platform.lock);
    platform.eventRounds++;
    platform.eventsTaken.notify_all();
  }
}
