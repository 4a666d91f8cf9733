// Moves the display window: an offset in scan lines becomes the CRT controller's start
// address (whole rows of 80 cells) and preset row scan (the line inside a row). The
// start address is latched by the display at the start of vertical retrace and the
// preset row scan at the start of the next frame, so writing them in this order shows
// both together from the next refresh on.
#include "platform.h"
#include "splash.h"

// CRT controller register indexes.
const unsigned char crtcPresetRowScan = 0x08;
const unsigned char crtcStartAddressHigh = 0x0C;
const unsigned char crtcStartAddressLow = 0x0D;

// Returns only once the new window is on the screen: this is the animation's pacing.
void setDisplayOffset(unsigned short offset) {
  unsigned short row = (unsigned short)(offset / 16);
  unsigned char line = (unsigned char)(offset % 16);
  unsigned short startCell = (unsigned short)(row * 80);
  crtcWrite(crtcStartAddressHigh, (unsigned char)(startCell >> 8));
  crtcWrite(crtcStartAddressLow, (unsigned char)(startCell & 0xFF));
  while (!inVerticalRetrace()) {
  }
  crtcWrite(crtcPresetRowScan, line);
  while (inVerticalRetrace()) {
  }
}
