// The emulated PC keyboard: key presses, named as the PC keyboard names them, become
// BIOS keystrokes (scan code in the high byte, character in the low byte) in a buffer of
// 15, as INT 09h stores them and INT 16h AH=00h/01h hands them out. The host names each
// key it gets from its window system by a PcKey and its shift state by shift flags.
//
// Locking: nothing here locks. A host whose threads share the keyboard holds one lock of
// its own over every call that takes a `keyboard` (store, peek, take, clear, Alt typing
// and release); keystrokeForKey and isBreakKey read only their tables.
#ifndef SPLASH_BIOS_KEYBOARD_H
#define SPLASH_BIOS_KEYBOARD_H

// A key by its scan code of set 1 (the US layout's physical keys) and whether the
// keyboard sends E0h before it (grey cursor keys, grey Enter and /, right Ctrl and Alt,
// Print Screen). Pause, which the keyboard sends as E1h 1Dh 45h, is 45h with `extended`;
// Ctrl with Pause is sent as E0h 46h, Ctrl-Break. Scan code 0 is a key the PC lacks.
struct PcKey {
  unsigned char scanCode;
  bool extended;
};

// The shift flags, as the BIOS keeps them in its data area at 0040:0017.
const unsigned char shiftRight = 0x01;
const unsigned char shiftLeft = 0x02;
const unsigned char shiftCtrl = 0x04;
const unsigned char shiftAlt = 0x08;
const unsigned char shiftNumLock = 0x20;
const unsigned char shiftCapsLock = 0x40;

const unsigned keyboardSlots = 16;

struct BiosKeyboard {
  unsigned short slots[keyboardSlots];  // a ring of 16 words holds at most 15 keystrokes
  unsigned head, tail;                  // next to hand out, next free
  unsigned char altNumber;              // character code typed on the keypad while Alt is held
};
extern BiosKeyboard keyboard;

bool keyboardStore(unsigned short keystroke);
bool keyboardPeek(unsigned short *keystroke);
bool keyboardTake(unsigned short *keystroke);
void keyboardClear();

// The keystroke a key press gives with these shift flags; false for keys that give
// none (Shift, Ctrl, Alt, lock keys alone, keys the BIOS does not report).
bool keystrokeForKey(PcKey key, unsigned char shiftFlags, unsigned short *keystroke);
// With Alt held, a keypad digit adds to the character code being typed (true: the key
// stores nothing itself) and any other key but Shift, Ctrl, Alt or a lock key drops it.
bool keyboardAltTyping(PcKey key, unsigned char shiftFlags);
// A key let go: for Alt, the typed character code, if not 0, becomes a keystroke with
// scan code 0.
bool keyboardKeyReleased(PcKey key, unsigned short *keystroke);
// Ctrl with Pause/Break (or with Scroll Lock, which is what the PC sees) is Ctrl-Break.
bool isBreakKey(PcKey key, unsigned char shiftFlags);

#endif
