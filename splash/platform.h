// The PC facilities that splash uses, one routine per BIOS service, port or memory area.
// The program's own logic (freestanding: no heap, no exceptions, no hosted library)
// touches the display and keyboard only through these. On DOS they are the real BIOS,
// CRT controller and text buffer (dos/platform_dos.cpp); on Linux and Windows they drive
// an emulated PC (pc/bios_face.cpp) that the host shows in a window (linux/, windows/).
// The build picks the files.
#ifndef SPLASH_PLATFORM_H
#define SPLASH_PLATFORM_H

// The program itself. main() of each platform calls it once; it ends through programEnd.
void runSplash();

// INT 10h, AX=1A00h: the display combination code of the active display (07h a VGA with
// a monochrome display, 08h with a colour one); false when the video BIOS does not know
// the service, as those of the adapters before the VGA do not.
bool biosActiveDisplay(unsigned char *code);
// INT 10h, AH=0Fh: the current video mode, bit 7 set if its mode set kept the screen.
unsigned char biosVideoMode();
// INT 10h, AH=00h, AL=03h: 80x25 colour text, buffer blanked, start address and preset
// row scan 0, standard cursor in the top-left cell.
void biosSetTextMode3();
// INT 10h, AH=01h: cursor shape, start line in the high byte, end line in the low byte.
void biosSetCursorShape(unsigned short shape);
// INT 10h, AH=08h: the attribute of the cell under the cursor.
unsigned char biosAttributeUnderCursor();
// INT 10h, AH=09h with CX=1: writes one character and attribute at the cursor, which stays.
void biosWriteCharAttr(unsigned char character, unsigned char attribute);
// INT 10h, AH=03h / AH=02h: cursor position on page 0.
void biosGetCursor(unsigned char *row, unsigned char *column);
void biosSetCursor(unsigned char row, unsigned char column);
// INT 10h, AH=0Eh: teletype output (CR, LF and scrolling as the BIOS does them).
void biosTeletype(unsigned char character);

// Colour text buffer at B800:0000, addressed by byte offset.
void textBufferFill(unsigned offset, unsigned char value, unsigned count);
void textBufferCopy(unsigned offset, const unsigned char *bytes, unsigned count);

// One 16-bit OUT to 3D4h: register index in the low byte, value in the high byte.
void crtcWrite(unsigned char index, unsigned char value);
// Input Status #1 (3DAh), bit 3: true while the display is in vertical retrace.
bool inVerticalRetrace();

// INT 16h, AH=01h: true and the keystroke (scan code high, character low) if one waits;
// nothing is removed.
bool biosKeyCheck(unsigned short *keystroke);
// INT 16h, AH=00h: waits for and removes the next keystroke.
unsigned short biosKeyRead();

// INT 1Bh: from now on Ctrl-Break sets *flag to 1 and does nothing else. The previous
// handler comes back with restoreBreakHandler, which every way out of the program calls.
void installBreakHandler(volatile unsigned char *flag);
void restoreBreakHandler();

// INT 21h, AH=4Ch.
[[noreturn]] void programEnd(unsigned char status);

#endif
