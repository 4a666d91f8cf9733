// runTolvane: the one path of the program, from the banner to the closing frame: the
// configuration, then for each report of the table whose path is set, its announcement,
// its style and the report itself.
#include "config.h"
#include "platform.h"
#include "report.h"
#include "styles.h"
#include "text.h"
#include "transcript.h"

const unsigned char statusDone = 0;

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
