// The six style setters, the colour-code language and the rule for callers' text. A
// setter copies its style's codes from the constant tables below into the one current
// ReportStyle (fields it does not define keep earlier values). expandCodes turns a
// backquote and a code character ("1"-"9", "0", "!", "@", "#", "$", "%" for colours 1-15)
// into the style's code; codeColour reads the same characters for the console.
// putShownBytes, and expandCodes for a caller's text, write it a byte at a time so that it
// commands no reader and no board.
#include "styles.h"

#include "platform.h"

ReportStyle reportStyle;

// Colour codes per style, indexed by colour number; entry 0 is unused.
static const char ansiColours[16][8] = {
    "",           "\x1B[0;34m", "\x1B[0;32m", "\x1B[0;36m", "\x1B[0;31m", "\x1B[0;35m",
    "\x1B[0;33m", "\x1B[0m",    "\x1B[1;30m", "\x1B[1;34m", "\x1B[1;32m", "\x1B[1;36m",
    "\x1B[1;31m", "\x1B[1;35m", "\x1B[1;33m", "\x1B[1;37m",
};
static const char avatarColours[16][4] = {
    "",
    "\x16\x01\x01",
    "\x16\x01\x02",
    "\x16\x01\x03",
    "\x16\x01\x04",
    "\x16\x01\x05",
    "\x16\x01\x06",
    "\x16\x01\x07",
    "\x16\x01\x08",
    "\x16\x01\x09",
    "\x16\x01\x0A",
    "\x16\x01\x0B",
    "\x16\x01\x0C",
    "\x16\x01\x0D",
    "\x16\x01\x0E",
    "\x16\x01\x0F",
};
// Maximus: 80h plus the colour number, except colour 5, which its readers take as 05h.
static const char maximusColours[16][5] = {
    "",
    "\x16\x01\x10\x81",
    "\x16\x01\x10\x82",
    "\x16\x01\x10\x83",
    "\x16\x01\x10\x84",
    "\x16\x01\x10\x05",
    "\x16\x01\x10\x86",
    "\x16\x01\x10\x87",
    "\x16\x01\x10\x88",
    "\x16\x01\x10\x89",
    "\x16\x01\x10\x8A",
    "\x16\x01\x10\x8B",
    "\x16\x01\x10\x8C",
    "\x16\x01\x10\x8D",
    "\x16\x01\x10\x8E",
    "\x16\x01\x10\x8F",
};
static const char pcboardColours[16][5] = {
    "",     "@X01", "@X02", "@X03", "@X04", "@X05", "@X06", "@X07",
    "@X08", "@X09", "@X0A", "@X0B", "@X0C", "@X0D", "@X0E", "@X0F",
};
static const char wildcatColours[16][5] = {
    "",     "@01@", "@02@", "@03@", "@04@", "@05@", "@06@", "@07@",
    "@08@", "@09@", "@0A@", "@0B@", "@0C@", "@0D@", "@0E@", "@0F@",
};

// Kept to codeLimit, which every room for codes in the report counts on.
static void copyCode(Text *field, const char *code) {
  textClear(field);
  textAppendBytes(field, (const unsigned char *)code, charsLength(code), codeLimit);
}

// Colour number 0 has no code: entries 1 to 15 only, each `size` bytes apart.
static void copyColours(const char *colours, unsigned size) {
  for (unsigned n = 1; n <= 15; ++n) copyCode(&reportStyle.colourCodes[n], colours + n * size);
}

// A code longer than codeLimit would be cut: the compiler refuses it instead.
template <unsigned n>
static inline void setCode(Text *field, const char (&code)[n]) {
  static_assert(n - 1 <= codeLimit, "a style's code is longer than codeLimit");
  copyCode(field, code);
}
template <unsigned size>
static inline void setColours(const char (&colours)[16][size]) {
  static_assert(size - 1 <= codeLimit, "a style's colour code is longer than codeLimit");
  copyColours(colours[0], size);
}

// ANSI readers take ESC [, SGR numbers and m for a colour, ESC [2J to clear.
void useAnsiStyle() {
  setCode(&reportStyle.clearCode, "\x1B[2J");
  reportStyle.plainText = false;
  setColours(ansiColours);
}

// Plain text: every code empty, so codes in names vanish without a trace.
void useAsciiStyle() {
  setCode(&reportStyle.clearCode, "");
  reportStyle.plainText = true;
  for (unsigned n = 1; n <= 15; ++n) setCode(&reportStyle.colourCodes[n], "");
}

// Avatar readers take 16h 01h and the attribute byte.
void useAvatarStyle() {
  setCode(&reportStyle.clearCode, "\x0C");
  reportStyle.plainText = false;
  setColours(avatarColours);
}

