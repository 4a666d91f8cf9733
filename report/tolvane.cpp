// runTolvane: the one path of the program, from the banner to the closing frame.
//
// Data flow: the transcript lines are built here and sent to the console segment by
// segment; the configuration comes from config.cpp, and for each configured report the
// style setter (styles.cpp) and writeReport (report.cpp) run in the fixed order. Every
// checked operation of the program ends up in checkOperation or runtimeError below, which
// turn a failure into the run-time error line and a keyboard break into exit status 255.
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
  programEnd(255);
}

// Called after every console write and file operation, where a break is noticed.
void checkBreak() {
  if (breakRequested()) breakExit();
}

// Four upper-case hex digits: the two halves of a location.
static void appendHex4(unsigned char *to, unsigned value) {
  const char *digits = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i) {
    to[i] = (unsigned char)digits[value & 15];
    value >>= 4;
  }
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
  unsigned char place[9];
  appendHex4(place, (unsigned)(location >> 16) & 0xFFFFu);
  place[4] = ':';
  appendHex4(place + 5, (unsigned)location & 0xFFFFu);
  textAppendBytes(&line, place, 9, 255);
  textAppendChars(&line, ".\r\n");
  stdoutWrite(line.bytes, line.length);
  programEnd((unsigned char)(number & 0xFF));
}

// Every checked operation passes through here: a break wins, then a failure is fatal.
void checkOperation(unsigned error, unsigned long location) {
  checkBreak();
  if (error != 0) runtimeError(error, location);
}

// The console helpers check every operation, as the file helpers do.
void consoleColour(unsigned char colour) {
  checkOperation(consoleSetColour(colour), locConsoleColour);
}

// Bytes as they stand: code page 437, shown as glyphs by the platform.
void consoleBytes(const unsigned char *bytes, unsigned length) {
  checkOperation(consoleWrite(bytes, length), locConsoleWrite);
}

// For the fixed texts of the transcript, written as C strings.
void consoleChars(const char *chars) {
  consoleBytes((const unsigned char *)chars, charsLength(chars));
}

// CR LF on the console; the platform decides how a terminal gets there.
void consoleNewLine() { checkOperation(consoleLineEnd(), locConsoleLineEnd); }

// No hosted strlen in a freestanding build.
unsigned charsLength(const char *chars) {
  unsigned n = 0;
  while (chars[n] != 0) ++n;
  return n;
}

// Every text starts empty before it is built.
void textClear(Text *text) { text->length = 0; }

// Appends while the text stays within maximum (and never past 255), dropping the rest.
void textAppendBytes(Text *text, const unsigned char *bytes, unsigned length, unsigned maximum) {
  if (maximum > 255) maximum = 255;
  for (unsigned i = 0; i < length && text->length < maximum; ++i)
    text->bytes[text->length++] = bytes[i];
}

// Fixed pieces of a line, up to the 255 a text holds.
void textAppendChars(Text *text, const char *chars) {
  textAppendBytes(text, (const unsigned char *)chars, charsLength(chars), 255);
}

// Runs of rule characters in the frames.
void textAppendRepeat(Text *text, unsigned char byte, unsigned count) {
  for (unsigned i = 0; i < count; ++i) textAppendBytes(text, &byte, 1, 255);
}

// A working copy, so the original field stays as it was read.
void textCopy(Text *to, const Text *from) {
  to->length = 0;
  textAppendBytes(to, from->bytes, from->length, 255);
}

// The left edge of every line inside the frame, in light blue.
static void writeEdge() {
  consoleColour(colourLightBlue);
  consoleChars("\xB3 ");
}

// A frame line: its corner and 47 single rules, open on the right.
static void writeFrame(unsigned char corner) {
  Text line;
  textClear(&line);
  textAppendRepeat(&line, corner, 1);
  textAppendRepeat(&line, 0xC4, 47);
  consoleColour(colourLightBlue);
  consoleBytes(line.bytes, line.length);
  consoleNewLine();
}

// The one-colour lines: messages and report announcements.
static void writeMessage(unsigned char colour, const char *message) {
  writeEdge();
  consoleColour(colour);
  consoleChars(message);
  consoleNewLine();
}

// The frame top and the program's two title lines, before anything is read.
static void writeBanner() {
  writeFrame(0xDA);
  writeEdge();
  consoleColour(colourWhite);
  consoleChars("\xFE ");
  consoleColour(colourLightRed);
  consoleChars("Tolvane v1.0");
  consoleNewLine();
  writeEdge();
  consoleColour(colourWhite);
  consoleChars("\xFE ");
  consoleColour(colourCyan);
  consoleChars("Varnock Stats Generator by Quenby");
  consoleNewLine();
}

// Lines S, R and D: the board name in its own colours, then the double rule.
static void writeBoardLines() {
  writeFrame(0xC3);
  writeEdge();
  consoleColour(colourGreen);
  consoleChars("Reports for ");
  Text name;
  trimRight(&generatorConfig.bbsName, &name);
  writeCodedToConsole(&name);
  consoleNewLine();
  writeEdge();
  consoleColour(colourWhite);
  Text rule;
  textClear(&rule);
  textAppendRepeat(&rule, 0xC4, 2);
  textAppendRepeat(&rule, 0xCD, 42);
  textAppendRepeat(&rule, 0xC4, 2);
  consoleBytes(rule.bytes, rule.length);
  consoleNewLine();
}

enum ReportKind {
  ansiReport,
  asciiReport,
  avatarReport,
  maximusReport,
  pcboardReport,
  wildcatReport
};

// One row of the report table: made only when its path holds more than blanks, and then
// with the path exactly as stored, trailing blanks included.
static void makeReport(const Text *path, const char *announcement, ReportKind kind,
                       bool withPause) {
  Text trimmed;
  trimRight(path, &trimmed);
  if (trimmed.length == 0) return;
  writeMessage(colourLightGreen, announcement);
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
  writeReport(path, withPause);
}

// The whole run; it ends through programEnd, never by returning.
void runTolvane() {
  platformStart();
  writeBanner();
  if (!loadGeneratorConfig()) {
    writeFrame(0xC3);
    writeMessage(colourLightGreen, "TOLVANE.CFG not found");
    writeFrame(0xC0);
    programEnd(0);
  }
  if (!loadBbsName()) {
    writeFrame(0xC3);
    writeMessage(colourLightGreen, "VARNOCK.CFG not found");
  }
  writeBoardLines();
  GeneratorConfig *c = &generatorConfig;
  makeReport(&c->ansiReportPath, "Creating ANSi report", ansiReport, false);
  makeReport(&c->asciiReportPath, "Creating ASCii report", asciiReport, false);
  makeReport(&c->avatarReportPath, "Creating Avatar report", avatarReport, false);
  makeReport(&c->maximusReportPath, "Creating Maximus BBS report", maximusReport, true);
  makeReport(&c->pcboardReportPath, "Creating PC Board report", pcboardReport, true);
  makeReport(&c->wildcatReportPath, "Creating Wildcat report", wildcatReport, true);
  writeMessage(colourLightGreen, "Flirting with Zoriel");
  writeDoneLine();
  writeFrame(0xC0);
  programEnd(0);
}
