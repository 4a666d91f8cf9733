// Every line of the console transcript: each is a const table of pieces (colour, bytes),
// written by one routine and ended with a line end. The board name is the one text from
// outside; writeCodedToConsole turns its colour codes into console colours. Every console
// operation is checked like a file operation.
#include "transcript.h"

#include "config.h"
#include "errors.h"
#include "platform.h"
#include "styles.h"

const unsigned long locConsoleColour = 0x00010010UL, locConsoleWrite = 0x00010020UL;
const unsigned long locConsoleLineEnd = 0x00010030UL;

// The console helpers check every operation, as the file helpers do.
static void consoleColour(unsigned char colour) {
  checkOperation(consoleSetColour(colour), locConsoleColour);
}

// Bytes as they stand: code page 437, shown as glyphs by the platform.
static void consoleBytes(const unsigned char *bytes, unsigned length) {
  checkOperation(consoleWrite(bytes, length), locConsoleWrite);
}

// The console has no padding: a code only changes the foreground colour. The bytes
// between codes go out in one write, the byte after a code with them.
void writeCodedToConsole(const Text *text) {
  const unsigned char *bytes = text->bytes;
  // The analyser cannot see that a line written without values (writeLine) holds no
  // piece that reads one.
  // NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
  const unsigned length = text->length;
  unsigned position = 0, start = 0;
  while (position < length) {
    if (bytes[position] != '`') {
      ++position;
      continue;
    }
    if (position > start) consoleBytes(bytes + start, position - start);
    ++position;
    if (position < length) {
      unsigned char colour = codeColour(bytes[position]);
      if (colour != 0) consoleColour(colour);
    }
    // The byte after the code is shown as it stands, even a backquote.
    start = position + 1;
    position += 2;
  }
  if (start < length) consoleBytes(bytes + start, length - start);
}

// The one writer of transcript lines; the board name comes in as values[0]. The bytes
// between two colour changes go to the console in one write (a run longer than the
// buffer, which no line has, in several).
static void writeTranscriptLine(const Piece *pieces, unsigned count, const Text *values) {
  unsigned char run[80];
  unsigned fill = 0;
  for (const Piece *p = pieces; p < pieces + count; ++p) {
    if (fill != 0 && (p->code != codeNone || p->kind == pieceCoded)) {
      consoleBytes(run, fill);
      fill = 0;
    }
    if (p->code != codeNone) consoleColour(p->code);
    if (p->kind == pieceCoded) writeCodedToConsole(&values[p->number]);
    for (unsigned n = p->kind == pieceBytes ? p->number : 0; n > 0; --n)
      for (unsigned i = 0; i < p->length; ++i) {
        if (fill == sizeof run) {
          consoleBytes(run, fill);
          fill = 0;
        }
        run[fill++] = (unsigned char)p->bytes[i];
      }
  }
  if (fill != 0) consoleBytes(run, fill);
  checkOperation(consoleLineEnd(), locConsoleLineEnd);
}

// Lines without a text from outside.
template <unsigned n>
static void writeLine(const Piece (&pieces)[n]) {
  writeTranscriptLine(pieces, n, nullptr);
}

// The frame is open on the right: a corner and 47 single rules.
static const Piece topFrame[] = {piece(colourLightBlue, "\xDA"), repeated(codeNone, "\xC4", 47)};
static const Piece separator[] = {piece(colourLightBlue, "\xC3"), repeated(codeNone, "\xC4", 47)};
static const Piece bottomFrame[] = {piece(colourLightBlue, "\xC0"), repeated(codeNone, "\xC4", 47)};

// TOLVANE_VERSION is the project's version, defined by the build.
static const Piece programLine[] = {piece(colourLightBlue, "\xB3 "), piece(colourWhite, "\xFE "),
                                    piece(colourLightRed, "Tolvane v" TOLVANE_VERSION)};
static const Piece authorLine[] = {piece(colourLightBlue, "\xB3 "), piece(colourWhite, "\xFE "),
                                   piece(colourCyan, "Varnock Stats Generator by Quenby")};
static const Piece configMissing[] = {piece(colourLightBlue, "\xB3 "),
                                      piece(colourLightGreen, configMissingWords)};
static const Piece boardNameMissing[] = {piece(colourLightBlue, "\xB3 "),
                                         piece(colourLightGreen, boardNameMissingWords)};
static const Piece boardLine[] = {piece(colourLightBlue, "\xB3 "),
                                  piece(colourGreen, "Reports for "), codedValue(codeNone, 0)};
static const Piece doubleRule[] = {piece(colourLightBlue, "\xB3 "),
                                   repeated(colourWhite, "\xC4", 2), repeated(codeNone, "\xCD", 42),
                                   repeated(codeNone, "\xC4", 2)};
static const Piece closingLine[] = {piece(colourLightBlue, "\xB3 "),
                                    piece(colourLightGreen, "Flirting with Zoriel")};
static const Piece doneLine[] = {
    piece(colourLightBlue, "\xB3 "),    piece(colourYellow, "Done "),
    piece(colourMagenta, "\xFE"),       piece(colourLightMagenta, "\xFE\xFE"),
    piece(colourWhite, "\xFE\xFE\xFE"), piece(colourLightMagenta, "\xFE\xFE"),
    piece(colourMagenta, "\xFE")};

// The frame top and the program's two title lines, before anything is read.
void writeBanner() {
  writeLine(topFrame);
  writeLine(programLine);
  writeLine(authorLine);
}

// Without tolvane.cfg the run ends here, with the frame closed.
void writeConfigMissing() {
  writeLine(separator);
  writeLine(configMissing);
  writeLine(bottomFrame);
}

// Without varnock.cfg the run goes on with an empty board name.
void writeBoardNameMissing() {
  writeLine(separator);
  writeLine(boardNameMissing);
}

// The board name in its own colours, then the double rule.
void writeBoardLines() {
  writeLine(separator);
  Text name;
  trimRight(&generatorConfig.bbsName, &name);
  writeTranscriptLine(boardLine, sizeof boardLine / sizeof boardLine[0], &name);
  writeLine(doubleRule);
}

// Stands on the screen while its report is written.
void writeAnnouncement(const Piece *announcement) {
  const Piece line[] = {piece(colourLightBlue, "\xB3 "), *announcement};
  writeLine(line);
}

// After each report's last byte, and once more at the end of the run.
void writeDoneLine() { writeLine(doneLine); }

// The last message and the bottom of the frame.
void writeClosingLines() {
  writeLine(closingLine);
  writeDoneLine();
  writeLine(bottomFrame);
}
