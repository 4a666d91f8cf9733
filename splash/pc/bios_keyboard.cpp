// BIOS keystrokes from PC keys: the tables give the keystroke the PC BIOS stores for a
// key plain, with Shift, with Ctrl and with Alt, Alt winning over Ctrl and Ctrl over
// Shift, as in the BIOS. 0 means the combination stores nothing. F11, F12 and the other
// keys of the enhanced keyboard are missing on purpose: the BIOS keeps them from
// programs that read keys with INT 16h AH=00h/01h.
#include "bios_keyboard.h"

BiosKeyboard keyboard;

bool keyboardStore(unsigned short keystroke) {
  unsigned next = (keyboard.tail + 1) % keyboardSlots;
  if (next == keyboard.head) return false;  // full: the BIOS beeps and drops the key
  keyboard.slots[keyboard.tail] = keystroke;
  keyboard.tail = next;
  return true;
}

bool keyboardPeek(unsigned short *keystroke) {
  if (keyboard.head == keyboard.tail) return false;
  *keystroke = keyboard.slots[keyboard.head];
  return true;
}

bool keyboardTake(unsigned short *keystroke) {
  if (!keyboardPeek(keystroke)) return false;
  keyboard.head = (keyboard.head + 1) % keyboardSlots;
  return true;
}

void keyboardClear() { keyboard.head = keyboard.tail = 0; }

// Plain, Shift, Ctrl, Alt for PC scan codes 00h-44h (Esc to F10), indexed by scan code.
const unsigned char mainKeyCount = 0x45;
static const unsigned short mainKeys[][4] = {
    {0, 0, 0, 0},
    {0x011B, 0x011B, 0x011B, 0},       // Esc
    {0x0231, 0x0221, 0, 0x7800},       // 1
    {0x0332, 0x0340, 0x0300, 0x7900},  // 2
    {0x0433, 0x0423, 0, 0x7A00},       // 3
    {0x0534, 0x0524, 0, 0x7B00},       // 4
    {0x0635, 0x0625, 0, 0x7C00},       // 5
    {0x0736, 0x075E, 0x071E, 0x7D00},  // 6
    {0x0837, 0x0826, 0, 0x7E00},       // 7
    {0x0938, 0x092A, 0, 0x7F00},       // 8
    {0x0A39, 0x0A28, 0, 0x8000},       // 9
    {0x0B30, 0x0B29, 0, 0x8100},       // 0
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // -
    {0x0D3D, 0x0D2B, 0, 0x8300},       // =
    {0x0E08, 0x0E08, 0x0E7F, 0},       // Backspace
    {0x0F09, 0x0F00, 0, 0},            // Tab
    {0x1071, 0x1051, 0x1011, 0x1000},  // q
    {0x1177, 0x1157, 0x1117, 0x1100},  // w
    {0x1265, 0x1245, 0x1205, 0x1200},  // e
    {0x1372, 0x1352, 0x1312, 0x1300},  // r
    {0x1474, 0x1454, 0x1414, 0x1400},  // t
    {0x1579, 0x1559, 0x1519, 0x1500},  // y
    {0x1675, 0x1655, 0x1615, 0x1600},  // u
    {0x1769, 0x1749, 0x1709, 0x1700},  // i
    {0x186F, 0x184F, 0x180F, 0x1800},  // o
    {0x1970, 0x1950, 0x1910, 0x1900},  // p
    {0x1A5B, 0x1A7B, 0x1A1B, 0},       // [
    {0x1B5D, 0x1B7D, 0x1B1D, 0},       // ]
    {0x1C0D, 0x1C0D, 0x1C0A, 0},       // Enter
    {0, 0, 0, 0},                      // Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00},  // a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00},  // s
    {0x2064, 0x2044, 0x2004, 0x2000},  // d
    {0x2166, 0x2146, 0x2106, 0x2100},  // f
    {0x2267, 0x2247, 0x2207, 0x2200},  // g
    {0x2368, 0x2348, 0x2308, 0x2300},  // h
    {0x246A, 0x244A, 0x240A, 0x2400},  // j
    {0x256B, 0x254B, 0x250B, 0x2500},  // k
    {0x266C, 0x264C, 0x260C, 0x2600},  // l
    {0x273B, 0x273A, 0, 0},            // ;
    {0x2827, 0x2822, 0, 0},            // '
    {0x2960, 0x297E, 0, 0},            // `
    {0, 0, 0, 0},                      // left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0},       // backslash
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},  // z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00},  // x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00},  // c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00},  // v
    {0x3062, 0x3042, 0x3002, 0x3000},  // b
    {0x316E, 0x314E, 0x310E, 0x3100},  // n
    {0x326D, 0x324D, 0x320D, 0x3200},  // m
    {0x332C, 0x333C, 0, 0},            // ,
    {0x342E, 0x343E, 0, 0},            // .
    {0x352F, 0x353F, 0, 0},            // /
    {0, 0, 0, 0},                      // right Shift
    {0x372A, 0x372A, 0, 0},            // keypad *
    {0, 0, 0, 0},                      // Alt
    {0x3920, 0x3920, 0x3920, 0x3920},  // Space
    {0, 0, 0, 0},                      // Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
};

