// writeReport: one player report file in the current style.
//
// Data flow: writeReport opens players.dat (playerfile.cpp), creates the report file and
// writes the layout tables below: title and headings, the board line with the clock, one
// row per active record, the totals box and the notice; then the transcript's Done line,
// and it closes both files. putPieces writes any table; the row table is also expanded
// once per report (expandRowLayout) into the current style's bytes with the record fields
// as holes, so that a row costs a few copies. Every byte goes through the buffer, which
// hands the file system each whole block of 128 before the next file or console operation
// and the last part block at the close; a failure ends the run with the rest unwritten, so
// a failed report keeps only the whole blocks that reached the disk.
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
const unsigned long locReportNamesPlayerFile = 0x00050070UL;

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

// Every whole block goes out.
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
  unsigned char *out = reportReserve<expandedRoom(255)>();
  reportCommit(expandCodes(text->bytes, text->length, padForCodes, out));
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

// The report's own codes and kinds of piece, beside the colour numbers and those of every
// line.
const unsigned char codeClear = 16, codePause = 17;

enum RowPieceKind : unsigned char {
  pieceField = pieceKinds,  // `length` bytes of the player record from offset `number`
  pieceCodedField,          // a field with its colour codes expanded, two blanks added per
                            // code so that it keeps its width
  pieceWhen,  // the record byte at `number` is bytes[0]: the next piece, else the one after
};

constexpr Piece field(unsigned char code, unsigned offset, unsigned width) {
  return {"", code, pieceField, (unsigned char)offset, (unsigned char)width};
}
constexpr Piece codedField(unsigned char code, unsigned offset, unsigned width) {
  return {"", code, pieceCodedField, (unsigned char)offset, (unsigned char)width};
}
constexpr Piece when(unsigned offset, const char (&byte)[2]) {
  return {byte, codeNone, pieceWhen, (unsigned char)offset, 1};
}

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

