// The emulated VGA in colour text mode 3, as a host's platform sees it. VgaState is
// the hardware: the 32 KiB text buffer at B800:0000, the CRT controller registers and
// the display's own clock, from which the retrace status and the latched window of
// each frame follow. vga.cpp keeps it; vga_picture.cpp turns a frame of it into dots.
//
// Locking: nothing here locks. A host whose threads share the VGA holds one lock of its
// own over every call of these routines and every read or write of `vga`, and copies
// what it draws (frame, text) out under that lock: vgaRenderPicture and vgaPictureBlinks
// read only what they are given, so they may work on such copies without it, and the
// conversions between the host's and the display's clocks read nothing at all.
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
  uint64_t textVersion;             // the text buffer's version when the frame began
  bool blinkOn;                     // characters with attribute bit 7 show their foreground
  bool cursorOn;                    // the cursor's own, faster blink
};

// The CRT controller registers the emulation reads, by index.
const unsigned char crtcPresetRowScan = 0x08;  // bits 0-4: first scan line of the window
const unsigned char crtcMaximumScanLine = 0x09;
const unsigned char crtcCursorStart = 0x0A;  // bit 5: no cursor
const unsigned char crtcCursorEnd = 0x0B;
const unsigned char crtcStartAddressHigh = 0x0C;
const unsigned char crtcStartAddressLow = 0x0D;
const unsigned char crtcCursorLocationHigh = 0x0E;
const unsigned char crtcCursorLocationLow = 0x0F;
const unsigned crtcRegisters = 0x19;

// The three clocks, in nanoseconds. The host's clock (HostTime) is the machine's steady
// clock. The display's clock (DisplayTime) runs with it from the same origin, but the
// emulated display runs no further than the program lets it (vga.displayLimit). The
// program's clock, vga.programTime, is the moment on the display's clock at which the
// program's calls happen; only its waits move it on.
struct HostTime {
  int64_t ns;
};
struct DisplayTime {
  int64_t ns;
};
const DisplayTime vgaForever = {INT64_MAX};

struct VgaState {
  unsigned char text[vgaTextBytes];
  uint64_t textVersion;               // changes with every write to the text buffer
  unsigned char crtc[crtcRegisters];  // CRT controller registers as last written
  unsigned char videoMode;
  unsigned char cursorRow, cursorColumn;  // BIOS cursor of page 0
  DisplayTime clockStart;                 // frame n starts at clockStart + n * vgaFrameNs
  DisplayTime advancedTo;                 // the emulated display has run up to this time
  unsigned latchedStart;                  // start address latched at the last retrace
  VgaFrame frame;                         // the frame being shown now
  DisplayTime lastStatusRead;
  int64_t reportedRetrace;  // index of the last retrace that a status read has reported
  DisplayTime programTime;
  DisplayTime displayLimit;
};
extern VgaState vga;

// Display timing of mode 3: 28.322 MHz dot clock, 900 dots a line, 449 lines a frame
// (70.09 Hz); vertical retrace over lines 412 and 413.
const int64_t vgaLineNs = 31777;      // 900 dots
const int64_t vgaFrameNs = 14268060;  // 449 lines: 404,100 dots
const int64_t vgaRetraceStartNs = 412 * vgaLineNs;
const int64_t vgaRetraceNs = 2 * vgaLineNs;
static_assert(vgaFrameNs / vgaLineNs == 449 && vgaRetraceStartNs + vgaRetraceNs < vgaFrameNs,
              "the retrace lies inside the frame");

void vgaPowerOn(HostTime now);
// What the display's clock reads at host time `now`, and the other way round.
DisplayTime vgaDisplayClock(HostTime now);
HostTime vgaHostTime(DisplayTime at);
// How far the display may have run by host time `now`.
DisplayTime vgaDisplayRunsTo(HostTime now);
// The program waits for something until `until` at the latest (vgaForever: no limit);
// the display may run on to there meanwhile.
void vgaProgramWaits(DisplayTime until);
// The program's thread runs again at host time `now`: its time is now, or the end of
// its wait if it wakes later than that, and the display stops there until it waits again.
void vgaProgramResumes(HostTime now);
// A poll of the retrace bit by a program whose thread runs at host time `now`.
bool vgaProgramPollsRetrace(HostTime now);
// The first start or end of a vertical retrace after `after`.
DisplayTime vgaNextRetraceEdge(DisplayTime after);
// How long a key check that finds no key may last, from the program's time.
DisplayTime vgaQuietUntil();
void vgaAdvance(DisplayTime to);
void vgaSetMode3(DisplayTime at);
// True when the frame shown already has the window that the registers hold.
bool vgaWindowSettled();
void vgaCrtcWrite(DisplayTime at, unsigned char index, unsigned char value);
bool vgaRetraceStatus(DisplayTime at);
DisplayTime vgaNextFrameStart(DisplayTime after);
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

// What a picture depends on: a frame with an equal key needs no new present. A frame
// shows the text buffer as it was when the frame began (its textVersion): what the
// program writes while a frame is shown, in the real display's blanking after its last
// line or not, shows from the next frame on.
struct VgaPictureKey {
  unsigned startAddress, presetRowScan, cursorAddress, cursorStart, cursorEnd;
  uint64_t textVersion;
  bool blinkOn, cursorOn;
};
VgaPictureKey vgaPictureKey(const VgaFrame &frame, bool blinks);
bool vgaSamePicture(const VgaPictureKey &a, const VgaPictureKey &b);

#endif
