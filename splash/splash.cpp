// The program flow: the page is put into the text buffer once, 20 rows above its place,
// and only the display window moves: one motion step per display refresh until the
// seventh floor contact, then a wait for a key and plain text mode again.
#include "platform.h"
#include "splash.h"

// Cursor start line with bit 5 set: the CRT controller shows no cursor.
const unsigned short hiddenCursor = 0x2000;

// A key pressed during the animation is eaten here and changes nothing.
void animationStep() {
  motionStep();
  setDisplayOffset((unsigned short)animation.displayOffset);
  if (keyWaiting()) {
    readKey();
  }
}

void runSplash() {
  requireVga();
  startConsole();
  biosSetTextMode3();
  biosSetCursorShape(hiddenCursor);
  textBufferFill(0, 0, pageBytes);
  animation.displayOffset = (short)raisedOffset;
  setDisplayOffset(raisedOffset);
  textBufferCopy(0, pageBlock + pageHeaderBytes, pageBytes);
  startMotion();
  do {
    animationStep();
  } while (animation.bounceCount < animationContacts);
  discardKeys();
  while (!keyWaiting()) {
  }
  discardKeys();
  biosSetTextMode3();
  restoreBreakHandler();
  programEnd(0);
}
