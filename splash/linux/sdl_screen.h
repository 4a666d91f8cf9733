// The window that shows the emulated VGA: SdlScreen holds the SDL window and what draws
// into it, the 720 x 400 dots of the last frame and their scaling to the window's 4:3
// area (black bars around it).
#ifndef SPLASH_SDL_SCREEN_H
#define SPLASH_SDL_SCREEN_H

#include <SDL.h>

#include <vector>

#include "picture_scale.h"
#include "vga.h"

struct SdlScreen {
  SDL_Window *window;
  SDL_Renderer *renderer;  // only where a GPU draws; otherwise the window surface is used
  SDL_Texture *picture;    // the renderer's copy of the scaled picture, the area's size
  SDL_Rect area;           // the picture's place in the window
  SDL_Surface *surface;    // the window surface last drawn into
  SDL_Rect changed;        // the part of the window surface the next present updates
  PictureScaler scaler;
  std::vector<uint32_t> converted;  // the scaled picture for a surface not in 32-bit XRGB
  uint32_t dots[vgaDotsWide * vgaLinesHigh];
};
extern SdlScreen screen;

// True when the machine has a GPU that can render (a DRM render node).
bool screenHasGpu();
// Opens the window; with `accelerated` through SDL's accelerated renderer, otherwise by
// drawing straight into the window surface (the cheap way without a GPU), each falling
// back to the other. False with SDL's error set when no window can be had.
bool screenOpen(bool fullscreen, int width, int height, bool accelerated);
void screenClose();
// Draws a frame, scaled to the window, into what the next present shows: after the
// first, only the part that changed.
void screenPaint(const VgaFrame &frame, const unsigned char *text, const unsigned char *font);
// Makes the next paint and present cover the whole window, as it must after the window
// was uncovered or changed.
void screenPaintWhole();
// The 4:3 area of a window of this size, centred, the rest left black.
SDL_Rect screenPictureArea(int windowWidth, int windowHeight);
// Shows what screenPaint drew.
void screenPresent();

#endif
