// The emulated VGA: text buffer, CRT controller and display clock (VgaState), and the
// BIOS video services that work on them. Every write first runs the display up to its
// own time (vgaAdvance), so the start address latched at a retrace and the preset row
// scan read at a frame start are the values the registers held at that moment, as on
// the real controller. The clocks are those of vga.h.
#include "vga.h"

#include <cstring>

VgaState vga;

static int64_t framesBegunBy(DisplayTime at) { return (at.ns - vga.clockStart.ns) / vgaFrameNs; }

// Index of the last retrace that began by `at`, -1 before the first.
static int64_t retracesBegunBy(DisplayTime at) {
  int64_t sinceFirst = at.ns - vga.clockStart.ns - vgaRetraceStartNs;
  return sinceFirst < 0 ? -1 : sinceFirst / vgaFrameNs;
}

static int64_t retraceStart(int64_t index) {
  return vga.clockStart.ns + index * vgaFrameNs + vgaRetraceStartNs;
}

// In cells.
static unsigned startAddressRegister() {
  return (unsigned)vga.crtc[crtcStartAddressHigh] << 8 | vga.crtc[crtcStartAddressLow];
}

// In cells.
static unsigned cursorLocationRegister() {
  return (unsigned)vga.crtc[crtcCursorLocationHigh] << 8 | vga.crtc[crtcCursorLocationLow];
}

// Bits 0-4 the first scan line; bits 5-6 byte panning (not used in text mode here),
// bit 7 unused.
static unsigned presetRowScanRegister() { return vga.crtc[crtcPresetRowScan] & 0x1Fu; }

// The display's clock is the host's, from the same origin.
DisplayTime vgaDisplayClock(HostTime now) { return DisplayTime{now.ns}; }

HostTime vgaHostTime(DisplayTime at) { return HostTime{at.ns}; }

void vgaPowerOn(HostTime now) {
  std::memset(&vga, 0, sizeof vga);
  DisplayTime start = vgaDisplayClock(now);
  vga.clockStart = start;
  vga.advancedTo = start;
  vga.reportedRetrace = -1;
  vga.lastStatusRead = start;
  vga.programTime = start;
  vga.displayLimit = start;
  vgaSetMode3(start);
  vga.frame.textVersion = vga.textVersion;  // the first frame shows the blank screen
}

DisplayTime vgaDisplayRunsTo(HostTime now) {
  DisplayTime clock = vgaDisplayClock(now);
  return clock.ns < vga.displayLimit.ns ? clock : vga.displayLimit;
}

void vgaProgramWaits(DisplayTime until) { vga.displayLimit = until; }

void vgaProgramResumes(HostTime now) {
  DisplayTime woke = vgaDisplayRunsTo(now);
  if (woke.ns > vga.programTime.ns) vga.programTime = woke;
  vga.displayLimit = vga.programTime;
}

// The program's time runs on to `now`, but no further than the next change of the bit:
// a program that runs late sees every retrace begin and end, one change a poll, and
// catches up with the host's time by polling.
bool vgaProgramPollsRetrace(HostTime now) {
  vgaProgramWaits(vgaNextRetraceEdge(vga.programTime));
  vgaProgramResumes(now);
  return vgaRetraceStatus(vga.programTime);
}

DisplayTime vgaNextRetraceEdge(DisplayTime after) {
  int64_t index = retracesBegunBy(after);
  if (index >= 0 && after.ns < retraceStart(index) + vgaRetraceNs) {
    return DisplayTime{retraceStart(index) + vgaRetraceNs};
  }
  return DisplayTime{retraceStart(index + 1)};
}

// Up to just before the next change of the retrace bit, for nothing else the program
// can see changes before it but the arrival of a key. A check that stands just before
// a change already goes on to just before the one after it.
DisplayTime vgaQuietUntil() {
  return DisplayTime{vgaNextRetraceEdge(DisplayTime{vga.programTime.ns + 1}).ns - 1};
}

