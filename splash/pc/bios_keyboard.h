// The emulated PC keyboard: SDL key events become BIOS keystrokes (scan code in the
// high byte, character in the low byte) in a buffer of 15, as INT 09h stores them and
// INT 16h AH=00h/01h hands them out.
#ifndef SPLASH_BIOS_KEYBOARD_H
#define SPLASH_BIOS_KEYBOARD_H

#include <SDL.h>

struct BiosKeyboard {
  unsigned short slots[16];  // a ring of 16 words holds at most 15 keystrokes
  unsigned head, tail;       // next to hand out, next free
  unsigned char altNumber;   // character code typed on the keypad while Alt is held
};
extern BiosKeyboard keyboard;

bool keyboardStore(unsigned short keystroke);
bool keyboardPeek(unsigned short *keystroke);
bool keyboardTake(unsigned short *keystroke);
void keyboardClear();

// The keystroke a key press gives with these modifiers; false for keys that give
// none (Shift, Ctrl, Alt, lock keys alone, keys the BIOS does not report).
bool keystrokeForKey(SDL_Scancode key, Uint16 modifiers, unsigned short *keystroke);
// With Alt held, a keypad digit adds to the character code being typed (true: the key
// stores nothing itself) and any other key but Shift, Ctrl, Alt or a lock key drops it.
bool keyboardAltTyping(SDL_Scancode key, Uint16 modifiers);
// Alt let go: the typed character code, if not 0, becomes a keystroke with scan code 0.
bool keyboardAltReleased(unsigned short *keystroke);
// Ctrl with Pause/Break (or with Scroll Lock, which is what the PC sees) is Ctrl-Break.
bool isBreakKey(SDL_Scancode key, Uint16 modifiers);

#endif
