// writeReport: one player report file in the current style. It opens players.dat, creates
// the report file and writes the title and headings, the board line with the clock, one
// row per active record, the totals box and the notice; then the transcript's Done line,
// and it closes both files. putPieces writes the fixed lines' tables, putRow a player's
// row straight into the buffer. The buffer hands the file system each whole block of 128
// before the next file or console operation and the last part block at the close; a
// failure ends the run with the rest unwritten, so a failed report keeps only the whole
// blocks that reached the disk.
#include "report.h"

#include "config.h"
#include "errors.h"
#include "platform.h"
#include "playerfile.h"
#include "styles.h"
#include "transcript.h"

const unsigned long locReportCreate = 0x00050010UL, locReportWrite = 0x00050020UL;
const unsigned long locReportShortWrite = 0x00050030UL, locReportFinalWrite = 0x00050040UL;
const unsigned long locReportFinalShortWrite = 0x00050050UL, locReportClose = 0x00050060UL;

static long totalPlayers, malePlayers, femalePlayers;

const unsigned reportBlockSize = 128;

// The buffer holds nine blocks, so that a row or a coded text always finds room once the
// whole blocks have gone out and the rest has moved to the front. Blocks go out from
// `start`, which moves on by whole blocks; the bytes not yet handed over stay where they
// are until the end of the buffer is reached, so they move only every few rows.
struct ReportFile {
  PlatformFile file;
  unsigned start;
  unsigned fill;
  unsigned char buffer[9 * reportBlockSize];
};

static ReportFile reportFile;

// Hands bytes to the file system; a write that stores less is a full disk (101).
static void writeBlock(const unsigned char *bytes, unsigned length, unsigned long writeLocation,
                       unsigned long shortLocation) {
  unsigned written = 0;
  unsigned error = fileWrite(reportFile.file, bytes, length, &written);
  checkOperation(error, writeLocation);
  if (written != length) runtimeError(errorShortWrite, shortLocation);
}

// Called before every file or console operation, so that the writes are those a 128-byte
// buffer makes, at the same moments.
static inline void drainReport() {
  for (; reportFile.fill - reportFile.start >= reportBlockSize; reportFile.start += reportBlockSize)
    writeBlock(reportFile.buffer + reportFile.start, reportBlockSize, locReportWrite,
               locReportShortWrite);
}

// Room at the buffer's end: the whole blocks go out, the rest (less than a block) moves to
// the front.
static void makeRoom() {
  drainReport();
  reportFile.fill -= reportFile.start;
  __builtin_memmove(reportFile.buffer, reportFile.buffer + reportFile.start, reportFile.fill);
  reportFile.start = 0;
}

// Once makeRoom has run, the buffer has room for this many bytes at its end.
const unsigned reserveLimit = sizeof reportFile.buffer - (reportBlockSize - 1);

// Direct writes into the buffer, for the rows and the colour codes: the buffer's end, with
// room for `needed` bytes. reportCommit ends what was written there.
template <unsigned needed>
static unsigned char *reportReserve() {
  static_assert(needed <= reserveLimit, "more room than the buffer can make");
  if (needed > sizeof reportFile.buffer - reportFile.fill) makeRoom();
  return reportFile.buffer + reportFile.fill;
}

static void reportCommit(const unsigned char *end) {
  reportFile.fill = (unsigned)(end - reportFile.buffer);
}

// A text and its padding are at most 255 bytes.
static void writeCodedToReport(const Text *text, bool padForCodes) {
  unsigned char *out = reportReserve<expandedRoom(255, false)>();
  // The analyser cannot see that a table written without values (putLines) holds no
  // piece that reads one.
  // NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
  reportCommit(expandCodes(text->bytes, text->length, padForCodes, codeNone, out));
}

