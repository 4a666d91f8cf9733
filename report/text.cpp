// Building, joining and trimming Texts, and numbers as text. Every routine takes its
// Texts by pointer and writes only its result; a Text never grows past 255 bytes or past
// the maximum its writer gives.
#include "text.h"

// No hosted strlen in a freestanding build.
unsigned charsLength(const char *chars) {
  unsigned n = 0;
  while (chars[n] != 0) ++n;
  return n;
}

void textClear(Text *text) { text->length = 0; }

// Appends while the text stays within maximum (and never past 255), dropping the rest.
void textAppendBytes(Text *text, const unsigned char *bytes, unsigned length, unsigned maximum) {
  if (maximum > 255) maximum = 255;
  if (text->length >= maximum) return;
  if (length > maximum - text->length) length = maximum - text->length;
  for (unsigned i = 0; i < length; ++i) text->bytes[text->length + i] = bytes[i];
  text->length += length;
}

// Fixed pieces of a line, up to the 255 a text holds.
static void textAppendChars(Text *text, const char *chars) {
  textAppendBytes(text, (const unsigned char *)chars, charsLength(chars), 255);
}

// A working copy, so the original field stays as it was read.
static void textCopy(Text *to, const Text *from) {
  to->length = 0;
  textAppendBytes(to, from->bytes, from->length, 255);
}

// The game's files: the directory prefix as configured, then the file's name.
void textJoin(const Text *prefix, const char *name, Text *result) {
  textCopy(result, prefix);
  textAppendChars(result, name);
}

// Only blanks (20h) count: a tab at the end stays.
void trimRight(const Text *text, Text *result) {
  unsigned length = text->length;
  while (length > 0 && text->bytes[length - 1] == ' ') --length;
  textClear(result);
  textAppendBytes(result, text->bytes, length, 255);
}

// Plain decimal, down to the smallest 32-bit value.
void longToText(long value, Text *result) {
  unsigned char digits[24];
  unsigned count = 0;
  // The magnitude as unsigned, so the smallest value has a positive counterpart.
  unsigned long magnitude = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
  do {
    digits[count++] = (unsigned char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  textClear(result);
  if (value < 0) result->bytes[result->length++] = '-';
  while (count > 0) result->bytes[result->length++] = digits[--count];
}
