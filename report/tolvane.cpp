// runTolvane: the one path of the program, from the banner to the closing frame, and its
// failure path.
//
// Data flow: the configuration comes from config.cpp; for each configured row of the
// report table the transcript (transcript.cpp) announces it, the style setter
// (styles.cpp) and writeReport (report.cpp) make it, and the Done line comes before the
// report's files close. Every checked operation of the program ends up in checkOperation
// or runtimeError below, which turn a failure into the run-time error line and a keyboard
// break into exit status 255.
#include "tolvane.h"

GeneratorConfig generatorConfig;
ReportStyle reportStyle;
PlayerRecord playerRecord;

// Ends the run after a keyboard break: typed-ahead keys go, "^C" stays on the screen.
[[noreturn]] static void breakExit() {
  flushKeyboard();
  const unsigned char caret[2] = {'^', 'C'};
  if (!breakKeyShown()) consoleWrite(caret, 2);
  consoleLineEnd();
  programEnd(statusBreak);
}

// Called after every console write and file operation, where a break is noticed.
void checkBreak() {
  if (breakRequested()) breakExit();
}

// One line on standard output tells the sysop what failed and where; the status carries it.
[[noreturn]] void runtimeError(unsigned number, unsigned long location) {
  static unsigned char line[] = "Runtime error 000 at 0000:0000.\r\n";
  // Three decimal digits, then the two halves of the location in upper-case hex.
  unsigned digits = number;
  for (unsigned i = 16; i >= 14; --i, digits /= 10) line[i] = (unsigned char)('0' + digits % 10);
  const char *hex = "0123456789ABCDEF";
  for (unsigned i = 29; i >= 21; --i) {
    if (i == 25) continue;  // the colon
    line[i] = (unsigned char)hex[location & 15];
    location >>= 4;
  }
  stdoutWrite(line, sizeof line - 1);
  programEnd((unsigned char)(number & 0xFF));
}

// Every checked operation passes through here: a break wins, then a failure is fatal.
void checkOperation(unsigned error, unsigned long location) {
  checkBreak();
  if (error != errorNone) runtimeError(error, location);
}

enum ReportKind {
  ansiReport,
  asciiReport,
  avatarReport,
  maximusReport,
  pcboardReport,
  wildcatReport
};

// The report table: the six formats in their fixed order.
struct ReportRow {
  Text GeneratorConfig::*path;
  ReportKind kind;
  Piece announcement;
  bool withPause;
};

static const ReportRow reportTable[] = {
    {&GeneratorConfig::ansiReportPath, ansiReport, piece(colourLightGreen, "Creating ANSi report"),
     false},
    {&GeneratorConfig::asciiReportPath, asciiReport,
     piece(colourLightGreen, "Creating ASCii report"), false},
    {&GeneratorConfig::avatarReportPath, avatarReport,
     piece(colourLightGreen, "Creating Avatar report"), false},
    {&GeneratorConfig::maximusReportPath, maximusReport,
     piece(colourLightGreen, "Creating Maximus BBS report"), true},
    {&GeneratorConfig::pcboardReportPath, pcboardReport,
     piece(colourLightGreen, "Creating PC Board report"), true},
    {&GeneratorConfig::wildcatReportPath, wildcatReport,
     piece(colourLightGreen, "Creating Wildcat report"), true},
};

// Loads the row's style into the current ReportStyle.
static void useStyle(ReportKind kind) {
  switch (kind) {
    case ansiReport:
      useAnsiStyle();
      break;
    case asciiReport:
      useAsciiStyle();
      break;
    case avatarReport:
      useAvatarStyle();
      break;
    case maximusReport:
      useMaximusStyle();
      break;
    case pcboardReport:
      usePcboardStyle();
      break;
    case wildcatReport:
      useWildcatStyle();
      break;
  }
}

// One row of the report table: made only when its path holds more than blanks, and then
// with the path exactly as stored, trailing blanks included.
static void makeReport(const ReportRow *row) {
  const Text *path = &(generatorConfig.*row->path);
  Text trimmed;
  trimRight(path, &trimmed);
  if (trimmed.length == 0) return;
  writeAnnouncement(&row->announcement);
  useStyle(row->kind);
  writeReport(path, row->withPause);
  writeDoneLine();
  finishReport();
}

// The whole run; it ends through programEnd, never by returning.
[[noreturn]] void runTolvane() {
  platformStart();
  writeBanner();
  if (!loadGeneratorConfig()) {
    writeConfigMissing();
    programEnd(statusDone);
  }
  if (!loadBbsName()) writeBoardNameMissing();
  writeBoardLines();
  for (const ReportRow &row : reportTable) makeReport(&row);
  writeClosingLines();
  programEnd(statusDone);
}
