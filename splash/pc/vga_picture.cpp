// Turns one emulated frame into the VGA's 720 x 400 dots: 25 rows of 80 cells seen
// through the window (start address, preset row scan), each cell 9 x 16 dots from the
// 8 x 16 font, coloured by the standard text palette.
#include "vga.h"

// Attribute colour numbers to dots as the VGA's default DAC shows them; 6 is brown
// (the DAC halves its green), not dark yellow.
const uint32_t vgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The ninth dot of a cell repeats the eighth only for the line-drawing characters
// C0h-DFh, so that their lines join; other characters get background there.
static bool repeatsEighthDot(unsigned char character) {
  return character >= 0xC0 && character <= 0xDF;
}

// Cells are addressed in the 16,384-cell window of the text buffer and wrap round it.
static unsigned cellByte(unsigned cell) { return cell % (vgaTextBytes / 2) * 2; }

void vgaRenderPicture(const VgaFrame &frame, const unsigned char *text, const unsigned char *font,
                      uint32_t *dots) {
  // Cursor Start bit 5 switches the cursor off; otherwise it covers the scan lines from
  // Cursor Start to Cursor End (bits 0-4) of its cell, in that cell's foreground.
  bool cursorShown = (frame.cursorStart & 0x20) == 0 && frame.cursorOn;
  unsigned cursorFrom = frame.cursorStart & 0x1F, cursorTo = frame.cursorEnd & 0x1F;
  for (int y = 0; y < vgaLinesHigh; y++) {
    unsigned line = frame.presetRowScan + (unsigned)y;
    unsigned row = line / vgaCellLines, glyphLine = line % vgaCellLines;
    uint32_t *out = dots + y * vgaDotsWide;
    for (unsigned column = 0; column < 80; column++) {
      unsigned cell = frame.startAddress + row * 80 + column;
      unsigned at = cellByte(cell);
      unsigned char character = text[at], attribute = text[at + 1];
      // Attribute: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
      uint32_t foreground = vgaPalette[attribute & 0x0F];
      uint32_t background = vgaPalette[(attribute >> 4) & 0x07];
      unsigned bits = font[character * 16 + glyphLine];
      if ((attribute & 0x80) && !frame.blinkOn) bits = 0;
      if (cursorShown && cellByte(cell) == cellByte(frame.cursorAddress) &&
          glyphLine >= cursorFrom && glyphLine <= cursorTo) {
        bits = 0xFF;
      }
      unsigned ninth = repeatsEighthDot(character) ? bits & 1 : 0;
      for (int dot = 7; dot >= 0; dot--) *out++ = (bits >> dot) & 1 ? foreground : background;
      *out++ = ninth ? foreground : background;
    }
  }
}

// True when the frame shows a blinking character or the cursor, so that the picture
// changes with the blink phases even while nothing is written.
bool vgaPictureBlinks(const VgaFrame &frame, const unsigned char *text) {
  if ((frame.cursorStart & 0x20) == 0) return true;
  unsigned firstLine = frame.presetRowScan;
  unsigned rows = (firstLine + vgaLinesHigh + vgaCellLines - 1) / vgaCellLines;
  for (unsigned cell = 0; cell < rows * 80; cell++) {
    if (text[cellByte(frame.startAddress + cell) + 1] & 0x80) return true;
  }
  return false;
}
