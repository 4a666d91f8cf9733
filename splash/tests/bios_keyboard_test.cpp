// SDL's key events to BIOS keystrokes by way of the PC's keys, the 15-keystroke buffer
// and the break keys.
#include <gtest/gtest.h>

#include <vector>

#include "bios_keyboard.h"
#include "sdl_keys.h"

namespace {

// Chains the two SDL conversions into the BIOS translation, so a case can be written in SDL terms.
// It returns false when the combination gives no keystroke. Nothing goes into the keyboard buffer
// here; the Alt test stores the result itself.
bool keystrokeFor(SDL_Scancode key, Uint16 modifiers, unsigned short *keystroke) {
  return keystrokeForKey(pcKeyForSdl(key), shiftFlagsForSdl(modifiers), keystroke);
}

TEST(BiosKeyboard, KeystrokesAsThePcBiosReportsThem) {
  struct {
    SDL_Scancode key;
    Uint16 modifiers;
    // Scan code in the high byte, character in the low: 0x1E61 is scan code 1Eh with 'a' (61h).
    // The field is an int so that -1 lies outside the 16-bit range of real keystrokes.
    int keystroke;  // -1: none
  } cases[] = {
      {SDL_SCANCODE_A, KMOD_NONE, 0x1E61},
      {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},
      {SDL_SCANCODE_A, KMOD_CAPS, 0x1E41},
      {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 0x1E61},
      {SDL_SCANCODE_C, KMOD_LCTRL, 0x2E03},
      {SDL_SCANCODE_X, KMOD_LALT, 0x2D00},
      {SDL_SCANCODE_2, KMOD_LCTRL, 0x0300},
      {SDL_SCANCODE_1, KMOD_LSHIFT, 0x0221},
      {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C0D},
      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x1C0D},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x011B},
      {SDL_SCANCODE_SPACE, KMOD_NONE, 0x3920},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x0E08},
      {SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F00},
      {SDL_SCANCODE_F1, KMOD_NONE, 0x3B00},
      {SDL_SCANCODE_F10, KMOD_LALT, 0x7100},
      {SDL_SCANCODE_LEFT, KMOD_NONE, 0x4B00},
      {SDL_SCANCODE_LEFT, KMOD_LCTRL, 0x7300},
      {SDL_SCANCODE_LEFT, KMOD_NUM, 0x4B00},
      {SDL_SCANCODE_KP_4, KMOD_NONE, 0x4B00},
      {SDL_SCANCODE_KP_4, KMOD_NUM, 0x4B34},
      {SDL_SCANCODE_KP_4, KMOD_NUM | KMOD_LSHIFT, 0x4B00},
      {SDL_SCANCODE_DELETE, KMOD_NONE, 0x5300},
      {SDL_SCANCODE_PAGEUP, KMOD_RCTRL, 0x8400},
      {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, -1},
      {SDL_SCANCODE_RCTRL, KMOD_RCTRL, -1},
      {SDL_SCANCODE_LALT, KMOD_LALT, -1},
      {SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, -1},
      {SDL_SCANCODE_F11, KMOD_NONE, -1},
      {SDL_SCANCODE_3, KMOD_LCTRL, -1},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_LCTRL, 0x7200},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, -1},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_LSHIFT, -1},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_LALT, -1},
      {SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, 0x352F},
      {SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, 0x372A},
      {SDL_SCANCODE_INSERT, KMOD_NUM, 0x5200},
      {SDL_SCANCODE_KP_0, KMOD_NUM, 0x5230},
      {SDL_SCANCODE_RALT, KMOD_RALT, -1},
      {SDL_SCANCODE_LGUI, KMOD_NONE, -1},
  };
  for (auto &c : cases) {
    unsigned short keystroke = 0xFFFF;
    bool stored = keystrokeFor(c.key, c.modifiers, &keystroke);
    EXPECT_EQ(stored, c.keystroke >= 0) << SDL_GetScancodeName(c.key) << " mod " << c.modifiers;
    // The value counts only when a keystroke was both expected and delivered; otherwise the check
    // above has already reported the mismatch, and the loop goes on to the next case.
    if (stored && c.keystroke >= 0) {
      EXPECT_EQ(keystroke, c.keystroke) << SDL_GetScancodeName(c.key) << " mod " << c.modifiers;
    }
  }
}

