// writeReport, trimRight, longToText: one player report file in the current style.
//
// Data flow: writeReport opens players.dat (playerfile.cpp), creates the report file and
// writes title, headings, the board line with the clock, one row per active record, the
// totals box and the notice. Every byte goes through the 128-byte buffer below, handed to
// the file system when it fills and at the close; a failure ends the run with the buffer
// unwritten, so a failed report keeps only the whole blocks that reached the disk.
#include "tolvane.h"

long totalPlayers, malePlayers, femalePlayers;

struct ReportFile {
  PlatformFile file;
  unsigned char buffer[128];
  unsigned fill;
};

static ReportFile reportFile;

// Hands the buffer to the file system; a write that stores less is a full disk (101).
static void flushReport(unsigned long writeLocation, unsigned long shortLocation) {
  unsigned written = 0;
  unsigned error = fileWrite(reportFile.file, reportFile.buffer, reportFile.fill, &written);
  checkOperation(error, writeLocation);
  if (written != reportFile.fill) runtimeError(errorShortWrite, shortLocation);
  reportFile.fill = 0;
}

// The only way bytes reach the report file: through the 128-byte buffer.
void reportPutBytes(const unsigned char *bytes, unsigned length) {
  for (unsigned i = 0; i < length; ++i) {
    reportFile.buffer[reportFile.fill++] = bytes[i];
    if (reportFile.fill == sizeof reportFile.buffer)
      flushReport(locReportWrite, locReportShortWrite);
  }
}

// Style codes and built texts go out unchanged.
static void putText(const Text *text) { reportPutBytes(text->bytes, text->length); }

// The fixed texts of the layout, as C strings in code page 437.
static void putChars(const char *chars) {
  reportPutBytes((const unsigned char *)chars, charsLength(chars));
}

// A colour change in the current style (empty in ASCII).
static void putColour(unsigned colour) { putText(&reportStyle.colourCodes[colour]); }

// Runs of blanks and rule characters.
static void putRepeat(unsigned char byte, unsigned count) {
  for (unsigned i = 0; i < count; ++i) reportPutBytes(&byte, 1);
}

// Counts and clock values, without padding.
static void putNumber(long value) {
  Text digits;
  longToText(value, &digits);
  putText(&digits);
}

// Record fields go out raw, NULs and control bytes included.
static void putField(unsigned offset, unsigned width) {
  reportPutBytes(&playerRecord.bytes[offset], width);
}

// Reports are DOS text: CR LF after every line.
static void putLineEnd() { putChars("\r\n"); }

// The frame's middle: grey, dark grey and grey runs of single rules.
static void putRuleMiddle() {
  putColour(colourLightGrey);
  putRepeat(0xC4, 19);
  putColour(colourDarkGrey);
  putRepeat(0xC4, 29);
  putColour(colourLightGrey);
  putRepeat(0xC4, 19);
}

// Opens a box: degree signs at the corners.
static void putUpperRule() {
  putColour(colourWhite);
  putChars("\xFA\xF9\xF8\xC4\xC4");
  putRuleMiddle();
  putColour(colourWhite);
  putChars("\xC4\xC4\xF8\xF9\xFA");
  putLineEnd();
}

// Closes a box: full stops where the upper rule has degree signs.
static void putLowerRule() {
  putColour(colourWhite);
  putChars("\xFA\xF9.\xC4\xC4");
  putRuleMiddle();
  putColour(colourWhite);
  putChars("\xC4\xC4.\xF9\xFA");
  putLineEnd();
}

// Lines 2 and 4 differ only in their corners and the dot or degree sign of their ornaments.
static void putHeadingFrame(const char *leftCorner, const char *leftOrnament,
                            const char *rightOrnament, const char *rightCorner) {
  putColour(colourWhite);
  putChars(leftCorner);
  putColour(colourLightGrey);
  putChars(leftOrnament);
  putColour(colourDarkGrey);
  putRepeat(0xC4, 29);
  putColour(colourLightGrey);
  putChars(rightOrnament);
  putChars("   \xC4   \xC4  \xC4");
  putColour(colourWhite);
  putChars(rightCorner);
  putLineEnd();
}

// Lines 1 to 4; the clear code comes first so it shares the title's line.
static void putHeadings() {
  putText(&reportStyle.clearCode);
  putColour(colourWhite);
  putRepeat(' ', 26);
  putColour(colourYellow);
  putChars("\xFE ");
  putColour(colourMagenta);
  putChars("Varnock Player Report");
  putColour(colourYellow);
  putChars(" \xFE");
  putLineEnd();
  putHeadingFrame("\xDA\xC4\xC4\xC4\xC4 ", "\xC4  \xC4   \xC4   \xFA\xF9\xF8\xC4\xC4\xC4\xC4",
                  "\xC4\xC4\xC4\xC4\xF8\xF9\xFA", " \xC4\xC4\xC4\xC4\xBF");
  putColour(colourLightMagenta);
  putChars("  Alias          Sex    Exp      Kills  Lvl  Esc   Laid   Alive  Lastplay");
  putLineEnd();
  putHeadingFrame("\xC0\xC4\xC4\xC4\xC4 ", "\xC4  \xC4   \xC4   \xFA\xF9.\xC4\xC4\xC4\xC4",
                  "\xC4\xC4\xC4\xC4.\xF9\xFA", " \xC4\xC4\xC4\xC4\xD9");
}

