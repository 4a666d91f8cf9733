// The in-memory world behind the fuzz targets: files in a map, the console as a list of
// events, and one fault that the input places at a chosen operation. programEnd throws
// RunEnded, so a target can run the program as often as it likes in one process.
#ifndef TOLVANE_FUZZ_PLATFORM_H
#define TOLVANE_FUZZ_PLATFORM_H

#include <map>
#include <string>
#include <vector>

// Console events: a byte (0-255), a colour change (colourEvent + n) or a line end.
const int colourEvent = 256;
const int lineEndEvent = 512;

enum FaultKind { noFault, failOperation, shortWrite, breakAtOperation };

struct ClosedFile {
  std::string name;
  std::string content;
};

struct FuzzWorld {
  std::map<std::string, std::string> files;
  std::vector<int> console;
  std::string standardOutput;
  bool breakFlag = false;
  unsigned readChunk = 0;         // fileRead delivers at most this many bytes (0: all asked for)
  bool lineFeedEndsLine = false;  // the configuration files' line rule

  // The fault: operation number faultAt (file and console operations, counted from 0).
  FaultKind faultKind = noFault;
  long faultAt = -1;
  unsigned faultError = 0;
  long operations = 0;
  bool faultHit = false;
  bool faultOnConfigOpen = false;    // the fault hit an open for reading, which is handled
  std::string faultedPath;           // the path of that open
  std::vector<std::string> guarded;  // paths the run opened, or tried to, for reading

  // What the invariants look at.
  long writesAfterFault = 0;              // file writes, creates and console output after the fault
  long consoleAfterFault = 0;             // console events among them
  long readWriteFileWrites = 0;           // writes through a handle opened for reading and writing
  std::vector<ClosedFile> closedReports;  // created files whose close succeeded
};

struct RunEnded {
  int status;
};

extern FuzzWorld world;

// A fresh world and zeroed global records of the program.
void resetFuzzWorld();

#endif
