// SDL's key events in the PC keyboard's terms: the PC key behind each SDL scan code
// and the shift flags behind SDL's modifier state.
#ifndef SPLASH_SDL_KEYS_H
#define SPLASH_SDL_KEYS_H

#include <SDL.h>

#include "bios_keyboard.h"

// Scan code 0 for a key the PC keyboard lacks.
PcKey pcKeyForSdl(SDL_Scancode key);
unsigned char shiftFlagsForSdl(Uint16 modifiers);

#endif
