// The six report styles and the colour-code language: the one current ReportStyle that a
// setter fills, and the expansion of backquote codes into the style's codes.
#ifndef TOLVANE_STYLES_H
#define TOLVANE_STYLES_H

#include "text.h"

// The most bytes a code of a style holds; setters keep no more.
const unsigned codeLimit = 10;

struct ReportStyle {
  Text clearCode;
  Text colourCodes[16];  // entries 1-15; entry 0 is never used
  Text pauseCode;
};

extern ReportStyle reportStyle;

// Each fills the fields its style defines; the others keep earlier values.
void useAnsiStyle();
void useAsciiStyle();
void useAvatarStyle();
void useMaximusStyle();
void usePcboardStyle();
void useWildcatStyle();

// The colour number a code character after a backquote selects, 0 for none.
unsigned char codeColour(unsigned char code);

// True when the bytes hold a backquote, so that expandCodes would change them.
bool holdsCodes(const unsigned char *bytes, unsigned length);

// The room expandCodes needs at out for a text of length bytes (at most 255). A code takes
// three bytes of the text (the backquote, its character and the byte after it), the last
// one at least one, and becomes at most codeLimit bytes; the text's other bytes, with the
// padding, are at most 255 less two per code; and the copies may write 16 bytes past the end.
constexpr unsigned expandedRoom(unsigned length) {
  unsigned codes = (length + 2) / 3, plain = 255 - 2 * codes;
  return (length < plain ? length : plain) + codeLimit * codes + 16;
}

// Writes the text at out with its colour codes replaced by the current style's; with
// padForCodes each code adds two blanks at the end (up to 255 bytes in all), so that the
// text keeps its width. out must have expandedRoom(length) bytes of room. Returns the end
// of what was written.
unsigned char *expandCodes(const unsigned char *bytes, unsigned length, bool padForCodes,
                           unsigned char *out);

#endif