// More than the buffer has room for: it is filled and drained as often as needed.
[[gnu::noinline]] static void reportPutMany(const unsigned char *bytes, unsigned length) {
  while (length > sizeof reportFile.buffer - reportFile.fill) {
    unsigned part = sizeof reportFile.buffer - reportFile.fill;
    __builtin_memcpy(reportFile.buffer + reportFile.fill, bytes, part);
    reportFile.fill += part;
    bytes += part;
    length -= part;
    makeRoom();
  }
  __builtin_memcpy(reportFile.buffer + reportFile.fill, bytes, length);
  reportFile.fill += length;
}

static void reportPutBytes(const unsigned char *bytes, unsigned length) {
  if (length > sizeof reportFile.buffer - reportFile.fill) {
    reportPutMany(bytes, length);
    return;
  }
  __builtin_memcpy(reportFile.buffer + reportFile.fill, bytes, length);
  reportFile.fill += length;
}

// ---- the layout ----

// The report's own codes, beside the colour numbers.
const unsigned char codeClear = 16, codePause = 17;

constexpr Piece lineEnd = piece(codeNone, "\r\n");

// Lines 1 to 4; the clear code comes first so it shares the title's line.
static const Piece titleLines[] = {
    piece(codeClear, ""),
    repeated(colourWhite, " ", 26),
    piece(colourYellow, "\xFE "),
    piece(colourMagenta, "Varnock Player Report"),
    piece(colourYellow, " \xFE"),
    lineEnd,
    piece(colourWhite, "\xDA\xC4\xC4\xC4\xC4 "),
    piece(colourLightGrey, "\xC4  \xC4   \xC4   \xFA\xF9\xF8\xC4\xC4\xC4\xC4"),
    repeated(colourDarkGrey, "\xC4", 29),
    piece(colourLightGrey, "\xC4\xC4\xC4\xC4\xF8\xF9\xFA"),
    piece(codeNone, "   \xC4   \xC4  \xC4"),
    piece(colourWhite, " \xC4\xC4\xC4\xC4\xBF"),
    lineEnd,
    piece(colourLightMagenta,
          "  Alias          Sex    Exp      Kills  Lvl  Esc   Laid   Alive  Lastplay"),
    lineEnd,
    piece(colourWhite, "\xC0\xC4\xC4\xC4\xC4 "),
    piece(colourLightGrey, "\xC4  \xC4   \xC4   \xFA\xF9.\xC4\xC4\xC4\xC4"),
    repeated(colourDarkGrey, "\xC4", 29),
    piece(colourLightGrey, "\xC4\xC4\xC4\xC4.\xF9\xFA"),
    piece(codeNone, "   \xC4   \xC4  \xC4"),
    piece(colourWhite, " \xC4\xC4\xC4\xC4\xD9"),
    lineEnd,
};

// The values of the board line, in the order its pieces name them.
enum BoardValue { boardName, boardHour, boardMinute, boardMonth, boardDay, boardYear, boardValues };

// Line 5: the board and the moment of the report.
static const Piece boardLine[] = {
    piece(colourLightBlue, "  Report generated for "),
    codedValue(codeNone, boardName),
    piece(colourLightBlue, " at "),
    value(colourWhite, boardHour),
    piece(codeNone, ":"),
    value(codeNone, boardMinute),
    piece(colourLightBlue, " on "),
    value(colourWhite, boardMonth),
    piece(codeNone, "/"),
    value(codeNone, boardDay),
    piece(codeNone, "/"),
    value(codeNone, boardYear),
    lineEnd,
};

// Opens a box: degree signs at the corners.
static const Piece upperRule[] = {
    piece(colourWhite, "\xFA\xF9\xF8\xC4\xC4"), repeated(colourLightGrey, "\xC4", 19),
    repeated(colourDarkGrey, "\xC4", 29),       repeated(colourLightGrey, "\xC4", 19),
    piece(colourWhite, "\xC4\xC4\xF8\xF9\xFA"), lineEnd,
};

// Closes a box: full stops where the upper rule has degree signs.
static const Piece lowerRule[] = {
    piece(colourWhite, "\xFA\xF9.\xC4\xC4"), repeated(colourLightGrey, "\xC4", 19),
    repeated(colourDarkGrey, "\xC4", 29),    repeated(colourLightGrey, "\xC4", 19),
    piece(colourWhite, "\xC4\xC4.\xF9\xFA"), lineEnd,
};

