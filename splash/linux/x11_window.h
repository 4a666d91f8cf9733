// splash's window when SDL shows it through X11: another program may destroy it.
#ifndef SPLASH_X11_WINDOW_H
#define SPLASH_X11_WINDOW_H

#include <SDL.h>

// From now on X errors are held back until the display loop judges them, and the
// window's X events reach it as SDL_SYSWMEVENT; nothing happens for another driver.
void watchX11Window(SDL_Window *window);
// The display loop shows it each of its events.
void x11NoteEvent(const SDL_Event &event);
// Once the loop has taken in the events that came with any error: true, once, when the
// window has been destroyed; an X error with the window still there is reported as Xlib
// reports it, which ends the program with status 1.
bool x11WindowLost();
// True when the window is gone: there is nothing left to close, and SDL's closing would
// put Xlib's own handler back before the errors of its last requests have come in.
bool x11WindowGone();

#endif
