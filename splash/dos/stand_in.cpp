// A short stand-in for the splash logic, used only to prove the .COM tool chain, the
// DOS platform file and the DOSBox harness before the real program is merged. It walks
// the same platform calls in the same order: mode, cursor, buffer, a scrolling window
// paced by the retrace, the key discards and wait, the break path and the exit.
#include "../platform.h"

static volatile unsigned char standInBreak;
static unsigned char standInAttribute;
static unsigned char standInPage[4000];

// Starts the window offset lines down and returns after the retrace that shows it.
static void standInOffset(unsigned offset)
{
    unsigned cell = offset / 16 * 80;
    crtcWrite(0x0C, static_cast<unsigned char>(cell >> 8));
    crtcWrite(0x0D, static_cast<unsigned char>(cell));
    while (!inVerticalRetrace()) {
    }
    crtcWrite(0x08, static_cast<unsigned char>(offset % 16));
    while (inVerticalRetrace()) {
    }
}

// Removes one keystroke; a pending break ends the program as the real one does.
static void standInRead()
{
    biosKeyRead();
    if (!standInBreak) return;
    unsigned short keystroke;
    while (biosKeyCheck(&keystroke)) biosKeyRead();
    biosWriteCharAttr('^', standInAttribute);
    biosSetCursor(0, 1);
    biosWriteCharAttr('C', standInAttribute);
    biosSetCursor(0, 2);
    biosTeletype(0x0D);
    biosTeletype(0x0A);
    restoreBreakHandler();
    programEnd(255);
}

void runSplash()
{
    unsigned short keystroke;
    if (biosVideoMode() > 3 && biosVideoMode() != 7) biosSetTextMode3();
    standInAttribute = biosAttributeUnderCursor() & 0x7F;
    installBreakHandler(&standInBreak);
    biosSetTextMode3();
    biosSetCursorShape(0x2000);
    textBufferFill(0, 0, 4000);
    standInOffset(320);
    for (unsigned i = 0; i < 4000; i += 2) {
        standInPage[i] = static_cast<unsigned char>('A' + i / 160);
        standInPage[i + 1] = 0x1F;
    }
    textBufferCopy(0, standInPage, 4000);
    for (int offset = 320; offset > 0; offset -= 2) {
        standInOffset(static_cast<unsigned>(offset - 2));
        if (biosKeyCheck(&keystroke)) standInRead();
    }
    while (biosKeyCheck(&keystroke)) standInRead();
    while (!biosKeyCheck(&keystroke)) {
    }
    while (biosKeyCheck(&keystroke)) standInRead();
    biosSetTextMode3();
    restoreBreakHandler();
    programEnd(0);
}