static const Piece emptyLine[] = {lineEnd};

// The totals box's three lines; the values are the three counters.
static const Piece totalLines[] = {
    piece(colourLightGreen, "\xFA"), piece(colourGreen, "Total players: "),
    value(colourWhite, 0),           lineEnd,
    piece(colourLightGreen, "\xFA"), piece(colourGreen, "Males        : "),
    value(colourWhite, 1),           lineEnd,
    piece(colourLightGreen, "\xFA"), piece(colourGreen, "Females      : "),
    value(colourWhite, 2),           lineEnd,
};

static const Piece noticeLine[] = {
    piece(colourYellow, "           -=> "),
    piece(colourLightBlue, "Players are deleted after 9 days of inactivity"),
    piece(colourYellow, " <=-"),
    lineEnd,
};

static const Piece pauseLine[] = {piece(codePause, ""), lineEnd};

// The last bytes of every report leave the reader in grey.
static const Piece finalColour[] = {piece(colourLightGrey, "")};

// ---- writing the layout ----

// The bytes a piece's style code stands for in the current style.
static const Text *styleCode(unsigned char code) {
  if (code == codeClear) return &reportStyle.clearCode;
  if (code == codePause) return &reportStyle.pauseCode;
  return &reportStyle.colourCodes[code & 15];
}

// The one writer of the report's tables.
static void putPieces(const Piece *pieces, unsigned count, const Text *values) {
  for (const Piece *p = pieces; p < pieces + count; ++p) {
    if (p->code != codeNone) {
      const Text *code = styleCode(p->code);
      reportPutBytes(code->bytes, code->length);
    }
    if (p->kind == pieceBytes) {
      for (unsigned n = 0; n < p->number; ++n)
        reportPutBytes((const unsigned char *)p->bytes, p->length);
    } else if (p->kind == pieceValue) {
      // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): as in writeCodedToReport
      reportPutBytes(values[p->number].bytes, values[p->number].length);
    } else {
      writeCodedToReport(&values[p->number], false);
    }
  }
}

// Tables that take no values.
template <unsigned n>
static void putLines(const Piece (&pieces)[n]) {
  putPieces(pieces, n, nullptr);
}

template <unsigned n>
static inline unsigned char *putChars(unsigned char *out, const char (&chars)[n]) {
  __builtin_memcpy(out, chars, n - 1);
  return out + (n - 1);
}

// A column of the record: its colour, then the caller's bytes as shown text.
static inline unsigned char *putColumn(unsigned char *out, unsigned char colour, unsigned offset,
                                       unsigned width) {
  out = putColourCode(out, colour);
  const unsigned char *bytes = playerRecord.bytes + offset;
  if (!shownAsTheyStand(bytes, width)) return putShownBytes(bytes, width, colour, out);
  __builtin_memcpy(out, bytes, width);
  return out + width;
}

// The most a row takes: its 79 bytes without codes; up to codeLimit more for each byte of
// the alias and the columns, which are callers' text; ten colour codes; and the 16 bytes
// that a copy of a code writes past its end.
const unsigned columnWidths = expWidth + killsWidth + lvlWidth + 1 + laidWidth + lastplayWidth;
const unsigned rowRoom = 79 + (aliasWidth + columnWidths + 10) * codeLimit + 16;

