// The six report styles, the colour-code language and the rule for callers' text: the one
// current ReportStyle that a setter fills, the expansion of backquote codes into the
// style's codes, and how a caller's bytes are written so that they command no reader.
#ifndef TOLVANE_STYLES_H
#define TOLVANE_STYLES_H

#include "text.h"

// The most bytes a code of a style holds; setters keep no more.
const unsigned codeLimit = 10;

struct ReportStyle {
  Text clearCode;
  Text colourCodes[16];  // entries 1-15; entry 0 is never used
  Text pauseCode;
  bool atBeginsCodes;  // a reader may take an @ as the start of a code or a macro
};

extern ReportStyle reportStyle;

// Each fills the fields its style defines, and atBeginsCodes; the others keep earlier values.
void useAnsiStyle();
void useAsciiStyle();
void useAvatarStyle();
void useMaximusStyle();
void usePcboardStyle();
void useWildcatStyle();

// The colour number a code character after a backquote selects, 0 for none.
unsigned char codeColour(unsigned char code);

// Writes the current style's code for a colour at out and returns its end. 16 bytes are
// copied and as many as the code has are kept: out needs 16 bytes of room.
unsigned char *putColourCode(unsigned char *out, unsigned char colour);

// A caller's text (a player's alias and the fields of the row) is shown to every other
// caller, so it must not command their software: a control byte (01h-1Fh, 7Fh) is shown as
// a blank, and where an @ may begin a code, each @ is followed by the code of the colour in
// force there, so that none can begin at it. NUL stays NUL.

// Where a word holds 8 bytes, its bytes are tested together: each test gives the high bit
// of every byte that passes it, exact up to the lowest one (bytes above it may be flagged
// too, by a borrow), so the lowest flag of several tests ored is exact as well. The tests
// are inline, so that a caller with a fixed width folds them into a few word operations.
typedef unsigned long TextWord;
const TextWord wordOnes = ~0ul / 255, wordHighs = wordOnes << 7;

// The bytes a caller's text is not copied as it stands at: a byte below 20h (NUL among
// them, though it is written as it stands), 7Fh, and in every style an @ and a backquote
// (the two bytes that are 40h after clearing the bit 20h). Each term is the test for
// zero bytes, (x - ones) & ~x, on a word whose sought bytes are zero (below 20h for the
// first).
inline TextWord callersFlags(TextWord word) {
  TextWord del = word ^ wordOnes * 0x7F, at = (word ^ wordOnes * '@') & ~(wordOnes * 0x20);
  return (((word - wordOnes * 0x20) & ~word) | ((del - wordOnes) & ~del) |
          ((at - wordOnes) & ~at)) &
         wordHighs;
}

inline bool callersStop(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F || byte == '@' || byte == '`';
}

// True when a caller's bytes can be copied as they stand: no byte that callersFlags flags.
// Up to 8 bytes are tested as one word filled up with a byte that is never flagged, up to
// 16 as two that may overlap.
inline bool shownAsTheyStand(const unsigned char *bytes, unsigned length) {
  const unsigned size = sizeof(TextWord);
  if (size == 8 && length <= 2 * size) {
    TextWord first = wordOnes * 'A', last = first;
    __builtin_memcpy(&first, bytes, length < size ? length : size);
    if (length <= size) return callersFlags(first) == 0;
    __builtin_memcpy(&last, bytes + length - size, size);
    return (callersFlags(first) | callersFlags(last)) == 0;
  }
  for (unsigned i = 0; i < length; ++i)
    if (callersStop(bytes[i])) return false;
  return true;
}

// The room putShownBytes needs for length bytes: each may become an @ and a code, and the
// copies may write 16 bytes past the end.
constexpr unsigned shownRoom(unsigned length) { return length * (1 + codeLimit) + 16; }

// Writes a caller's bytes at out as shown text, in colour; returns the end.
unsigned char *putShownBytes(const unsigned char *bytes, unsigned length, unsigned char colour,
                             unsigned char *out);

// The room expandCodes needs at out for a text of length bytes (at most 255). A caller's
// text needs shownRoom(length): its codes take no more than the bytes they stand for. In
// the sysop's own text, a code takes three bytes of the text (the backquote, its character
// and the byte after it), the last one at least one, and becomes at most codeLimit bytes;
// the text's other bytes, with the padding, are at most 255 less two per code; and the
// copies may write 16 bytes past the end.
constexpr unsigned expandedRoom(unsigned length, bool callers) {
  unsigned codes = (length + 2) / 3, plain = 255 - 2 * codes;
  return callers ? shownRoom(length) : (length < plain ? length : plain) + codeLimit * codes + 16;
}

// Writes the text at out with its colour codes replaced by the current style's; with
// padForCodes each code adds two blanks at the end (up to 255 bytes in all), so that the
// text keeps its width. callersColour is codeNone for the sysop's own text, written as it
// stands; for a caller's text it is the colour in force where the text begins, and the
// bytes are written as putShownBytes does, in the colour last selected. out must have
// expandedRoom(length, callersColour != codeNone) bytes of room. Returns the end of what
// was written.
unsigned char *expandCodes(const unsigned char *bytes, unsigned length, bool padForCodes,
                           unsigned char callersColour, unsigned char *out);

#endif
