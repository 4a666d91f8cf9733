// The window that shows the emulated VGA: SdlScreen holds the SDL window, renderer and
// the 720 x 400 texture the picture is drawn into, letterboxed at 4:3.
#ifndef SPLASH_SDL_SCREEN_H
#define SPLASH_SDL_SCREEN_H

#include <SDL.h>

#include "vga.h"

struct SdlScreen {
  SDL_Window *window;
  SDL_Renderer *renderer;
  SDL_Texture *picture;
  uint32_t dots[vgaDotsWide * vgaLinesHigh];
};
extern SdlScreen screen;

// False with SDL's error set when no window can be had.
bool screenOpen(bool fullscreen, int width, int height);
void screenClose();
// Draws a frame into the picture texture.
void screenPaint(const VgaFrame &frame, const unsigned char *text, const unsigned char *font);
// The 4:3 area of a window of this size, centred, the rest left black.
SDL_Rect screenPictureArea(int windowWidth, int windowHeight);
// Copies the picture onto the renderer's target in that area and presents it.
void screenPresent();

#endif
