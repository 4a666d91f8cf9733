// The global records of tolvane and the routines that share them.
//
// Data flow: tolvane.cfg and varnock.cfg fill the one GeneratorConfig (config.cpp); for
// each configured report a style setter fills the one current ReportStyle (styles.cpp),
// and writeReport (report.cpp) reads players.dat record by record into the one
// PlayerRecord (playerfile.cpp) while it writes the report file through a 128-byte buffer.
// The transcript (tolvane.cpp) goes to the console. Every state starts zeroed.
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

// tolvane.cpp: failure and break handling, console helpers.
[[noreturn]] void runtimeError(unsigned number, unsigned long location);
void checkBreak();
void checkOperation(unsigned error, unsigned long location);
void consoleColour(unsigned char colour);
void consoleBytes(const unsigned char *bytes, unsigned length);
void consoleChars(const char *chars);
void consoleNewLine();

// Text helpers (tolvane.cpp).
void textClear(Text *text);
void textAppendBytes(Text *text, const unsigned char *bytes, unsigned length, unsigned maximum);
void textAppendChars(Text *text, const char *chars);
void textAppendRepeat(Text *text, unsigned char byte, unsigned count);
void textCopy(Text *to, const Text *from);
unsigned charsLength(const char *chars);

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
void writeCodedToConsole(const Text *text);

// report.cpp
void writeReport(const Text *path, bool withPause);
void openReportFile(const Text *path);
void closeReportFile();
void reportPutBytes(const unsigned char *bytes, unsigned length);
void trimRight(const Text *text, Text *result);
void longToText(long value, Text *result);
void writeDoneLine();

#endif