// The keypad, scan codes 47h-53h: its cursor function, its digit (Shift or Num Lock),
// and Ctrl. The grey cursor keys give the cursor function and Ctrl only.
const unsigned char firstKeypadKey = 0x47, lastKeypadKey = 0x53;
static const unsigned short keypadKeys[][3] = {
    {0x4700, 0x4737, 0x7700},  // 7 Home
    {0x4800, 0x4838, 0},       // 8 Up
    {0x4900, 0x4939, 0x8400},  // 9 PgUp
    {0x4A2D, 0x4A2D, 0},       // -
    {0x4B00, 0x4B34, 0x7300},  // 4 Left
    {0, 0x4C35, 0},            // 5
    {0x4D00, 0x4D36, 0x7400},  // 6 Right
    {0x4E2B, 0x4E2B, 0},       // +
    {0x4F00, 0x4F31, 0x7500},  // 1 End
    {0x5000, 0x5032, 0},       // 2 Down
    {0x5100, 0x5133, 0x7600},  // 3 PgDn
    {0x5200, 0x5230, 0},       // 0 Ins
    {0x5300, 0x532E, 0},       // . Del
};
static_assert(sizeof mainKeys / sizeof mainKeys[0] == mainKeyCount, "a row per scan code");
static_assert(sizeof keypadKeys / sizeof keypadKeys[0] == lastKeypadKey - firstKeypadKey + 1,
              "a row per keypad key");
static_assert(mainKeyCount <= firstKeypadKey, "the keypad follows the main keys");

static bool isLetter(unsigned short keystroke) {
  unsigned char character = (unsigned char)(keystroke & 0xFF);
  return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

bool keystrokeForKey(PcKey key, unsigned char shiftFlags, unsigned short *keystroke) {
  bool shift = shiftFlags & (shiftLeft | shiftRight), ctrl = shiftFlags & shiftCtrl,
       alt = shiftFlags & shiftAlt;
  // Print Screen stores a keystroke only with Ctrl; alone or with Shift it prints the
  // screen, with Alt it is SysReq.
  if (key.extended && key.scanCode == 0x37) {
    if (!ctrl || alt) return false;
    *keystroke = 0x7200;
    return true;
  }
  // INT 16h AH=00h reports the grey Enter and grey / as the main keys.
  bool greyMain = key.extended && (key.scanCode == 0x1C || key.scanCode == 0x35);
  bool keypad = key.scanCode >= firstKeypadKey && key.scanCode <= lastKeypadKey;
  if (key.extended && !greyMain && !keypad) return false;
  unsigned short stroke = 0;
  if (key.scanCode < mainKeyCount) {
    const unsigned short *row = mainKeys[key.scanCode];
    if (alt) {
      stroke = row[3];
    } else if (ctrl) {
      stroke = row[2];
    } else {
      // Caps Lock turns the case of letters, Shift turns it back.
      bool shifted = shift;
      if ((shiftFlags & shiftCapsLock) && isLetter(row[0])) shifted = !shifted;
      stroke = shifted ? row[1] : row[0];
    }
  } else if (keypad) {
    const unsigned short *row = keypadKeys[key.scanCode - firstKeypadKey];
    if (alt) {
      stroke = 0;
    } else if (ctrl) {
      stroke = row[2];
    } else if (!key.extended) {
      bool digits = ((shiftFlags & shiftNumLock) != 0) != shift;
      stroke = digits ? row[1] : row[0];
    } else {
      stroke = row[0];
    }
  }
  if (stroke == 0) return false;
  *keystroke = stroke;
  return true;
}

// The keypad's digits by scan code, 0-9.
static constexpr unsigned char keypadDigits[] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                 0x4C, 0x4D, 0x47, 0x48, 0x49};

static constexpr bool digitsOnTheKeypad() {
  for (unsigned char scanCode : keypadDigits)
    if (scanCode < firstKeypadKey || scanCode > lastKeypadKey) return false;
  return sizeof keypadDigits == 10;
}
static_assert(digitsOnTheKeypad(), "ten digits, all of them keypad keys");

// Keys that only change the shift state; the BIOS handles them before any other key:
// Ctrl, left Shift, right Shift, Alt, Caps Lock, Num Lock and Scroll Lock.
static bool isShiftKey(PcKey key) {
  switch (key.scanCode) {
    case 0x1D:
    case 0x38:
      return true;
    case 0x2A:
    case 0x36:
    case 0x3A:
    case 0x45:
    case 0x46:
      return !key.extended;
    default:
      return false;
  }
}

bool keyboardAltTyping(PcKey key, unsigned char shiftFlags) {
  if (!(shiftFlags & shiftAlt)) return false;
  for (unsigned digit = 0; digit < 10; digit++) {
    if (!key.extended && keypadDigits[digit] == key.scanCode) {
      keyboard.altNumber = (unsigned char)(keyboard.altNumber * 10 + digit);
      return true;
    }
  }
  if (!isShiftKey(key)) keyboard.altNumber = 0;
  return false;
}

bool keyboardKeyReleased(PcKey key, unsigned short *keystroke) {
  if (key.scanCode != 0x38) return false;
  unsigned char typed = keyboard.altNumber;
  keyboard.altNumber = 0;
  if (typed == 0) return false;
  *keystroke = typed;
  return true;
}

bool isBreakKey(PcKey key, unsigned char shiftFlags) {
  return (shiftFlags & shiftCtrl) &&
         (key.scanCode == 0x46 || (key.scanCode == 0x45 && key.extended));
}
