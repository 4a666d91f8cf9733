// The global records of splash's logic and the routines its files call of each other,
// grouped by the file that defines them. Freestanding: no hosted headers.
#ifndef SPLASH_SPLASH_H
#define SPLASH_SPLASH_H

// The drop-and-bounce of the page, advanced once per display refresh.
struct AnimationState {
  short displayOffset;        // scan lines by which the page is raised; 0 is in place
  short velocity;             // change of displayOffset per step; negative moves down
  unsigned char frameCount;   // steps taken so far
  unsigned char bounceCount;  // floor contacts so far; 7 ends the animation
};

// Keyboard bookkeeping between the BIOS keystrokes and the byte-wise readKey.
struct ConsoleState {
  unsigned char pendingScanCode;     // second byte of an extended key, 0 if none
  volatile unsigned char breakFlag;  // set by the break handler, cleared by readKey
  unsigned char breakAttribute;      // attribute found under the cursor at start
};

extern AnimationState animation;
extern ConsoleState console;

// The built-in page as the build embeds it (embed_page.cmake): a header by which
// mksplash finds it in a built program, whatever the program's format (16 marker bytes,
// the page's size as a 16-bit little-endian number and its complement), then the 80x25
// page in text buffer layout (character, attribute).
const unsigned pageHeaderBytes = 20;
const unsigned pageBytes = 4000;
extern const unsigned char pageBlock[pageHeaderBytes + pageBytes];

// Scan lines the page starts above its resting place: 20 rows of 16 lines.
const unsigned short raisedOffset = 320;
const unsigned char animationContacts = 7;

// motion.cpp: the motion rule, which changes `animation`.
void startMotion();
void motionStep();

// display.cpp: the VGA check and the display window.
void requireVga();
void setDisplayOffset(unsigned short offset);

// console.cpp: the keys, over `console`, whose break flag the platform's break handler
// sets.
void startConsole();
bool keyWaiting();
unsigned char readKey();
void discardKeys();

// splash.cpp: the program flow.
void animationStep();

#endif
