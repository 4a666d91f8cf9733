// The emulated VGA: text buffer, CRT controller and display clock (VgaState), and the
// BIOS video services that work on them. Every write first runs the display up to its
// own time (vgaAdvance), so the start address latched at a retrace and the preset row
// scan read at a frame start are the values the registers held at that moment, as on
// the real controller. Times are nanoseconds of the host's steady clock.
#include "vga.h"

#include <cstring>

VgaState vga;

static int64_t framesBegunBy(int64_t now) { return (now - vga.clockStart) / vgaFrameNs; }

// Index of the last retrace that began by `now`, -1 before the first.
static int64_t retracesBegunBy(int64_t now) {
  int64_t sinceFirst = now - vga.clockStart - vgaRetraceStartNs;
  return sinceFirst < 0 ? -1 : sinceFirst / vgaFrameNs;
}

static int64_t retraceStart(int64_t index) {
  return vga.clockStart + index * vgaFrameNs + vgaRetraceStartNs;
}

// The start address lives in 0Ch (high byte) and 0Dh (low byte), in cells.
static unsigned startAddressRegister() { return (unsigned)vga.crtc[0x0C] << 8 | vga.crtc[0x0D]; }

// The cursor location lives in 0Eh (high) and 0Fh (low), in cells.
static unsigned cursorLocationRegister() { return (unsigned)vga.crtc[0x0E] << 8 | vga.crtc[0x0F]; }

void vgaPowerOn(int64_t now) {
  std::memset(&vga, 0, sizeof vga);
  vga.clockStart = now;
  vga.advancedTo = now;
  vga.reportedRetrace = -1;
  vga.lastStatusRead = now;
  vga.programTime = now;
  vga.displayLimit = now;
  vgaSetMode3(now);
}

int64_t vgaDisplayTime(int64_t now) { return now < vga.displayLimit ? now : vga.displayLimit; }

void vgaProgramWaits(int64_t until) { vga.displayLimit = until; }

void vgaProgramResumes(int64_t now) {
  int64_t woke = vgaDisplayTime(now);
  if (woke > vga.programTime) vga.programTime = woke;
  vga.displayLimit = vga.programTime;
}

// The program's time runs on to `now`, but no further than the next change of the bit:
// a program that runs late sees every retrace begin and end, one change a poll, and
// catches up with the host's time by polling.
bool vgaProgramPollsRetrace(int64_t now) {
  vgaProgramWaits(vgaNextRetraceEdge(vga.programTime));
  vgaProgramResumes(now);
  return vgaRetraceStatus(vga.programTime);
}

int64_t vgaNextRetraceEdge(int64_t after) {
  int64_t index = retracesBegunBy(after);
  if (index >= 0 && after < retraceStart(index) + vgaRetraceNs) {
    return retraceStart(index) + vgaRetraceNs;
  }
  return retraceStart(index + 1);
}

// Up to just before the next change of the retrace bit, for nothing else the program
// can see changes before it but the arrival of a key. A check that stands just before
// a change already goes on to just before the one after it.
int64_t vgaQuietUntil() { return vgaNextRetraceEdge(vga.programTime + 1) - 1; }

// Runs the display from where it stopped to `now`. Between two calls no register
// changed, so only the last frame start in that span, the retrace just before it and
// the last retrace matter.
void vgaAdvance(int64_t now) {
  if (now <= vga.advancedTo) return;
  int64_t frame = framesBegunBy(now);
  if (frame != framesBegunBy(vga.advancedTo)) {
    // The frame shows what the retrace before it latched; a retrace after its start
    // latches for the frame after it.
    if (retracesBegunBy(vga.advancedTo) < frame - 1) vga.latchedStart = startAddressRegister();
    // Register 08h, Preset Row Scan: bits 0-4 the first scan line, bits 5-6 byte
    // panning (not used in text mode here), bit 7 unused.
    vga.frame.number = (uint64_t)frame;
    vga.frame.startAddress = vga.latchedStart;
    vga.frame.presetRowScan = vga.crtc[0x08] & 0x1F;
    // Characters blink with a period of 32 frames, the cursor with 16.
    vga.frame.blinkOn = (frame / 16) % 2 == 0;
    vga.frame.cursorOn = (frame / 8) % 2 == 0;
  }
  if (retracesBegunBy(now) != retracesBegunBy(vga.advancedTo)) {
    vga.latchedStart = startAddressRegister();
  }
  // The cursor registers are read while the frame is drawn; taking them at once
  // keeps a cursor change visible without waiting for the next frame.
  vga.frame.cursorAddress = cursorLocationRegister();
  vga.frame.cursorStart = vga.crtc[0x0A];
  vga.frame.cursorEnd = vga.crtc[0x0B];
  vga.advancedTo = now;
}

static void placeCursor() {
  unsigned cell = vga.cursorRow * 80u + vga.cursorColumn;
  vga.crtc[0x0E] = (unsigned char)(cell >> 8);
  vga.crtc[0x0F] = (unsigned char)(cell & 0xFF);
}

