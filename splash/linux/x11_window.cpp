// When another program destroys splash's X window (`xdotool windowclose`), SDL's next
// requests on it fail, and Xlib's default handler prints the error and ends the program
// with status 1. splash takes a destroyed window as a closed one instead: the break path.
// An error that names the window as missing says it is gone. Any other error may be a
// consequence too, yet Xlib reports it as it reads it, before SDL has seen the
// DestroyNotify event that came ahead of it: such an error is held back and judged by
// the display loop after its next round of events, dropped if the window is gone by then
// (as every error is from then on: the requests still on their way to it fail too),
// otherwise handed to Xlib's own handler. The handler is in place before SDL starts, so
// that a window destroyed while SDL still sets it up is caught too; SDL's own handler
// then stands before it and hands every error on to it.
#include "x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

static Display *display;
static Window watched;
static XErrorHandler previous;
static std::atomic<bool> gone;
static bool reported;
// Xlib calls the handler on whichever thread read the error: SDL sends the display
// loop's wake-up events to the window from the thread that wakes it.
static std::mutex heldLock;
static bool held;
static XErrorEvent heldError;
static XID lastMissing;  // the last window or drawable an error found missing

static int holdError(Display *, XErrorEvent *error) {
  std::lock_guard<std::mutex> hold(heldLock);
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    lastMissing = error->resourceid;
    if (watched && lastMissing == watched) gone = true;
  }
  if (!held) heldError = *error;
  held = true;
  return 0;
}

void x11HoldErrors() { previous = XSetErrorHandler(holdError); }

void watchX11Window(SDL_Window *window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  std::lock_guard<std::mutex> hold(heldLock);
  display = info.info.x11.display;
  watched = info.info.x11.window;
  if (lastMissing == watched) gone = true;
}

void x11NoteEvent(const SDL_Event &event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent &x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == watched) gone = true;
}

bool x11WindowLost() {
  if (gone) {
    if (reported) return false;
    reported = true;
    return true;
  }
  XErrorEvent error;
  {
    std::lock_guard<std::mutex> hold(heldLock);
    if (!held) return false;
    error = heldError;
    held = false;
  }
  if (previous && display) previous(display, &error);
  return false;
}

bool x11WindowGone() { return gone; }

void x11Settle() {
  if (!display) return;
  XSync(display, False);
  x11WindowLost();
}
