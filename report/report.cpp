// writeReport: one player report file in the current style. It opens players.dat, creates
// the report file and writes the title and headings, the board line with the clock, one
// row per active record, the totals box and the notice, closes both files and then writes
// the transcript's Done line. putPieces writes the fixed lines' tables, putRow a player's
// row straight into the buffer. The buffer hands the file system each whole block of 128
// before the next file or console operation and the last part block at the close; a
// failure ends the run with the rest unwritten, and the platform then leaves the old
// report as it was.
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

// Sanitizer builds check every direct write against the room it asked for: what was
// written, and the 16 bytes a copy may write past its end, stay inside it.
#ifdef TOLVANE_ROOM_CHECKS
const bool roomChecks = true;
#else
const bool roomChecks = false;
#endif
static const unsigned char *reservedEnd;

// Direct writes into the buffer, for the rows and the colour codes: the buffer's end, with
// room for `needed` bytes. reportCommit ends what was written there.
template <unsigned needed>
static unsigned char *reportReserve() {
  static_assert(needed <= reserveLimit, "more room than the buffer can make");
  if (needed > sizeof reportFile.buffer - reportFile.fill) makeRoom();
  if (roomChecks) reservedEnd = reportFile.buffer + reportFile.fill + needed;
  return reportFile.buffer + reportFile.fill;
}

