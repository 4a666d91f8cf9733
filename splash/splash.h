// The global records of splash and the routines that pass them around. The flow
// (splash.cpp) drives the motion rule (motion.cpp), which changes AnimationState; the
// window routine (display.cpp) turns an offset into CRT controller writes; the key
// routines (console.cpp) own ConsoleState, whose break flag the platform's break
// handler sets. Everything here is freestanding: no hosted headers.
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

// The 80x25 page in text buffer layout (character, attribute), made from page.bin.
extern const unsigned char pageImage[4000];

// Scan lines the page starts above its resting place: 20 rows of 16 lines.
const unsigned short raisedOffset = 320;
const unsigned char animationContacts = 7;

void startMotion();
void motionStep();

void requireVga();
void setDisplayOffset(unsigned short offset);

void startConsole();
bool keyWaiting();
unsigned char readKey();
void discardKeys();

void animationStep();

#endif