bool vgaWindowSettled() {
  return vga.frame.startAddress == startAddressRegister() &&
         vga.frame.presetRowScan == (vga.crtc[0x08] & 0x1Fu);
}

// Mode 3 as the BIOS sets it: every cell blank in light grey on black, window and
// scan line at the top, the two-line underline cursor in the top-left cell.
void vgaSetMode3(int64_t now) {
  vgaAdvance(now);
  for (unsigned i = 0; i < vgaTextBytes; i += 2) {
    vga.text[i] = 0x20;
    vga.text[i + 1] = 0x07;
  }
  vga.textVersion++;
  vga.videoMode = 3;
  std::memset(vga.crtc, 0, sizeof vga.crtc);
  vga.crtc[0x09] = vgaCellLines - 1;  // Maximum Scan Line: 16-line cells
  vga.crtc[0x0A] = 0x0D;              // Cursor Start
  vga.crtc[0x0B] = 0x0E;              // Cursor End
  vga.cursorRow = 0;
  vga.cursorColumn = 0;
  placeCursor();
}

void vgaCrtcWrite(int64_t now, unsigned char index, unsigned char value) {
  vgaAdvance(now);
  if (index < sizeof vga.crtc) vga.crtc[index] = value;
}

// Input Status #1, bit 3. A poll that slept past a whole retrace still sees it once,
// as a program polling the real port in a tight loop would.
bool vgaRetraceStatus(int64_t now) {
  vgaAdvance(now);
  int64_t last = retracesBegunBy(now);
  bool answer = false;
  if (last >= 0 && now < retraceStart(last) + vgaRetraceNs) {
    answer = true;
  } else if (last > vga.reportedRetrace && last >= 0 && vga.lastStatusRead < retraceStart(last)) {
    answer = true;
  }
  if (answer) vga.reportedRetrace = last;
  vga.lastStatusRead = now;
  return answer;
}

int64_t vgaNextFrameStart(int64_t now) {
  return vga.clockStart + (framesBegunBy(now) + 1) * vgaFrameNs;
}

// INT 10h AH=01h. CH goes to Cursor Start (bit 5: no cursor), CL to Cursor End; the
// BIOS stretches the 8-line shapes of older adapters to the 16-line cell.
void vgaSetCursorShape(unsigned short shape) {
  unsigned start = shape >> 8, end = shape & 0xFF;
  if ((start & 0x20) == 0 && start < 8 && end < 8) {
    if (start >= 6) {
      start += 7;
      end += 7;
    } else {
      start *= 2;
      end = end * 2 + 1;
    }
  }
  vga.crtc[0x0A] = (unsigned char)start;
  vga.crtc[0x0B] = (unsigned char)end;
}

void vgaSetCursor(unsigned char row, unsigned char column) {
  vga.cursorRow = row;
  vga.cursorColumn = column;
  placeCursor();
}

static unsigned cursorByte() { return (vga.cursorRow * 80u + vga.cursorColumn) * 2 % vgaTextBytes; }

void vgaWriteCharAttr(unsigned char character, unsigned char attribute) {
  unsigned at = cursorByte();
  vga.text[at] = character;
  vga.text[at + 1] = attribute;
  vga.textVersion++;
}

// INT 10h AH=0Eh on page 0: the character takes the attribute already in the cell;
// below row 24 the page scrolls up, the new row blank in the cursor cell's attribute.
void vgaTeletype(unsigned char character) {
  switch (character) {
    case 0x07:
      return;
    case 0x08:
      if (vga.cursorColumn > 0) vga.cursorColumn--;
      break;
    case 0x0D:
      vga.cursorColumn = 0;
      break;
    case 0x0A:
      vga.cursorRow++;
      break;
    default:
      vga.text[cursorByte()] = character;
      vga.textVersion++;
      if (++vga.cursorColumn == 80) {
        vga.cursorColumn = 0;
        vga.cursorRow++;
      }
  }
  if (vga.cursorRow == 25) {
    vga.cursorRow = 24;
    unsigned char fillAttribute = vga.text[cursorByte() + 1];
    std::memmove(vga.text, vga.text + 160, 24 * 160);
    for (unsigned i = 24 * 160; i < 25 * 160; i += 2) {
      vga.text[i] = 0x20;
      vga.text[i + 1] = fillAttribute;
    }
    vga.textVersion++;
  }
  placeCursor();
}

void vgaFill(unsigned offset, unsigned char value, unsigned count) {
  for (unsigned i = 0; i < count; i++) vga.text[(offset + i) % vgaTextBytes] = value;
  vga.textVersion++;
}

void vgaCopy(unsigned offset, const unsigned char *bytes, unsigned count) {
  for (unsigned i = 0; i < count; i++) vga.text[(offset + i) % vgaTextBytes] = bytes[i];
  vga.textVersion++;
}