// Runs the display from where it stopped to `to`. Between two calls no register
// changed, so only the last frame start in that span, the retrace just before it and
// the last retrace matter.
void vgaAdvance(DisplayTime to) {
  if (to.ns <= vga.advancedTo.ns) return;
  int64_t frame = framesBegunBy(to);
  if (frame != framesBegunBy(vga.advancedTo)) {
    // The frame shows what the retrace before it latched; a retrace after its start
    // latches for the frame after it.
    if (retracesBegunBy(vga.advancedTo) < frame - 1) vga.latchedStart = startAddressRegister();
    vga.frame.number = (uint64_t)frame;
    vga.frame.startAddress = vga.latchedStart;
    vga.frame.presetRowScan = presetRowScanRegister();
    vga.frame.textVersion = vga.textVersion;
    // Characters blink with a period of 32 frames, the cursor with 16.
    vga.frame.blinkOn = (frame / 16) % 2 == 0;
    vga.frame.cursorOn = (frame / 8) % 2 == 0;
  }
  if (retracesBegunBy(to) != retracesBegunBy(vga.advancedTo)) {
    vga.latchedStart = startAddressRegister();
  }
  // The cursor registers are read while the frame is drawn; taking them at once
  // keeps a cursor change visible without waiting for the next frame.
  vga.frame.cursorAddress = cursorLocationRegister();
  vga.frame.cursorStart = vga.crtc[crtcCursorStart];
  vga.frame.cursorEnd = vga.crtc[crtcCursorEnd];
  vga.advancedTo = to;
}

static void placeCursor() {
  unsigned cell = vga.cursorRow * 80u + vga.cursorColumn;
  vga.crtc[crtcCursorLocationHigh] = (unsigned char)(cell >> 8);
  vga.crtc[crtcCursorLocationLow] = (unsigned char)(cell & 0xFF);
}

bool vgaWindowSettled() {
  return vga.frame.startAddress == startAddressRegister() &&
         vga.frame.presetRowScan == presetRowScanRegister();
}

// Mode 3 as the BIOS sets it: every cell blank in light grey on black, window and
// scan line at the top, the two-line underline cursor in the top-left cell.
void vgaSetMode3(DisplayTime at) {
  vgaAdvance(at);
  for (unsigned i = 0; i < vgaTextBytes; i += 2) {
    vga.text[i] = 0x20;
    vga.text[i + 1] = 0x07;
  }
  vga.textVersion++;
  vga.videoMode = 3;
  std::memset(vga.crtc, 0, sizeof vga.crtc);
  vga.crtc[crtcMaximumScanLine] = vgaCellLines - 1;
  vga.crtc[crtcCursorStart] = 0x0D;
  vga.crtc[crtcCursorEnd] = 0x0E;
  vga.cursorRow = 0;
  vga.cursorColumn = 0;
  placeCursor();
}

void vgaCrtcWrite(DisplayTime at, unsigned char index, unsigned char value) {
  vgaAdvance(at);
  if (index < crtcRegisters) vga.crtc[index] = value;
}

// Input Status #1, bit 3. A poll that slept past a whole retrace still sees it once,
// as a program polling the real port in a tight loop would.
bool vgaRetraceStatus(DisplayTime at) {
  vgaAdvance(at);
  int64_t last = retracesBegunBy(at);
  bool inRetrace = last >= 0 && at.ns < retraceStart(last) + vgaRetraceNs;
  bool missedOne =
      last > vga.reportedRetrace && last >= 0 && vga.lastStatusRead.ns < retraceStart(last);
  bool answer = inRetrace || missedOne;
  if (answer) vga.reportedRetrace = last;
  vga.lastStatusRead = at;
  return answer;
}

DisplayTime vgaNextFrameStart(DisplayTime after) {
  return DisplayTime{vga.clockStart.ns + (framesBegunBy(after) + 1) * vgaFrameNs};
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
  vga.crtc[crtcCursorStart] = (unsigned char)start;
  vga.crtc[crtcCursorEnd] = (unsigned char)end;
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

VgaPictureKey vgaPictureKey(const VgaFrame &frame, bool blinks) {
  VgaPictureKey key = {};
  key.startAddress = frame.startAddress;
  key.presetRowScan = frame.presetRowScan;
  key.cursorAddress = frame.cursorAddress;
  key.cursorStart = frame.cursorStart;
  key.cursorEnd = frame.cursorEnd;
  key.textVersion = frame.textVersion;
  key.blinkOn = blinks && frame.blinkOn;
  key.cursorOn = blinks && frame.cursorOn;
  return key;
}

bool vgaSamePicture(const VgaPictureKey &a, const VgaPictureKey &b) {
  return a.startAddress == b.startAddress && a.presetRowScan == b.presetRowScan &&
         a.cursorAddress == b.cursorAddress && a.cursorStart == b.cursorStart &&
         a.cursorEnd == b.cursorEnd && a.textVersion == b.textVersion && a.blinkOn == b.blinkOn &&
         a.cursorOn == b.cursorOn;
}