// Keys pressed with Alt held, in order, then Alt let go: digits on the keypad make a
// character code (modulo 256) that is stored with scan code 0 when Alt comes up; any
// other key starts the number again.
TEST(BiosKeyboard, AltWithKeypadDigitsTypesACharacterCode) {
  // Worked numbers: 1, 7, 8 make 178, which is B2h; 2, 5, 7 make 257, which wraps to 1. X between
  // 9 and 7 drops the 9, but Shift leaves the number alone, so 9 and 7 make 97, or 61h. A total of
  // 0 stores nothing, just like no digits at all.
  struct {
    std::vector<SDL_Scancode> keys;
    int keystroke;  // -1: none
  } cases[] = {
      {{SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_5}, 0x0041},
      {{SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8}, 0x00B2},
      {{SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_7}, 0x0001},
      {{SDL_SCANCODE_KP_3}, 0x0003},
      {{SDL_SCANCODE_KP_0}, -1},
      {{SDL_SCANCODE_KP_9, SDL_SCANCODE_X, SDL_SCANCODE_KP_7}, 0x0007},
      {{SDL_SCANCODE_KP_9, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_KP_7}, 0x0061},
      {{SDL_SCANCODE_HOME}, -1},  // a grey key is no digit
      {{}, -1},
  };
  for (auto &c : cases) {
    // Ordinary keystrokes such as Alt-X are stored below and never taken out, so each case starts
    // with an empty buffer.
    keyboardClear();
    for (SDL_Scancode key : c.keys) {
      unsigned short keystroke;
      // Every key is offered to the Alt typing first, digits or not, because that call is also how
      // X gets to restart the number. Only a key it does not claim is translated as an ordinary
      // keystroke.
      bool typed = keyboardAltTyping(pcKeyForSdl(key), shiftAlt);
      if (!typed && keystrokeFor(key, KMOD_LALT, &keystroke)) keyboardStore(keystroke);
    }
    const PcKey alt = pcKeyForSdl(SDL_SCANCODE_LALT);
    unsigned short keystroke = 0xFFFF;
    bool stored = keyboardKeyReleased(alt, &keystroke);
    EXPECT_EQ(stored, c.keystroke >= 0) << c.keystroke;
    if (stored && c.keystroke >= 0) {
      EXPECT_EQ(keystroke, c.keystroke);
    }
    // The first release has to use up the number, or the next press and release of Alt alone would
    // type the character again.
    EXPECT_FALSE(keyboardKeyReleased(alt, &keystroke)) << "a second release stores nothing";
  }
  EXPECT_FALSE(keyboardAltTyping(pcKeyForSdl(SDL_SCANCODE_KP_5), 0)) << "a digit without Alt";
}

TEST(BiosKeyboard, BreakIsCtrlWithPauseOrScrollLock) {
  auto isBreak = [](SDL_Scancode key, Uint16 modifiers) {
    return isBreakKey(pcKeyForSdl(key), shiftFlagsForSdl(modifiers));
  };
  EXPECT_TRUE(isBreak(SDL_SCANCODE_PAUSE, KMOD_LCTRL));
  EXPECT_TRUE(isBreak(SDL_SCANCODE_SCROLLLOCK, KMOD_RCTRL));
  EXPECT_TRUE(isBreak(SDL_SCANCODE_CANCEL, KMOD_LCTRL));
  EXPECT_FALSE(isBreak(SDL_SCANCODE_PAUSE, KMOD_NONE));
  // Ctrl-NumLock is the PC's pause combination, so it must not count as a break.
  EXPECT_FALSE(isBreak(SDL_SCANCODE_NUMLOCKCLEAR, KMOD_LCTRL));
  EXPECT_FALSE(isBreak(SDL_SCANCODE_C, KMOD_LCTRL)) << "Ctrl-C is an ordinary key";
}

TEST(BiosKeyboard, BufferHoldsFifteenInOrder) {
  keyboardClear();
  // The sixteenth store must be refused without disturbing the fifteen before it, which the loop
  // below confirms by taking 1 to 15 in order.
  for (unsigned short k = 1; k <= 16; k++) EXPECT_EQ(keyboardStore(k), k <= 15) << k;
  unsigned short keystroke;
  // Peeking must leave the keystroke in place: the first take below expects 1 again.
  ASSERT_TRUE(keyboardPeek(&keystroke));
  EXPECT_EQ(keystroke, 1);
  for (unsigned short k = 1; k <= 15; k++) {
    ASSERT_TRUE(keyboardTake(&keystroke));
    EXPECT_EQ(keystroke, k);
  }
  EXPECT_FALSE(keyboardTake(&keystroke));
}

}  // namespace
