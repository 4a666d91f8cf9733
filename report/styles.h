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
  bool plainText;  // no codes at all: a caller's | and @ cannot be kept apart by one
};

extern ReportStyle reportStyle;

// Each fills the fields its style defines, and plainText; the others keep earlier values.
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
// caller, so it must command neither their terminal nor the board that shows it: a control
// byte (00h-1Fh, 7Fh) is shown as a blank, and each | and @, the bytes the boards' own
// codes begin with, is followed by the code of the colour in force there. In a plain-text
// style, which has no code to follow them with, a | shows as B3h and an @ that a code could
// begin at as A6h (markCodeBeginnings in styles.cpp says which).

// The bytes of a caller's text that the rule changes: the control bytes, 7Fh, | and @.
inline bool callersChange(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F || byte == '@' || byte == '|';
}

// callersChange for 16 bytes at once, which the compiler keeps in one vector register where
// the processor has them: changes gets 0FFh at each byte the rule changes, and at } and ~
// as well, which the test leaves to the rule. The vectors go by pointer: a 16-bit build has
// no vector registers to hand them over in.
typedef unsigned char ByteVector __attribute__((vector_size(16)));
inline void callersChanges(const ByteVector *bytes, ByteVector *changes) {
  ByteVector b = *bytes;
  *changes = (ByteVector)((b < 0x20) | ((b | 3) == 0x7F) | (b == '@'));
}

// The room putShownBytes needs for length bytes: each may become a byte and a code, and the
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
