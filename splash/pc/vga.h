// The emulated VGA in colour text mode 3, as a host's platform sees it. VgaState is
// the hardware: the 32 KiB text buffer at B800:0000, the CRT controller registers and
// the display's own clock, from which the retrace status and the latched window of
// each frame follow. vga.cpp keeps it; vga_picture.cpp turns a frame of it into dots.
#ifndef SPLASH_VGA_H
#define SPLASH_VGA_H

#include <cstdint>

const unsigned vgaTextBytes = 32768;  // 16,384 cells of character and attribute
const int vgaDotsWide = 720;          // 80 cells of 9 dots
const int vgaLinesHigh = 400;         // 25 rows of 16 scan lines
const int vgaCellLines = 16;

// What one refresh shows: the window as latched for it, and the blink phases.
struct VgaFrame {
  uint64_t number;                  // frames begun since the display started
  unsigned startAddress;            // cell at the top-left, latched at the retrace before
  unsigned presetRowScan;           // first scan line of that cell, read at the frame start
  unsigned cursorAddress;           // cell that holds the cursor
  unsigned cursorStart, cursorEnd;  // cursor scan lines; bit 5 of start hides it
  bool blinkOn;                     // characters with attribute bit 7 show their foreground
  bool cursorOn;                    // the cursor's own, faster blink
};

struct VgaState {
  unsigned char text[vgaTextBytes];
  uint64_t textVersion;      // changes with every write to the text buffer
  unsigned char crtc[0x19];  // CRT controller registers 00h-18h as last written
  unsigned char videoMode;
  unsigned char cursorRow, cursorColumn;  // BIOS cursor of page 0
  // The display clock: frame n starts at clockStart + n * frame period (nanoseconds).
  int64_t clockStart;
  int64_t advancedTo;     // the emulated display has run up to this time
  unsigned latchedStart;  // start address latched at the last retrace
  VgaFrame frame;         // the frame being shown now
  int64_t lastStatusRead;
  int64_t reportedRetrace;  // the last retrace that a status read has reported
  // The program's place on the display's clock: every call it makes happens at
  // programTime, and the display runs no further than displayLimit (see vga.cpp).
  int64_t programTime;
  int64_t displayLimit;
};
extern VgaState vga;

// Display timing of mode 3: 28.322 MHz dot clock, 900 dots a line, 449 lines a frame
// (70.09 Hz); vertical retrace over lines 412 and 413.
const int64_t vgaLineNs = 31777;      // 900 dots
const int64_t vgaFrameNs = 14268060;  // 449 lines: 404,100 dots
const int64_t vgaRetraceStartNs = 412 * vgaLineNs;
const int64_t vgaRetraceNs = 2 * vgaLineNs;

void vgaPowerOn(int64_t now);
// How far the display may have run by host time `now`.
int64_t vgaDisplayTime(int64_t now);
// The program waits for something until display time `until` at the latest (INT64_MAX:
// no limit); the display may run on to there meanwhile.
void vgaProgramWaits(int64_t until);
// The program's thread runs again at host time `now`: its time is now, or the end of
// its wait if it wakes later than that, and the display stops there until it waits again.
void vgaProgramResumes(int64_t now);
// A poll of the retrace bit by a program whose thread runs at host time `now`.
bool vgaProgramPollsRetrace(int64_t now);
// The first start or end of a vertical retrace after `after`.
int64_t vgaNextRetraceEdge(int64_t after);
// How long a key check that finds no key may last, from the program's time.
int64_t vgaQuietUntil();
void vgaAdvance(int64_t now);
void vgaSetMode3(int64_t now);
// True when the frame shown already has the window that the registers hold.
bool vgaWindowSettled();
void vgaCrtcWrite(int64_t now, unsigned char index, unsigned char value);
bool vgaRetraceStatus(int64_t now);
int64_t vgaNextFrameStart(int64_t now);
void vgaSetCursorShape(unsigned short shape);
void vgaSetCursor(unsigned char row, unsigned char column);
void vgaWriteCharAttr(unsigned char character, unsigned char attribute);
void vgaTeletype(unsigned char character);
void vgaFill(unsigned offset, unsigned char value, unsigned count);
void vgaCopy(unsigned offset, const unsigned char *bytes, unsigned count);

// The picture: 720 x 400 dots, 0xRRGGBB each, from a frame and a text buffer.
extern const uint32_t vgaPalette[16];
void vgaRenderPicture(const VgaFrame &frame, const unsigned char *text, const unsigned char *font,
                      uint32_t *dots);
bool vgaPictureBlinks(const VgaFrame &frame, const unsigned char *text);

#endif