// One row per counted record, column by column; the alias keeps 15 columns whatever codes
// it holds, and starts in the row's white.
static void putRow() {
  const unsigned char *record = playerRecord.bytes;
  unsigned char *out = reportReserve<rowRoom>();
  out = putColourCode(out, colourWhite);
  out = putChars(out, "\xB3 ");
  if (shownAsTheyStand(record + aliasOffset, aliasWidth)) {
    __builtin_memcpy(out, record + aliasOffset, aliasWidth);
    out += aliasWidth;
  } else {
    out = expandCodes(record + aliasOffset, aliasWidth, true, colourWhite, out);
  }
  bool male = record[sexOffset] == 'M';
  out = putColourCode(out, male ? colourYellow : colourLightGreen);
  out = putChars(out, male ? "Male   " : "Female ");
  out = putColumn(out, colourLightCyan, expOffset, expWidth);
  out = putChars(out, " ");
  out = putColumn(out, colourLightRed, killsOffset, killsWidth);
  out = putChars(out, "    ");
  out = putColumn(out, colourLightGreen, lvlOffset, lvlWidth);
  out = putChars(out, "   ");
  out = putColumn(out, colourLightMagenta, escOffset, 1);
  out = putChars(out, "     ");
  out = putColumn(out, colourCyan, laidOffset, laidWidth);
  out = putChars(out, "    ");
  bool alive = record[aliveOffset] == ' ';
  out = putColourCode(out, alive ? colourWhite : colourLightGrey);
  out = putChars(out, alive ? "YES    " : "NO     ");
  out = putColumn(out, colourGreen, lastplayOffset, lastplayWidth);
  out = putColourCode(out, colourWhite);
  out = putChars(out, " \xB3\r\n");
  reportCommit(out);
}

// ---- the report ----

// An existing report of that name is replaced; the platform refuses a path that names a
// file the run reads (the player file, a configuration file), before anything is lost.
static void openReportFile(const Text *path) {
  checkOperation(fileCreate(path->bytes, path->length, &reportFile.file), locReportCreate);
  reportFile.start = 0;
  reportFile.fill = 0;
}

// The last partial block goes out before the close, which is checked like a write.
static void closeReportFile() {
  drainReport();
  if (reportFile.fill != reportFile.start)
    writeBlock(reportFile.buffer + reportFile.start, reportFile.fill - reportFile.start,
               locReportFinalWrite, locReportFinalShortWrite);
  checkOperation(fileClose(reportFile.file), locReportClose);
}

// One whole report; the Done line comes after its last byte, before the last block and
// the closes, so that a failure there surfaces after it.
void writeReport(const Text *path, bool withPause) {
  totalPlayers = 0;
  malePlayers = 0;
  femalePlayers = 0;
  // The player file first: a missing players.dat leaves an old report untouched.
  openPlayerFile(&generatorConfig.gameDirectory);
  openReportFile(path);
  putLines(titleLines);
  drainReport();
  // Time and date come from one reading, so 23:59 never meets the next day's date.
  ClockReading now;
  clockRead(&now);
  Text board[boardValues];
  trimRight(&generatorConfig.bbsName, &board[boardName]);
  const unsigned short clock[] = {now.hour, now.minute, now.month, now.day, now.year};
  static_assert(sizeof clock / sizeof clock[0] == boardValues - boardHour, "one per value");
  for (unsigned i = 0; i < boardValues - boardHour; ++i)
    longToText(clock[i], &board[boardHour + i]);
  Text *minute = &board[boardMinute];
  if (minute->length == 1) {
    minute->bytes[1] = minute->bytes[0];
    minute->bytes[0] = '0';
    minute->length = 2;
  }
  putPieces(boardLine, sizeof boardLine / sizeof boardLine[0], board);
  putLines(upperRule);
  for (;;) {
    drainReport();
    if (playerFileAtEnd()) break;
    readPlayerRecord();
    if (isDeletedRecord(&playerRecord)) continue;
    ++totalPlayers;
    if (playerRecord.bytes[sexOffset] == 'M')
      ++malePlayers;
    else
      ++femalePlayers;
    putRow();
  }
  putLines(lowerRule);
  putLines(emptyLine);
  putLines(upperRule);
  const long counts[] = {totalPlayers, malePlayers, femalePlayers};
  Text totals[3];
  for (unsigned i = 0; i < 3; ++i) longToText(counts[i], &totals[i]);
  putPieces(totalLines, sizeof totalLines / sizeof totalLines[0], totals);
  putLines(lowerRule);
  putLines(noticeLine);
  if (withPause) putLines(pauseLine);
  putLines(finalColour);
  drainReport();
  writeDoneLine();
  closePlayerFile();
  closeReportFile();
}
