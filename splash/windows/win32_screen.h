// The window that shows the emulated VGA on Windows: a borderless window over the whole
// monitor it opens on, the 720 x 400 dots of each frame scaled by area sampling to the
// window's 4:3 area and handed to GDI as a device-independent bitmap of that size, so
// that GDI copies them unscaled; the bars around the area are black.
#ifndef SPLASH_WIN32_SCREEN_H
#define SPLASH_WIN32_SCREEN_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "picture_scale.h"
#include "vga.h"

struct Win32Screen {
  HWND window;
  RECT area;  // the picture's place in the client area
  int clientWidth, clientHeight;
  bool barsDrawn;  // false after a size change or a paint request from the system
  PictureScaler scaler;
  std::vector<uint32_t> scaled;  // the area's pixels, top row first
  uint32_t dots[vgaDotsWide * vgaLinesHigh];
};
extern Win32Screen screen;

// Opens the window over the monitor splash starts on, with `handler` as its window
// procedure; false when no window can be had (no desktop to draw on).
bool screenOpen(WNDPROC handler);
// The window changed size or the system asked for it to be drawn again.
void screenInvalidate();
// The monitor's size changed: the window covers it again.
void screenFollowMonitor();
// Draws a frame, scaled to the window.
void screenPaint(const VgaFrame &frame, const unsigned char *text, const unsigned char *font);
// The 4:3 area of a client area of this size, centred, the rest left black.
RECT screenPictureArea(int width, int height);

#endif