static void reportCommit(const unsigned char *end) {
  if (roomChecks && end + 16 > reservedEnd) __builtin_trap();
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

// ---- the player row ----

// The row, piece by piece: fixed bytes, the caller's bytes of a field or of the alias, or
// one of two texts chosen by a byte of the record. Each piece but the alias begins with
// its colour's code (codeNone for none); the alias begins in the colour of the piece
// before it, which its own colour names, and keeps 15 columns whatever codes it holds.
enum RowPieceKind : unsigned char { rowBytes, rowField, rowAlias, rowChoice };

struct RowPiece {
  RowPieceKind kind;
  unsigned char colour;
  unsigned char offset;  // a field's or the alias's place in the record; a choice's byte
  unsigned char length;  // the bytes' length or the field's width
  const char *bytes;     // its bytes; a choice's when its byte is `when`
  unsigned char when;
  unsigned char otherColour;
  const char *otherBytes;  // of the same length
};

template <unsigned n>
constexpr RowPiece rowText(unsigned char colour, const char (&bytes)[n]) {
  return {rowBytes, colour, 0, (unsigned char)(n - 1), bytes, 0, 0, ""};
}
constexpr RowPiece rowColumn(unsigned char colour, unsigned offset, unsigned width) {
  return {rowField, colour, (unsigned char)offset, (unsigned char)width, "", 0, 0, ""};
}
template <unsigned n>
constexpr RowPiece rowChosen(unsigned offset, unsigned char when, unsigned char colour,
                             const char (&bytes)[n], unsigned char otherColour,
                             const char (&otherBytes)[n]) {
  return {rowChoice, colour, (unsigned char)offset, (unsigned char)(n - 1),
          bytes,     when,   otherColour,           otherBytes};
}

static constexpr RowPiece rowPieces[] = {
    rowText(colourWhite, "\xB3 "),
    {rowAlias, colourWhite, aliasOffset, aliasWidth, "", 0, 0, ""},
    rowChosen(sexOffset, 'M', colourYellow, "Male   ", colourLightGreen, "Female "),
    rowColumn(colourLightCyan, expOffset, expWidth),
    rowText(codeNone, " "),
    rowColumn(colourLightRed, killsOffset, killsWidth),
    rowText(codeNone, "    "),
    rowColumn(colourLightGreen, lvlOffset, lvlWidth),
    rowText(codeNone, "   "),
    rowColumn(colourLightMagenta, escOffset, 1),
    rowText(codeNone, "     "),
    rowColumn(colourCyan, laidOffset, laidWidth),
    rowText(codeNone, "    "),
    rowChosen(aliveOffset, ' ', colourWhite, "YES    ", colourLightGrey, "NO     "),
    rowColumn(colourGreen, lastplayOffset, lastplayWidth),
    rowText(colourWhite, " \xB3\r\n"),
};
const unsigned rowPieceCount = sizeof rowPieces / sizeof rowPieces[0];

// The most a piece writes: its code, then its bytes, or a caller's bytes each of which may
// be followed by a code (an alias's own codes take no more than the bytes they stand for).
constexpr unsigned pieceRoom(const RowPiece &p) {
  unsigned code =
      (p.colour != codeNone && p.kind != rowAlias) || p.kind == rowChoice ? codeLimit : 0;
  return code + (p.kind == rowField || p.kind == rowAlias ? shownRoom(p.length) - 16 : p.length);
}
constexpr unsigned rowRoomOf(unsigned first) {
  return first == rowPieceCount ? 16 : pieceRoom(rowPieces[first]) + rowRoomOf(first + 1);
}
// The most a row takes, with the 16 bytes that a copy of a code writes past its end.
const unsigned rowRoom = rowRoomOf(0);

// Where pointers hold 8 bytes (x86-64 and arm64, whose processors have vector registers),
// the callers' bytes of the pieces of one kind are tested 16 at a time, and what a test
// finds is kept where those pieces show the byte. Elsewhere every caller's byte goes
// through the rule's own loop, which copies a plain byte as it stands.
constexpr unsigned shownEnd(unsigned first) {
  unsigned end = first == rowPieceCount ? 0 : shownEnd(first + 1);
  if (first == rowPieceCount || rowPieces[first].kind == rowBytes ||
      rowPieces[first].kind == rowChoice)
    return end;
  const RowPiece &p = rowPieces[first];
  return p.offset + p.length > end ? p.offset + p.length : end;
}
// The sixteens of the record that reach its last shown byte.
const unsigned rowVectors = (shownEnd(0) + 15) / 16;
static_assert(rowVectors * 16 <= playerRecordSize, "the bytes tested lie inside the record");

constexpr bool shownBy(RowPieceKind kind, unsigned at) {
  for (const RowPiece &p : rowPieces)
    if (p.kind == kind && at >= p.offset && at < p.offset + p.length) return true;
  return false;
}

// Bytes 8 h to 8 h + 7 of the record as a mask over the word read from them: 0FFh where a
// piece of this kind shows the byte.
constexpr unsigned long long shownMask(RowPieceKind kind, unsigned h) {
  unsigned long long mask = 0;
  for (unsigned b = 0; b < 8; ++b)
    if (shownBy(kind, 8 * h + b))
      mask |= 0xFFull << (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 8 * b : 56 - 8 * b);
  return mask;
}

// Adds to *found, from 16 bytes k of the record on, the bytes that pieces of this kind show
// and the callers' rule changes (codes false), or their backquotes (codes true).
template <RowPieceKind kind, bool codes, unsigned k = 0>
static inline void find(const unsigned char *record, ByteVector *found) {
  if constexpr (k < rowVectors) {
    constexpr unsigned long long mask[2] = {shownMask(kind, 2 * k), shownMask(kind, 2 * k + 1)};
    if constexpr (mask[0] != 0 || mask[1] != 0) {
      ByteVector bytes, shown, these;
      __builtin_memcpy(&bytes, record + 16 * k, sizeof bytes);
      __builtin_memcpy(&shown, mask, sizeof shown);
      if constexpr (codes)
        these = (ByteVector)(bytes == '`');
      else
        callersChanges(&bytes, &these);
      *found |= these & shown;
    }
    find<kind, codes, k + 1>(record, found);
  }
}

// Whether a byte that pieces of this kind show is one the callers' rule changes (codes
// false) or a backquote, an alias's colour code (codes true). Where pointers hold less
// than 8 bytes it is taken as true, so that every caller's byte goes through the rule's own
// loop.
template <RowPieceKind kind, bool codes>
static inline bool holds(const unsigned char *record) {
  if constexpr (sizeof(void *) == 8) {
    ByteVector found = {};
    find<kind, codes>(record, &found);
    unsigned long long halves[2];
    __builtin_memcpy(halves, &found, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  } else {
    return true;
  }
}

// An alias whose backquote codes are all that would change, as expandCodes writes it with
// padding: the bytes between codes go out run by run, not a byte at a time. Past the
// alias's width the copy holds blanks, which is what expandCodes writes there, and which
// select no colour.
static inline unsigned char *putCodedAlias(const unsigned char *alias, unsigned char *out) {
  static_assert(aliasWidth < 16, "the alias is copied 16 bytes at a time");
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte 0 is a word's low byte");
  unsigned char text[64];
  __builtin_memcpy(text, alias, 16);
  __builtin_memset(text + aliasWidth, ' ', sizeof text - aliasWidth);
  // One bit per backquote, byte 0 the lowest, gathered from the top bits of the test's bytes.
  ByteVector bytes, quotes;
  __builtin_memcpy(&bytes, text, sizeof bytes);
  quotes = (ByteVector)(bytes == '`');
  unsigned long long halves[2];
  __builtin_memcpy(halves, &quotes, sizeof halves);
  const unsigned long long tops = 0x8080808080808080ull, gather = 0x0002040810204081ull;
  unsigned found = (unsigned)(((halves[0] & tops) * gather) >> 56) |
                   (unsigned)(((halves[1] & tops) * gather) >> 56) << 8;
  unsigned run = 0, end = aliasWidth;
  while (found != 0) {
    unsigned at = (unsigned)__builtin_ctz(found);
    __builtin_memcpy(out, text + run, 16);
    out += at - run;
    unsigned char colour = codeColour(text[at + 1]);
    if (colour != 0) out = putColourCode(out, colour);
    // The byte after the code goes out as it stands, even a backquote.
    run = at + 2;
    end += 2;
    found &= ~0u << (at + 3);
  }
  __builtin_memcpy(out, text + run, 32);
  return out + (end - run);
}

// The pieces from the i-th on; the callers' bytes as they stand where they hold nothing to
// change, and an alias with colour codes alone expanded as the sysop's text is.
template <unsigned i = 0>
static inline unsigned char *putRowPieces(unsigned char *out, const unsigned char *record,
                                          bool aliasChanges, bool fieldsChange) {
  if constexpr (i == rowPieceCount) {
    return out;
  } else {
    constexpr RowPiece p = rowPieces[i];
    const unsigned char *bytes = record + p.offset;
    if constexpr (p.kind == rowChoice) {
      bool chosen = record[p.offset] == p.when;
      out = putColourCode(out, chosen ? p.colour : p.otherColour);
      __builtin_memcpy(out, chosen ? p.bytes : p.otherBytes, p.length);
      out += p.length;
    } else {
      if constexpr (p.colour != codeNone && p.kind != rowAlias) out = putColourCode(out, p.colour);
      if constexpr (p.kind == rowBytes) {
        __builtin_memcpy(out, p.bytes, p.length);
        out += p.length;
      } else if constexpr (p.kind == rowAlias) {
        if (aliasChanges) {
          out = expandCodes(bytes, p.length, true, p.colour, out);
        } else if (holds<rowAlias, true>(record)) {
          if constexpr (sizeof(void *) == 8)
            out = putCodedAlias(bytes, out);
          else
            out = expandCodes(bytes, p.length, true, codeNone, out);
        } else {
          __builtin_memcpy(out, bytes, p.length);
          out += p.length;
        }
      } else {
        if (!fieldsChange) {
          __builtin_memcpy(out, bytes, p.length);
          out += p.length;
        } else {
          out = putShownBytes(bytes, p.length, p.colour, out);
        }
      }
    }
    return putRowPieces<i + 1>(out, record, aliasChanges, fieldsChange);
  }
}

// One row per counted record.
static void putRow() {
  const unsigned char *record = playerRecord.bytes;
  unsigned char *out = reportReserve<rowRoom>();
  out = putRowPieces(out, record, holds<rowAlias, false>(record), holds<rowField, false>(record));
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

// One whole report; the Done line comes once the report's close has put it in place.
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
  closePlayerFile();
  closeReportFile();
  writeDoneLine();
}
