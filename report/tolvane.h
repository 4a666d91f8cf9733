// The global records of tolvane and the routines that share them.
//
// Data flow: runTolvane (tolvane.cpp) drives the run. tolvane.cfg and varnock.cfg fill the
// one GeneratorConfig (config.cpp); for each configured report a style setter fills the one
// current ReportStyle (styles.cpp), and writeReport (report.cpp) reads players.dat record
// by record into the one PlayerRecord (playerfile.cpp) while it writes the report file
// through a 128-byte buffer. The transcript (transcript.cpp) goes to the console. The
// fixed lines of both are tables of Pieces (below). Every state starts zeroed.
//
// Freestanding: this header and every file that includes it use no hosted library.
#ifndef TOLVANE_TOLVANE_H
#define TOLVANE_TOLVANE_H

#include "platform.h"

// A code page 437 string of at most 255 bytes; a field's own maximum is kept by its writer.
struct Text {
  unsigned length;
  unsigned char bytes[255];
};

struct GeneratorConfig {
  Text ansiReportPath;     // up to 255
  Text asciiReportPath;    // up to 255
  Text avatarReportPath;   // up to 50
  Text maximusReportPath;  // up to 50
  Text pcboardReportPath;  // up to 50
  Text wildcatReportPath;  // up to 50
  Text gameDirectory;      // up to 255, a plain prefix
  Text bbsName;            // up to 50
};

struct ReportStyle {
  Text clearCode;
  Text colourCodes[16];  // entries 1-15; entry 0 is never used
  Text pauseCode;
};

const unsigned playerRecordSize = 240;

struct PlayerRecord {
  unsigned char bytes[playerRecordSize];
};

// Offsets and widths of the player record fields that the report shows.
const unsigned aliasOffset = 0, aliasWidth = 15;
const unsigned sexOffset = 31;
const unsigned aliveOffset = 37;
const unsigned laidOffset = 42, laidWidth = 3;
const unsigned escOffset = 46;
const unsigned expOffset = 66, expWidth = 8;
const unsigned lvlOffset = 74, lvlWidth = 2;
const unsigned lastplayOffset = 76, lastplayWidth = 10;
const unsigned killsOffset = 89, killsWidth = 3;

extern GeneratorConfig generatorConfig;
extern ReportStyle reportStyle;
extern PlayerRecord playerRecord;
extern long totalPlayers, malePlayers, femalePlayers;

// Stable locations of the checked operations, shown in the run-time error line as
// SSSS:OOOO: the high half names the routine's file, the low half the call site.
enum Location : unsigned long {
  locConsoleColour = 0x00010010UL,
  locConsoleWrite = 0x00010020UL,
  locConsoleLineEnd = 0x00010030UL,
  locConfigRead = 0x00020010UL,
  locConfigClose = 0x00020020UL,
  locBbsNameRead = 0x00020030UL,
  locBbsNameClose = 0x00020040UL,
  locPlayerOpen = 0x00030010UL,
  locPlayerSize = 0x00030020UL,
  locPlayerRead = 0x00030030UL,
  locPlayerShortRead = 0x00030040UL,
  locPlayerClose = 0x00030050UL,
  locReportCreate = 0x00050010UL,
  locReportWrite = 0x00050020UL,
  locReportShortWrite = 0x00050030UL,
  locReportFinalWrite = 0x00050040UL,
  locReportFinalShortWrite = 0x00050050UL,
  locReportClose = 0x00050060UL,
  locReportNamesPlayerFile = 0x00050070UL,
};

// One piece of a report or transcript line: an optional style code (a colour, or the
// clear or pause code), then bytes. The bytes are a constant written `number` times, a
// player record field, or a text the caller hands in with the line. The fixed layouts are
// const tables of pieces, each written by one routine (putPieces for the report,
// writeTranscriptLine for the console).
enum PieceKind : unsigned char {
  pieceBytes,       // bytes, `number` times
  pieceField,       // `length` bytes of the player record from offset `number`
  pieceValue,       // the caller's text `number`, as it stands
  pieceCoded,       // that text with its colour codes expanded
  pieceCodedField,  // a field with its colour codes expanded, two blanks added per code
                    // so that it keeps its width
  pieceWhen,        // the record byte at `number` is bytes[0]: the next piece, else the one after
};

// Style codes a piece can start with; 1-15 are the colour numbers (black is never set).
enum StyleCode : unsigned char {
  codeNone = 0,
  codeClear = 16,
  codePause = 17,
};

