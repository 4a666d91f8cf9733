// The display: a check that it is a VGA, and the window. Only a VGA moves its window by
// single scan lines at 16 scan lines a row, with the colour CRT controller at 3D4h and
// its retrace bit at 3DAh; elsewhere that bit may never change and the bounce would never
// end, so such a screen is left alone. An offset in scan lines becomes the CRT
// controller's start address (whole rows of 80 cells) and preset row scan (the line
// inside a row). The start address is latched by the display at the start of vertical
// retrace and the preset row scan at the start of the next frame, so writing them in this
// order shows both together from the next refresh on.
#include "platform.h"
#include "splash.h"

// CRT controller register indexes.
const unsigned char crtcPresetRowScan = 0x08;
const unsigned char crtcStartAddressHigh = 0x0C;
const unsigned char crtcStartAddressLow = 0x0D;

// Display combination codes of a VGA, with a monochrome display (the BIOS's mode 3 then
// shows grey shades) or a colour one. The MCGA's controller follows the 6845, which has
// no preset row scan.
const unsigned char vgaMonochrome = 0x07;
const unsigned char vgaColour = 0x08;

// Before anything touches the screen: without a VGA, one line at the cursor and status 1.
void requireVga() {
  unsigned char code;
  if (biosActiveDisplay(&code) && (code == vgaMonochrome || code == vgaColour)) {
    return;
  }
  for (const char *c = "SPLASH needs a VGA.\r\n"; *c != 0; c++) {
    biosTeletype((unsigned char)*c);
  }
  programEnd(1);
}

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
