// Texts: code page 437 strings of at most 255 bytes and the routines that build them; and
// the pieces that the fixed lines of the report and of the transcript are made of.
#ifndef TOLVANE_TEXT_H
#define TOLVANE_TEXT_H

// A field's own maximum is kept by its writer.
struct Text {
  unsigned length;
  unsigned char bytes[255];
};

void textClear(Text *text);
void textAppendBytes(Text *text, const unsigned char *bytes, unsigned length, unsigned maximum);
void textJoin(const Text *prefix, const char *name, Text *result);
unsigned charsLength(const char *chars);
void trimRight(const Text *text, Text *result);
void longToText(long value, Text *result);

// One piece of a line: an optional code (a colour number, 0 for none; the report adds codes
// of its own), then bytes: a constant written `number` times, or a text the caller hands in
// with the line, as it stands or with its colour codes expanded.
enum PieceKind : unsigned char {
  pieceBytes,
  pieceValue,
  pieceCoded,
};

const unsigned char codeNone = 0;

struct Piece {
  const char *bytes;
  unsigned char code;
  unsigned char kind;    // PieceKind
  unsigned char number;  // times the bytes are written, or the number of the caller's text
  unsigned char length;  // the bytes' length
};

// Table entries, so that every length is counted, and kept to a byte, by the compiler.
template <unsigned n>
constexpr Piece piece(unsigned char code, const char (&bytes)[n]) {
  static_assert(n - 1 <= 255, "a piece's bytes are at most 255");
  return {bytes, code, pieceBytes, 1, (unsigned char)(n - 1)};
}
template <unsigned n>
constexpr Piece repeated(unsigned char code, const char (&bytes)[n], unsigned char count) {
  static_assert(n - 1 <= 255, "a piece's bytes are at most 255");
  return {bytes, code, pieceBytes, count, (unsigned char)(n - 1)};
}
constexpr Piece value(unsigned char code, unsigned char number) {
  return {"", code, pieceValue, number, 0};
}
constexpr Piece codedValue(unsigned char code, unsigned char number) {
  return {"", code, pieceCoded, number, 0};
}

#endif