struct Piece {
  const char *bytes;
  unsigned char code;    // StyleCode or colour number, sent before the bytes
  unsigned char kind;    // PieceKind
  unsigned char number;  // times the bytes are written, the record offset, or the text's number
  unsigned char length;  // the bytes' length, or the field's width
};

// Table entries, so that every length is counted by the compiler.
template <unsigned n>
constexpr Piece piece(unsigned char code, const char (&bytes)[n]) {
  return {bytes, code, pieceBytes, 1, (unsigned char)(n - 1)};
}
template <unsigned n>
constexpr Piece repeated(unsigned char code, const char (&bytes)[n], unsigned char count) {
  return {bytes, code, pieceBytes, count, (unsigned char)(n - 1)};
}
constexpr Piece field(unsigned char code, unsigned offset, unsigned width) {
  return {"", code, pieceField, (unsigned char)offset, (unsigned char)width};
}
constexpr Piece value(unsigned char code, unsigned char number) {
  return {"", code, pieceValue, number, 0};
}
constexpr Piece codedValue(unsigned char code, unsigned char number) {
  return {"", code, pieceCoded, number, 0};
}
constexpr Piece codedField(unsigned char code, unsigned offset, unsigned width) {
  return {"", code, pieceCodedField, (unsigned char)offset, (unsigned char)width};
}
constexpr Piece when(unsigned offset, const char (&byte)[2]) {
  return {byte, codeNone, pieceWhen, (unsigned char)offset, 1};
}

// Every exit status that is not an error number.
const unsigned char statusDone = 0;
const unsigned char statusBreak = 255;

// tolvane.cpp: the run and its failure path.
[[noreturn]] void runtimeError(unsigned number, unsigned long location);
void checkBreak();
void checkOperation(unsigned error, unsigned long location);

// transcript.cpp: every line of the console transcript.
void consoleColour(unsigned char colour);
void consoleBytes(const unsigned char *bytes, unsigned length);
void writeTranscriptLine(const Piece *pieces, unsigned count, const Text *values);
void writeBanner();
void writeConfigMissing();
void writeBoardNameMissing();
void writeBoardLines();
void writeAnnouncement(const Piece *announcement);
void writeDoneLine();
void writeClosingLines();

// Where a word holds 8 bytes: the high bit of every byte of `word` that is a backquote,
// exact up to the lowest one (bytes above it may be flagged too). A byte equals the
// backquote when it is zero after an exclusive or, and (x - ones) & ~x & highs flags the
// zero bytes.
inline unsigned long backquoteFlags(unsigned long word) {
  const unsigned long ones = ~0ul / 255, highs = ones << 7, x = word ^ ones * '`';
  return (x - ones) & ~x & highs;
}

// text.cpp: the text helpers.
void textClear(Text *text);
void textAppendBytes(Text *text, const unsigned char *bytes, unsigned length, unsigned maximum);
void textAppendChars(Text *text, const char *chars);
void textJoin(const Text *prefix, const char *name, Text *result);
unsigned charsLength(const char *chars);
void trimRight(const Text *text, Text *result);
void longToText(long value, Text *result);

// config.cpp
bool loadGeneratorConfig();
bool loadBbsName();

// playerfile.cpp
void openPlayerFile(const Text *gameDirectory);
bool playerFileAtEnd();
void readPlayerRecord();
bool isDeletedRecord(const PlayerRecord *record);
bool pathNamesPlayerFile(const Text *path);
void closePlayerFile();

// styles.cpp
void useAnsiStyle();
void useAsciiStyle();
void useAvatarStyle();
void useMaximusStyle();
void usePcboardStyle();
void useWildcatStyle();
void writeCodedToReport(const Text *text, bool padForCodes);
unsigned char *expandCodes(const unsigned char *bytes, unsigned length, bool padForCodes,
                           unsigned char *out);
void writeCodedToConsole(const Text *text);

// report.cpp. writeReport leaves both files open: the transcript's Done line comes after
// the report's last byte and before finishReport flushes the last block and closes them.
void writeReport(const Text *path, bool withPause);
void finishReport();
void openReportFile(const Text *path);
void closeReportFile();

// The report's bytes wait in a buffer until a whole block of 128 is there; writeReport
// hands every whole block to the file system before each next file or console operation,
// so the writes are the 128-byte blocks that a buffer of that size hands over, at the
// same moments.
// The buffer's end, with room for at least `needed` bytes (at most 1024): whole blocks go to
// the file system first when there is less. reportCommit ends what was written there.
unsigned char *reportReserve(unsigned needed);
void reportCommit(const unsigned char *end);

#endif
