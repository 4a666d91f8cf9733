// The outside world of tolvane: console, files, clock, break key, standard output and
// program end. The program's own logic (freestanding: no heap, no exceptions, no hosted
// library) reaches nothing else. Each platform implements this header once, in its own
// folder (linux/, dos/platform_dos.cpp, windows/platform_windows.cpp); the build picks it.
//
// Every operation that can fail returns an error number in the program's own numbering
// (ErrorNumber below), 0 meaning success; codes not named there come through as the system
// gives them. Whether a failure is fatal is the caller's decision. Short reads and short
// writes are not errors here: the counts come back and the caller judges them.
#ifndef TOLVANE_PLATFORM_H
#define TOLVANE_PLATFORM_H

// The program's error numbers, the same on every platform; each is also the exit status.
enum ErrorNumber : unsigned {
  errorNone = 0,
  errorFileNotFound = 2,
  errorPathNotFound = 3,
  errorTooManyOpenFiles = 4,
  errorAccessDenied = 5,
  errorInvalidHandle = 6,
  errorShortRead = 100,   // a read that ended inside a record
  errorShortWrite = 101,  // disk full: a write that stored less, or no space left
  // 150 plus a device's code from a critical error (150-162); the three below are also
  // what the Linux and Windows sides give for a failing device.
  errorDeviceBase = 150,
  errorWriteFault = 160,
  errorReadFault = 161,
  errorGeneralFailure = 162,
  errorKeyboardBreak = 255,  // a call the break key interrupted
};

// The 16 PC text colours, the same numbers in the reports and on the console.
enum PcColour : unsigned char {
  colourBlack,
  colourBlue,
  colourGreen,
  colourCyan,
  colourRed,
  colourMagenta,
  colourBrown,
  colourLightGrey,
  colourDarkGrey,
  colourLightBlue,
  colourLightGreen,
  colourLightCyan,
  colourLightRed,
  colourLightMagenta,
  colourYellow,
  colourWhite,
};

// The program itself. main() of each platform calls it once; it ends through programEnd.
[[noreturn]] void runTolvane();

// Called first by runTolvane: sets up the console (colours found under the cursor, text
// mode if needed), the standard streams and the break handler.
void platformStart();

// Console. Colours are PC colour numbers 0-15 (PcColour); the background is never changed
// and blink is switched off. Bytes are code page 437 and shown as glyphs except 07h, 08h, 0Dh, 0Ah.
unsigned consoleSetColour(unsigned char colour);
unsigned consoleWrite(const unsigned char *bytes, unsigned length);
unsigned consoleLineEnd();

// Keyboard break: true once Ctrl-Break (or an operating-system Ctrl-C) was seen.
bool breakRequested();
// True when the screen already shows the break key as "^C" (a terminal's own echo), so
// the program writes only the line end after it.
bool breakKeyShown();
// Empties whatever the user typed ahead, before "^C" is shown.
void flushKeyboard();

// Files. A path is handed over as its bytes, exactly as configured; the platform applies
// its own path rules (a NUL ends it; DOS keeps the first 79 bytes; a backslash is a
// directory separator). anyCase: when the last component is not found as written, the
// one directory entry that matches it without regard to letter case is taken instead.
typedef int PlatformFile;
unsigned fileOpenRead(const unsigned char *path, unsigned length, bool anyCase, PlatformFile *file);
unsigned fileOpenReadWrite(const unsigned char *path, unsigned length, bool anyCase,
                           PlatformFile *file);
// Begins a report. Its bytes go to a new file beside the report, which fileClose puts in
// the old one's place whole; a run that ends before that (a failure, the break key, a
// signal the platform can catch) removes the new file and leaves the old report as it
// was. A report that is not a plain file (a device, a FIFO) is written in place. A path
// whose last name is players.dat, varnock.cfg or tolvane.cfg in any letter case, in any
// folder, is refused, and so is any path to a file this run reads or looked for with the
// two opens above however it reaches it (another letter case, "..", links), a path by the
// name the platform gives a report's new file, and a report without write permission: all
// give errorAccessDenied before anything is created or cut.
unsigned fileCreate(const unsigned char *path, unsigned length, PlatformFile *file);
unsigned fileRead(PlatformFile file, unsigned char *buffer, unsigned count, unsigned *got);
unsigned fileWrite(PlatformFile file, const unsigned char *buffer, unsigned count,
                   unsigned *written);
// A size too large for unsigned long is a failure (errorGeneralFailure), never cut short.
unsigned fileSize(PlatformFile file, unsigned long *size);
// Closing a report that fileCreate began puts it in place; a failure there leaves the
// old report as it was.
unsigned fileClose(PlatformFile file);
// Configuration files: true where a line feed alone also ends a line, as the platform's
// own editors save them; false where only CR (or CR LF) ends one and a lone LF belongs to
// the line.
bool lineFeedEndsLine();

// Local time, taken from one reading of the clock.
struct ClockReading {
  unsigned short hour;    // 0-23
  unsigned short minute;  // 0-59
  unsigned short year;    // full year, e.g. 1996
  unsigned short month;   // 1-12
  unsigned short day;     // 1-31
};
void clockRead(ClockReading *reading);

// A configuration file could not be opened. Where the transcript reaches no one (no
// terminal or console, or one that has hung up) the platform tells the user another way,
// if it has one: words are the transcript's line ("TOLVANE.CFG not found"), path the file
// as it was asked for. Nothing is checked; the run goes on or ends as it would.
void noticeMissingFile(const unsigned char *words, unsigned wordsLength, const unsigned char *path,
                       unsigned pathLength);

// Standard output: only the run-time error line goes here, handed over with the CR LF that
// ends it, as DOS and Windows write it. A platform whose text lines end with LF alone
// (Linux) writes LF alone there: a CR would show in every log and mail the line lands in.
unsigned stdoutWriteLine(const unsigned char *bytes, unsigned length);

[[noreturn]] void programEnd(unsigned char status);

#endif
