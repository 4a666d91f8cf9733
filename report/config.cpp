// loadGeneratorConfig and loadBbsName: tolvane.cfg and the first line of varnock.cfg
// into the one GeneratorConfig, by the line reader below.
//
// Data flow: the file is read in 128-byte blocks into the reader's buffer; readLine takes
// one line from it into a field, keeping the field's maximum. A line ends at CR (a LF right
// after it belongs to the line end); a lone LF ends it too where the platform says so
// (lineFeedEndsLine) and is an ordinary byte elsewhere; Ctrl-Z ends the file.
#include "config.h"

#include "errors.h"
#include "platform.h"
#include "text.h"

GeneratorConfig generatorConfig;

const unsigned long locConfigRead = 0x00020010UL, locConfigClose = 0x00020020UL;
const unsigned long locBbsNameRead = 0x00020030UL, locBbsNameClose = 0x00020040UL;

struct LineReader {
  PlatformFile file;
  unsigned long readLocation;
  unsigned char buffer[128];
  unsigned fill;
  unsigned position;
  bool ended;         // end of file or Ctrl-Z seen: every later value is empty
  bool lineFeedEnds;  // a lone LF ends a line, by the platform's rule
};

static LineReader lineReader;

// Each configuration file is read from its first byte with an empty buffer.
static void startReader(PlatformFile file, unsigned long readLocation) {
  lineReader.file = file;
  lineReader.readLocation = readLocation;
  lineReader.fill = 0;
  lineReader.position = 0;
  lineReader.ended = false;
  lineReader.lineFeedEnds = lineFeedEndsLine();
}

// Refills the buffer when it is used up; false once the file has nothing more.
static bool readerHasByte() {
  if (lineReader.position < lineReader.fill) return true;
  if (lineReader.ended) return false;
  unsigned got = 0;
  unsigned error = fileRead(lineReader.file, lineReader.buffer, sizeof lineReader.buffer, &got);
  checkOperation(error, lineReader.readLocation);
  lineReader.fill = got;
  lineReader.position = 0;
  if (got == 0) lineReader.ended = true;
  return got != 0;
}

// Reads one line into value, keeping its first maximum bytes and skipping the rest.
static void readLine(Text *value, unsigned maximum) {
  textClear(value);
  while (readerHasByte()) {
    unsigned char byte = lineReader.buffer[lineReader.position];
    if (byte == 0x1A) {
      lineReader.ended = true;
      lineReader.fill = 0;
      return;
    }
    ++lineReader.position;
    if (byte == 0x0D) {
      if (readerHasByte() && lineReader.buffer[lineReader.position] == 0x0A) ++lineReader.position;
      return;
    }
    if (byte == 0x0A && lineReader.lineFeedEnds) return;
    textAppendBytes(value, &byte, 1, maximum);
  }
}

// Lines 3 to 9 of tolvane.cfg, after two that are skipped, and the maximum of each field.
struct ConfigLine {
  Text GeneratorConfig::*field;
  unsigned char maximum;
};

static const ConfigLine configLines[] = {
    {&GeneratorConfig::ansiReportPath, 255},   {&GeneratorConfig::asciiReportPath, 255},
    {&GeneratorConfig::avatarReportPath, 50},  {&GeneratorConfig::maximusReportPath, 50},
    {&GeneratorConfig::pcboardReportPath, 50}, {&GeneratorConfig::wildcatReportPath, 50},
    {&GeneratorConfig::gameDirectory, 255},
};

constexpr char configMissingWords[22] = "TOLVANE.CFG not found";
constexpr char boardNameMissingWords[22] = "VARNOCK.CFG not found";
static_assert(configMissingWords[20] != 0 && boardNameMissingWords[20] != 0,
              "a shorter text would leave NULs in the arrays, and in the transcript");

// Tells the platform of a file that could not be opened, by the path it was asked for.
static void noticeMissing(const char (&words)[22], const unsigned char *path, unsigned length) {
  noticeMissingFile((const unsigned char *)words, sizeof words - 1, path, length);
}

// Any failure to open means "not found": the run then ends with status 0.
bool loadGeneratorConfig() {
  static const unsigned char name[] = "tolvane.cfg";
  PlatformFile file;
  unsigned error = fileOpenRead(name, sizeof name - 1, true, &file);
  checkBreak();
  if (error != 0) {
    noticeMissing(configMissingWords, name, sizeof name - 1);
    return false;
  }
  startReader(file, locConfigRead);
  Text ignored;
  for (unsigned skipped = 0; skipped < 2; ++skipped) readLine(&ignored, 0);
  for (const ConfigLine &line : configLines) readLine(&(generatorConfig.*line.field), line.maximum);
  checkOperation(fileClose(file), locConfigClose);
  return true;
}

// Only the first line matters to us; the rest of the file belongs to the game.
bool loadBbsName() {
  Text path;
  textJoin(&generatorConfig.gameDirectory, "varnock.cfg", &path);
  PlatformFile file;
  unsigned error = fileOpenRead(path.bytes, path.length, true, &file);
  checkBreak();
  if (error != 0) {
    noticeMissing(boardNameMissingWords, path.bytes, path.length);
    return false;
  }
  startReader(file, locBbsNameRead);
  readLine(&generatorConfig.bbsName, 50);
  checkOperation(fileClose(file), locBbsNameClose);
  return true;
}
