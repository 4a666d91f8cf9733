// splash's window when SDL shows it through X11: another program may destroy it.
#ifndef SPLASH_X11_WINDOW_H
#define SPLASH_X11_WINDOW_H

#include <SDL.h>

// From now on X errors are held back until the display loop judges them, also those of
// SDL's start, which may already be about the window.
void x11HoldErrors();
// The window to watch; its X events reach the display loop as SDL_SYSWMEVENT from now
// on. Nothing happens for a window of another video driver.
void watchX11Window(SDL_Window *window);
// The display loop shows it each of its events.
void x11NoteEvent(const SDL_Event &event);
// Once the loop has taken in the events that came with any error: true, once, when the
// window has been destroyed; an X error with the window still there is reported as Xlib
// reports it, which ends the program with status 1.
bool x11WindowLost();
// True when the window is gone, and with it what SDL would close.
bool x11WindowGone();
// After the window is closed, before SDL closes the display: an error of the last
// requests is reported as Xlib reports it.
void x11Settle();

#endif
