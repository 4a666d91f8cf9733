// The host primitives of pc/host.h that concern the window on Linux: SDL's events go
// to the emulated PC's keyboard or break path, and a frame is drawn into the SDL window
// (sdl_screen.cpp) with the font that start-up read.
#include <SDL.h>

#include "host.h"
#include "linux_host.h"
#include "sdl_keys.h"
#include "sdl_screen.h"
#include "vga.h"
#include "x11_window.h"

unsigned char vgaFont[256 * 16];
std::atomic<bool> signalCaught;

bool reshowAtRest;

// The window was uncovered or changed: the next picture covers it whole.
static bool wholePicture = true;
static HostTime lastShown;

// Closing the window is a break, as SIGINT, SIGTERM, SIGHUP (the terminal or session
// that started splash is gone) and SIGQUIT are.
static void handleEvent(const SDL_Event &event) {
  x11NoteEvent(event);
  if (event.type == SDL_QUIT) {
    pcBreak();
  } else if (event.type == SDL_KEYDOWN) {
    pcKeyPressed(pcKeyForSdl(event.key.keysym.scancode), shiftFlagsForSdl(event.key.keysym.mod),
                 event.key.repeat != 0);
  } else if (event.type == SDL_KEYUP) {
    pcKeyReleased(pcKeyForSdl(event.key.keysym.scancode));
  } else if (event.type == SDL_WINDOWEVENT) {
    wholePicture = true;
  }
}

void hostTakeEvents(int timeoutMs) {
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeoutMs)) {
    handleEvent(event);
    while (SDL_PollEvent(&event)) handleEvent(event);
  }
  // The wait may have begun before the host stopped the process and ended after it
  // without looking at the window again: a pump of its own after it takes in what
  // reached the window meanwhile, before the round counts as taken in.
  SDL_PumpEvents();
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    handleEvent(event);
}

bool hostBreakRequested() { return signalCaught.exchange(false) || x11WindowLost(); }

bool hostNeedsWholePicture() {
  return wholePicture || (reshowAtRest && hostNow().ns - lastShown.ns >= 1000000000);
}

void hostShowPicture(const VgaFrame &frame, const unsigned char *text) {
  if (wholePicture) screenPaintWhole();
  screenPaint(frame, text, vgaFont);
  screenPresent();
  wholePicture = false;
  lastShown = hostNow();
}