// One row per counted record; the alias keeps 15 columns whatever codes it holds.
static constexpr Piece playerRow[] = {
    piece(colourWhite, "\xB3 "),
    codedField(codeNone, aliasOffset, aliasWidth),
    when(sexOffset, "M"),
    piece(colourYellow, "Male   "),
    piece(colourLightGreen, "Female "),
    field(colourLightCyan, expOffset, expWidth),
    piece(codeNone, " "),
    field(colourLightRed, killsOffset, killsWidth),
    piece(codeNone, "    "),
    field(colourLightGreen, lvlOffset, lvlWidth),
    piece(codeNone, "   "),
    field(colourLightMagenta, escOffset, 1),
    piece(codeNone, "     "),
    field(colourCyan, laidOffset, laidWidth),
    piece(codeNone, "    "),
    when(aliveOffset, " "),
    piece(colourWhite, "YES    "),
    piece(colourLightGrey, "NO     "),
    field(colourGreen, lastplayOffset, lastplayWidth),
    piece(colourWhite, " \xB3"),
    lineEnd,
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

// The row table in the current style's bytes, for one outcome of its tests: the record
// fields are holes filled row by row. Which fields there are, and their tests, the
// compiler finds in the table (rowFields, rowTests), so that filling a row takes copies
// of known widths; an expanded row only keeps where each field begins in it.
const unsigned rowFieldLimit = 8, rowTestLimit = 2;

struct RowFields {
  unsigned count;
  unsigned char offset[rowFieldLimit], width[rowFieldLimit];  // in the record
  unsigned codedField;  // the field whose colour codes are expanded; count when none
};

struct RowTests {
  unsigned count;
  unsigned char offset[rowTestLimit], byte[rowTestLimit];
};

// Fields of 1 to 16 bytes, in table order; the layout has no others (one that was would
// keep the bytes it had when the row was expanded).
constexpr RowFields findRowFields(const Piece *pieces, unsigned count) {
  RowFields found{};
  found.codedField = rowFieldLimit;
  for (unsigned i = 0; i < count; ++i) {
    const Piece &p = pieces[i];
    if (p.kind != pieceField && p.kind != pieceCodedField) continue;
    if (p.length == 0 || p.length > 16 || found.count == rowFieldLimit) continue;
    if (p.kind == pieceCodedField) found.codedField = found.count;
    found.offset[found.count] = p.number;
    found.width[found.count++] = p.length;
  }
  if (found.codedField == rowFieldLimit) found.codedField = found.count;
  return found;
}

constexpr RowTests findRowTests(const Piece *pieces, unsigned count) {
  RowTests found{};
  for (unsigned i = 0; i < count && found.count < rowTestLimit; ++i) {
    if (pieces[i].kind != pieceWhen) continue;
    found.offset[found.count] = pieces[i].number;
    found.byte[found.count++] = (unsigned char)pieces[i].bytes[0];
  }
  return found;
}

constexpr unsigned playerRowCount = sizeof playerRow / sizeof playerRow[0];
static constexpr RowFields rowFields = findRowFields(playerRow, playerRowCount);
static constexpr RowTests rowTests = findRowTests(playerRow, playerRowCount);

// A row is at most 256 bytes; the 16 after them take the copy of a field that has no
// place in the row (at 255).
const unsigned rowLimit = 256, nowhere = 255;

struct ExpandedRow {
  unsigned char bytes[rowLimit + 16];
  unsigned length;
  unsigned char at[rowFieldLimit];  // where each of rowFields begins in bytes
};

// Every outcome of the row's tests (sex, alive), for the report being written.
struct RowLayout {
  ExpandedRow outcomes[1 << rowTestLimit];
  unsigned fields;  // how many of rowFields the expansion has placed
};

static RowLayout rowLayout;

// While a row is expanded, putPieces writes it into the report's buffer as for any row,
// from expandingFrom on, noting where its fields go; the outcome's bits answer the row's
// tests in their order. expandRowLayout then takes the bytes back out of the buffer.
static ExpandedRow *expanding;
static unsigned expandingOutcome, expandingFrom;

// The bytes a piece's style code stands for in the current style.
static const Text *styleCode(unsigned char code) {
  if (code == codeClear) return &reportStyle.clearCode;
  if (code == codePause) return &reportStyle.pauseCode;
  return &reportStyle.colourCodes[code & 15];
}

// A field's place in an expanded row: the next of rowFields, when it fits the row.
static void addHole(ExpandedRow *row, const Piece *p) {
  unsigned k = rowLayout.fields, at = reportFile.fill - expandingFrom;
  if (k == rowFields.count || rowFields.offset[k] != p->number || rowFields.width[k] != p->length)
    return;
  ++rowLayout.fields;
  row->at[k] = at + p->length > rowLimit ? nowhere : (unsigned char)at;
}

// The one writer of the report's tables; the record fields come from playerRecord.
static void putPieces(const Piece *pieces, unsigned count, const Text *values) {
  unsigned test = 0;
  for (unsigned i = 0; i < count; ++i) {
    const Piece *p = &pieces[i];
    if (p->kind == pieceWhen) {
      // Of the two pieces that follow, the outcome being expanded picks one: tests and
      // fields are only in the row table, which is written through its expansion.
      bool taken = (expandingOutcome >> test & 1) != 0;
      ++test;
      if (i + 2 < count) putPieces(p + (taken ? 1 : 2), 1, values);
      i += 2;
      continue;
    }
    if (p->code != codeNone) {
      const Text *code = styleCode(p->code);
      reportPutBytes(code->bytes, code->length);
    }
    if (p->kind == pieceBytes) {
      for (unsigned n = 0; n < p->number; ++n)
        reportPutBytes((const unsigned char *)p->bytes, p->length);
    } else if (p->kind == pieceField || p->kind == pieceCodedField) {
      addHole(expanding, p);
      reportPutBytes(&playerRecord.bytes[p->number], p->length);
    } else if (p->kind == pieceValue) {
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

// Once per report, after its style is set: the row table for every outcome of its tests.
// The whole blocks go out and the rest moves to the front first; a row of the layout is
// then far below the room the buffer has, so nothing reaches the file system while the
// rows are expanded.
static void expandRowLayout() {
  makeRoom();
  expandingFrom = reportFile.fill;
  for (unsigned outcome = 0; outcome < 1u << rowTests.count; ++outcome) {
    ExpandedRow *row = &rowLayout.outcomes[outcome];
    for (unsigned char &at : row->at) at = nowhere;
    rowLayout.fields = 0;
    expanding = row;
    expandingOutcome = outcome;
    putPieces(playerRow, playerRowCount, nullptr);
    row->length = reportFile.fill - expandingFrom;
    if (row->length > rowLimit) row->length = rowLimit;
    __builtin_memcpy(row->bytes, reportFile.buffer + expandingFrom, row->length);
    reportFile.fill = expandingFrom;
  }
  expanding = nullptr;
}

// A field into its hole: two copies of 8, 4 or 2 bytes that overlap where the width is
// no power of two. Where the width is known (the row's fields), the choice folds away.
static inline void copyField(unsigned char *to, const unsigned char *from, unsigned width) {
  if (width >= 8) {
    __builtin_memcpy(to, from, 8);
    __builtin_memcpy(to + width - 8, from + width - 8, 8);
  } else if (width >= 4) {
    __builtin_memcpy(to, from, 4);
    __builtin_memcpy(to + width - 4, from + width - 4, 4);
  } else if (width >= 2) {
    __builtin_memcpy(to, from, 2);
    __builtin_memcpy(to + width - 2, from + width - 2, 2);
  } else {
    *to = *from;
  }
}

// The hot path: the record's fields into the expanded row, and the row into the report in
// one run, or in two around an alias that holds colour codes.
static void putRow() {
  const unsigned char *record = playerRecord.bytes;
  unsigned outcome = 0;
  for (unsigned k = 0; k < rowTests.count; ++k)
    outcome |= (unsigned)(record[rowTests.offset[k]] == rowTests.byte[k]) << k;
  ExpandedRow *row = &rowLayout.outcomes[outcome];
  for (unsigned k = 0; k < rowFields.count; ++k)
    copyField(row->bytes + row->at[k], record + rowFields.offset[k], rowFields.width[k]);
  const unsigned coded = rowFields.codedField;
  if (coded < rowFields.count &&
      holdsCodes(record + rowFields.offset[coded], rowFields.width[coded])) {
    // One place in the buffer for the row: the bytes before the field, the field with
    // its codes and padding, the bytes after it.
    unsigned at = row->at[coded], width = rowFields.width[coded], after = at + width;
    unsigned char *out = reportReserve<rowLimit + expandedRoom(aliasWidth)>();
    __builtin_memcpy(out, row->bytes, at);
    out = expandCodes(record + rowFields.offset[coded], width, true, out + at);
    __builtin_memcpy(out, row->bytes + after, row->length - after);
    reportCommit(out + row->length - after);
    return;
  }
  reportPutBytes(row->bytes, row->length);
}

// ---- the report ----

// An existing report of that name is replaced.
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
  // A report path that names the player file, however spelled, would truncate it: that is
  // refused as access denied before anything is created.
  if (pathNamesPlayerFile(path)) checkOperation(errorAccessDenied, locReportNamesPlayerFile);
  openReportFile(path);
  putLines(titleLines);
  drainReport();
  // Time and date come from one reading, so 23:59 never meets the next day's date.
  ClockReading now;
  clockRead(&now);
  Text board[boardValues];
  trimRight(&generatorConfig.bbsName, &board[boardName]);
  const unsigned short clock[] = {now.hour, now.minute, now.month, now.day, now.year};
  for (unsigned i = 0; i < 5; ++i) longToText(clock[i], &board[boardHour + i]);
  Text *minute = &board[boardMinute];
  if (minute->length == 1) {
    minute->bytes[1] = minute->bytes[0];
    minute->bytes[0] = '0';
    minute->length = 2;
  }
  putPieces(boardLine, sizeof boardLine / sizeof boardLine[0], board);
  putLines(upperRule);
  expandRowLayout();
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