// Maximus readers take 16h 01h 10h and the attribute; 01h pauses.
void useMaximusStyle() {
  setCode(&reportStyle.clearCode, "\x0C");
  reportStyle.plainText = false;
  setColours(maximusColours);
  setCode(&reportStyle.pauseCode, "\x01");
}

// PCBoard takes @X and the attribute in hex, and @WORD@ as a macro.
void usePcboardStyle() {
  setCode(&reportStyle.clearCode, "@CLS@");
  reportStyle.plainText = false;
  setColours(pcboardColours);
  setCode(&reportStyle.pauseCode, "@PAUSE@");
}

// Wildcat takes @, the attribute in hex and @, and @WORD@ as a macro.
void useWildcatStyle() {
  setCode(&reportStyle.clearCode, "@CLS@");
  reportStyle.plainText = false;
  setColours(wildcatColours);
  setCode(&reportStyle.pauseCode, "@PAUSE@");
}

unsigned char codeColour(unsigned char code) {
  if (code >= '1' && code <= '9') return (unsigned char)(code - '0');
  switch (code) {
    case '0':
      return colourLightGreen;
    case '!':
      return colourLightCyan;
    case '@':
      return colourLightRed;
    case '#':
      return colourLightMagenta;
    case '$':
      return colourYellow;
    case '%':
      return colourWhite;
    default:
      return 0;
  }
}

static_assert(codeLimit <= 16, "a code is copied 16 bytes at a time");
unsigned char *putColourCode(unsigned char *out, unsigned char colour) {
  const Text *code = &reportStyle.colourCodes[colour];
  __builtin_memcpy(out, code->bytes, 16);
  return out + code->length;
}

// One byte of a caller's text as the other callers are shown it: a control byte as a
// blank, and a | or an @ followed by the code in force, so that no code of the style or of
// the board can begin at it.
static inline unsigned char *putShownByte(unsigned char *out, unsigned char byte,
                                          unsigned char colour) {
  if (byte < 0x20 || byte == 0x7F) byte = ' ';
  *out++ = byte;
  if (byte == '|' || byte == '@') out = putColourCode(out, colour);
  return out;
}

// A plain-text style has no code to follow a | or an @ with, so they change instead, and
// no other glyph does: every | becomes B3h, the same bar; an @ becomes A6h where a code
// could begin at it, that is where an X follows it (PCBoard's colours) or another @
// before the next blank (a macro, an @-code, Wildcat's colours). The bytes after a field
// are blanks or the sex column, which hold no @ and give no X.
static void markCodeBeginnings(unsigned char *from, const unsigned char *end) {
  for (; from < end; ++from) {
    if (*from == '|') *from = 0xB3;
    if (*from != '@') continue;
    for (const unsigned char *next = from + 1; next < end && *next != ' '; ++next)
      if (*next == '@' || (next == from + 1 && (*next | 0x20) == 'x')) {
        *from = 0xA6;
        break;
      }
  }
}

unsigned char *putShownBytes(const unsigned char *bytes, unsigned length, unsigned char colour,
                             unsigned char *out) {
  unsigned char *start = out;
  for (unsigned i = 0; i < length; ++i) out = putShownByte(out, bytes[i], colour);
  if (reportStyle.plainText) markCodeBeginnings(start, out);
  return out;
}

// A code is the backquote, its code character and the byte after it, which goes out as it
// stands even when it is a backquote. The padding's blanks take part in the scan like the
// text's own bytes, though being blanks they never start a code.
unsigned char *expandCodes(const unsigned char *bytes, unsigned length, bool padForCodes,
                           unsigned char callersColour, unsigned char *out) {
  const bool callers = callersColour != codeNone;
  unsigned char *start = out;
  unsigned char inForce = callersColour;
  unsigned end = length;  // grows by the padding, which lies past the text's own bytes
  unsigned position = 0;
  while (position < length) {
    unsigned char byte = bytes[position++];
    if (byte == '`') {
      // A backquote: its code character, then the byte after it.
      unsigned char colour = position < length ? codeColour(bytes[position]) : 0;
      ++position;
      if (padForCodes) end = end + 2 <= 255 ? end + 2 : 255;
      if (colour != 0) {
        out = putColourCode(out, colour);
        inForce = colour;
      }
      if (position >= end) break;
      byte = position < length ? bytes[position] : ' ';
      ++position;
    }
    if (callers)
      out = putShownByte(out, byte, inForce);
    else
      *out++ = byte;
  }
  // The padding's blanks, 16 at a time, into the 16 bytes of room past the end.
  unsigned char *padded = out + (end > position ? end - position : 0);
  for (; out < padded; out += 16) __builtin_memset(out, ' ', 16);
  if (callers && reportStyle.plainText) markCodeBeginnings(start, padded);
  return padded;
}