// Time and date come from one reading, so 23:59 never meets the next day's date.
static void putBoardLine() {
  ClockReading now;
  clockRead(&now);
  putColour(colourLightBlue);
  putChars("  Report generated for ");
  Text name;
  trimRight(&generatorConfig.bbsName, &name);
  writeCodedToReport(&name, false);
  putColour(colourLightBlue);
  putChars(" at ");
  putColour(colourWhite);
  putNumber(now.hour);
  putChars(":");
  if (now.minute < 10) putChars("0");
  putNumber(now.minute);
  putColour(colourLightBlue);
  putChars(" on ");
  putColour(colourWhite);
  putNumber(now.month);
  putChars("/");
  putNumber(now.day);
  putChars("/");
  putNumber(now.year);
  putLineEnd();
}

// One row per counted record; the alias keeps 15 columns whatever codes it holds.
static void putPlayerRow() {
  putColour(colourWhite);
  putChars("\xB3 ");
  Text alias;
  textClear(&alias);
  textAppendBytes(&alias, &playerRecord.bytes[aliasOffset], aliasWidth, 255);
  writeCodedToReport(&alias, true);
  if (playerRecord.bytes[sexOffset] == 'M') {
    putColour(colourYellow);
    putChars("Male   ");
    ++malePlayers;
  } else {
    putColour(colourLightGreen);
    putChars("Female ");
    ++femalePlayers;
  }
  putColour(colourLightCyan);
  putField(expOffset, expWidth);
  putChars(" ");
  putColour(colourLightRed);
  putField(killsOffset, killsWidth);
  putChars("    ");
  putColour(colourLightGreen);
  putField(lvlOffset, lvlWidth);
  putChars("   ");
  putColour(colourLightMagenta);
  putField(escOffset, 1);
  putChars("     ");
  putColour(colourCyan);
  putField(laidOffset, laidWidth);
  putChars("    ");
  if (playerRecord.bytes[aliveOffset] == ' ') {
    putColour(colourWhite);
    putChars("YES    ");
  } else {
    putColour(colourLightGrey);
    putChars("NO     ");
  }
  putColour(colourGreen);
  putField(lastplayOffset, lastplayWidth);
  putColour(colourWhite);
  putChars(" \xB3");
  putLineEnd();
}

// The three lines of the totals box share their colours.
static void putTotal(const char *label, long count) {
  putColour(colourLightGreen);
  putChars("\xFA");
  putColour(colourGreen);
  putChars(label);
  putColour(colourWhite);
  putNumber(count);
  putLineEnd();
}

// Everything after the rows; the final colour 7 leaves the reader in grey.
static void putClosing(bool withPause) {
  putLowerRule();
  putLineEnd();
  putUpperRule();
  putTotal("Total players: ", totalPlayers);
  putTotal("Males        : ", malePlayers);
  putTotal("Females      : ", femalePlayers);
  putLowerRule();
  putColour(colourYellow);
  putChars("           -=> ");
  putColour(colourLightBlue);
  putChars("Players are deleted after 9 days of inactivity");
  putColour(colourYellow);
  putChars(" <=-");
  putLineEnd();
  if (withPause) {
    putText(&reportStyle.pauseCode);
    putLineEnd();
  }
  putColour(colourLightGrey);
}

// The transcript line that closes every report, and the run.
void writeDoneLine() {
  consoleColour(colourLightBlue);
  consoleChars("\xB3 ");
  consoleColour(colourYellow);
  consoleChars("Done ");
  consoleColour(colourMagenta);
  consoleChars("\xFE");
  consoleColour(colourLightMagenta);
  consoleChars("\xFE\xFE");
  consoleColour(colourWhite);
  consoleChars("\xFE\xFE\xFE");
  consoleColour(colourLightMagenta);
  consoleChars("\xFE\xFE");
  consoleColour(colourMagenta);
  consoleChars("\xFE");
  consoleNewLine();
}

// An existing report of that name is replaced.
void openReportFile(const Text *path) {
  checkOperation(fileCreate(path->bytes, path->length, &reportFile.file), locReportCreate);
  reportFile.fill = 0;
}

// The last partial block goes out before the close, which is checked like a write.
void closeReportFile() {
  if (reportFile.fill != 0) flushReport(locReportFinalWrite, locReportFinalShortWrite);
  checkOperation(fileClose(reportFile.file), locReportClose);
}

// One whole report; it returns only with both files closed.
void writeReport(const Text *path, bool withPause) {
  totalPlayers = 0;
  malePlayers = 0;
  femalePlayers = 0;
  // The player file first: a missing players.dat leaves an old report untouched.
  openPlayerFile(&generatorConfig.gameDirectory);
  // A report path that names the player file, however spelled, would truncate it: that is
  // refused as access denied before anything is created.
  if (pathNamesPlayerFile(path)) checkOperation(errorAccessDenied, locReportNamesPlayerFile);
  openReportFile(path);
  putHeadings();
  putBoardLine();
  putUpperRule();
  while (!playerFileAtEnd()) {
    readPlayerRecord();
    if (isDeletedRecord(&playerRecord)) continue;
    ++totalPlayers;
    putPlayerRow();
  }
  putClosing(withPause);
  writeDoneLine();
  closePlayerFile();
  closeReportFile();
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
  if (value < 0) textAppendChars(result, "-");
  while (count > 0) textAppendBytes(result, &digits[--count], 1, 255);
}
