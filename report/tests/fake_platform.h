// An in-memory platform for the unit tests: files in a map, the console as a text log
// in which "[n]" marks a change to colour n, programEnd as a C++ exception.
#ifndef TOLVANE_FAKE_PLATFORM_H
#define TOLVANE_FAKE_PLATFORM_H

#include <map>
#include <string>
#include <vector>

struct FakeWorld {
  std::map<std::string, std::string> files;
  std::string console;
  std::string standardOutput;
  bool breakFlag = false;
  bool lineFeedEndsLine = false;  // the configuration files' line rule of DOS, or Linux's
  // The file operations and console line ends in their order: "size NAME", "read NAME",
  // "write NAME COUNT", "close NAME", "line TEXT" (TEXT the console line it ends).
  std::vector<std::string> operations;
};

struct ProgramEnded {
  int status;
};

extern FakeWorld fake;

// Clears the fake world and every global record of the program.
void resetWorld();

#endif
