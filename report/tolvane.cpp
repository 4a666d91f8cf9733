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
  consoleWrite(caret, 2);
  consoleLineEnd();
  programEnd(statusBreak);
}

// Called after every console write and file operation, where a break is noticed.
void checkBreak() {
  if (breakRequested()) breakExit();
}

// One line on standard output tells the sysop what failed and where; the status carries it.
[[noreturn]] void runtimeError(unsigned number, unsigned long location) {
  Text line;
  textClear(&line);
  textAppendChars(&line, "Runtime error ");
  unsigned char digits[3] = {(unsigned char)('0' + number / 100 % 10),
                             (unsigned char)('0' + number / 10 % 10),
                             (unsigned char)('0' + number % 10)};
  textAppendBytes(&line, digits, 3, 255);
  textAppendChars(&line, " at ");
  textAppendHex4(&line, (unsigned)(location >> 16) & 0xFFFFu);
  textAppendChars(&line, ":");
  textAppendHex4(&line, (unsigned)location & 0xFFFFu);
  textAppendChars(&line, ".\r\n");
  stdoutWrite(line.bytes, line.length);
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
  ReportKind kind;
  Piece announcement;
  bool withPause;
};

static const ReportRow reportTable[] = {
    {ansiReport, piece(colourLightGreen, "Creating ANSi report"), false},
    {asciiReport, piece(colourLightGreen, "Creating ASCii report"), false},
    {avatarReport, piece(colourLightGreen, "Creating Avatar report"), false},
    {maximusReport, piece(colourLightGreen, "Creating Maximus BBS report"), true},
    {pcboardReport, piece(colourLightGreen, "Creating PC Board report"), true},
    {wildcatReport, piece(colourLightGreen, "Creating Wildcat report"), true},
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

// The configured path of a row.
static const Text *reportPath(ReportKind kind) {
  GeneratorConfig *c = &generatorConfig;
  switch (kind) {
    case ansiReport:
      return &c->ansiReportPath;
    case asciiReport:
      return &c->asciiReportPath;
    case avatarReport:
      return &c->avatarReportPath;
    case maximusReport:
      return &c->maximusReportPath;
    case pcboardReport:
      return &c->pcboardReportPath;
    case wildcatReport:
      break;
  }
  return &c->wildcatReportPath;
}

// One row of the report table: made only when its path holds more than blanks, and then
// with the path exactly as stored, trailing blanks included.
static void makeReport(const ReportRow *row) {
  Text trimmed;
  trimRight(reportPath(row->kind), &trimmed);
  if (trimmed.length == 0) return;
  writeAnnouncement(&row->announcement);
  useStyle(row->kind);
  writeReport(reportPath(row->kind), row->withPause);
  writeDoneLine();
  finishReport();
}

// The whole run; it ends through programEnd, never by returning.
void runTolvane() {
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
