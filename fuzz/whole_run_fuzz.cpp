// Fuzz target: a whole run on the in-memory platform, with tolvane.cfg, varnock.cfg and
// players.dat taken from the input and one fault placed at an input-chosen operation.
// Whatever happens, the run ends with a status of the table, the player file is never
// written, nothing is written after a fatal error, every report that was closed without
// error has the exact layout, and a run without a fault shows the exact transcript.
//
// Input: 8 header bytes, then tolvane.cfg, varnock.cfg and players.dat.
//   0     bit 0: no tolvane.cfg, bit 1: no varnock.cfg, bits 2-3: the fault (0 none,
//         1 the operation fails, 2 a write stores half its bytes, 3 the break key),
//         bit 4: a lone LF ends a configuration line (the line rule of Linux and Windows;
//         clear: DOS's)
//   1-2   the operation the fault hits, counted from 0 (little-endian)
//   3     the error number of a failure, an index into faultErrors
//   4-5   length of tolvane.cfg, 6-7 length of varnock.cfg (little-endian, cut to what is
//         there); the rest is players.dat
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz_platform.h"
#include "reference.h"
#include "platform.h"

namespace {

const unsigned faultErrors[] = {2, 3, 4, 5, 6, 101, 150, 152, 154, 160, 161, 162};
const std::set<int> statusTable = {0, 2, 3, 4, 5, 6, 100, 101, 150, 152, 154, 160, 161, 162, 255};

[[noreturn]] void fail(const char *what) {
  __builtin_fprintf(stderr, "whole run: %s\n", what);
  abort();
}

// What the screen shows: every byte with the colour it was written in, and line ends.
std::vector<int> visible(const std::vector<int> &events) {
  std::vector<int> cells;
  int colour = -1;
  for (int e : events) {
    if (e >= colourEvent && e < lineEndEvent)
      colour = e - colourEvent;
    else if (e == lineEndEvent)
      cells.push_back(-1);
    else
      cells.push_back(colour * 256 + e);
  }
  return cells;
}

struct Transcript {
  std::vector<int> events;
  void segment(int colour, const std::string &bytes) {
    events.push_back(colourEvent + colour);
    for (unsigned char b : bytes) events.push_back(b);
  }
  void end() { events.push_back(lineEndEvent); }
  void frame(char corner) {
    segment(9, std::string(1, corner) + std::string(47, '\xc4'));
    end();
  }
  void message(const std::string &text) {
    segment(9, "\xb3 ");
    segment(10, text);
    end();
  }
  void done() {
    segment(9, "\xb3 ");
    segment(14, "Done ");
    segment(5, "\xfe");
    segment(13, "\xfe\xfe");
    segment(15, "\xfe\xfe\xfe");
    segment(13, "\xfe\xfe");
    segment(5, "\xfe");
    end();
  }
};

const char *const announcements[6] = {"Creating ANSi report",     "Creating ASCii report",
                                      "Creating Avatar report",   "Creating Maximus BBS report",
                                      "Creating PC Board report", "Creating Wildcat report"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8) return 0;
  bool noConfig = data[0] & 1, noBoard = data[0] & 2, lineFeedEnds = data[0] & 16;
  FaultKind kind = static_cast<FaultKind>((data[0] >> 2) & 3);
  long faultAt = data[1] | data[2] << 8;
  unsigned error = faultErrors[data[3] % (sizeof faultErrors / sizeof faultErrors[0])];
  size_t rest = size - 8;
  size_t configLength = std::min<size_t>(data[4] | data[5] << 8, rest);
  size_t boardLength = std::min<size_t>(data[6] | data[7] << 8, rest - configLength);
  const char *bytes = reinterpret_cast<const char *>(data + 8);
  std::string config(bytes, configLength);
  std::string board(bytes + configLength, boardLength);
  std::string players(bytes + configLength + boardLength, rest - configLength - boardLength);

  std::vector<std::string> lines =
      referenceLines(config, {0, 0, 255, 255, 50, 50, 50, 50, 255}, lineFeedEnds);
  std::string game = lines[8];
  std::string boardPath = (game + "varnock.cfg").substr(0, 255);
  std::string playersPath = (game + "players.dat").substr(0, 255);

  resetFuzzWorld();
  world.lineFeedEndsLine = lineFeedEnds;
  if (!noConfig) world.files["tolvane.cfg"] = config;
  if (!noBoard) world.files[boardPath] = board;
  world.files[playersPath] = players;
  std::string bbsName;
  bool boardFound = !noConfig && world.files.count(boardPath) != 0;
  if (boardFound) bbsName = referenceLines(world.files[boardPath], {50}, lineFeedEnds)[0];
  world.faultKind = kind;
  world.faultAt = kind == noFault ? -1 : faultAt;
  world.faultError = error;

  int status = -1;
  try {
    runTolvane();
    fail("runTolvane returned");
  } catch (RunEnded &ended) {
    status = ended.status;
  }

  if (statusTable.count(status) == 0) fail("a status outside the table");
  if (world.readWriteFileWrites != 0 || world.files[playersPath] != players)
    fail("the player file was written");
  bool errorLine = status != 0 && status != 255;
  char expectedLine[32];
  __builtin_snprintf(expectedLine, sizeof expectedLine, "Runtime error %03d at ", status);
  if (errorLine != (world.standardOutput.compare(0, 21, expectedLine) == 0))
    fail("the error line does not match the status");
  if (world.faultHit && !world.faultOnConfigOpen) {
    if (kind == breakAtOperation) {
      if (status != 255) fail("a break did not end the run with 255");
      if (world.writesAfterFault != world.consoleAfterFault) fail("a file written after a break");
    } else {
      if (status != (kind == shortWrite ? 101 : static_cast<int>(error)))
        fail("a failure gave another status");
      if (world.writesAfterFault != 0) fail("output after a fatal error");
    }
  }

  // A failed open of varnock.cfg is "not found": the board name stays empty.
  if (world.faultOnConfigOpen && world.faultedPath == boardPath) bbsName.clear();

  // Reports in table order; the k-th report closed is the k-th configured one.
  std::vector<int> styles;
  for (int row = 0; row < 6; ++row)
    if (!noConfig && !trimmed(lines[static_cast<size_t>(row) + 2]).empty()) styles.push_back(row);
  if (world.closedReports.size() > styles.size()) fail("more reports than configured");
  for (size_t k = 0; k < world.closedReports.size(); ++k)
    if (world.closedReports[k].content != referenceReport(styles[k], players, bbsName))
      fail("a finished report differs from the layout");

  if (world.faultHit) return 0;
  // Without a fault the whole run is known: its status and its transcript.
  int expected = 0;
  Transcript t;
  t.frame('\xda');
  t.segment(9, "\xb3 ");
  t.segment(15, "\xfe ");
  t.segment(12, "Tolvane v" TOLVANE_VERSION);
  t.end();
  t.segment(9, "\xb3 ");
  t.segment(15, "\xfe ");
  t.segment(3, "Varnock Stats Generator by Quenby");
  t.end();
  if (noConfig) {
    t.frame('\xc3');
    t.message("TOLVANE.CFG not found");
    t.frame('\xc0');
  } else {
    if (!boardFound) {
      t.frame('\xc3');
      t.message("VARNOCK.CFG not found");
    }
    t.frame('\xc3');
    t.segment(9, "\xb3 ");
    t.segment(2, "Reports for ");
    std::vector<int> name = referenceCodedConsole(trimmed(bbsName));
    t.events.insert(t.events.end(), name.begin(), name.end());
    t.end();
    t.segment(9, "\xb3 ");
    t.segment(15, "\xc4\xc4" + std::string(42, '\xcd') + "\xc4\xc4");
    t.end();
    for (int row : styles) {
      t.message(announcements[row]);
      const std::string &path = lines[static_cast<size_t>(row) + 2];
      if (path == playersPath || path == boardPath || path == "tolvane.cfg") {
        expected = 5;
        break;
      }
      if (players.size() % 240 != 0) {
        expected = 100;
        break;
      }
      t.done();
    }
    if (expected == 0) {
      t.message("Flirting with Zoriel");
      t.done();
      t.frame('\xc0');
    }
  }
  if (status != expected) fail("the run without a fault gave another status");
  // A report cut by a short record leaves its row; only whole lines are compared.
  if (expected == 0 && visible(world.console) != visible(t.events)) fail("the transcript differs");
  if (expected != 0) {
    std::vector<int> got = visible(world.console), want = visible(t.events);
    if (got.size() < want.size() || !std::equal(want.begin(), want.end(), got.begin()))
      fail("the transcript before the failure differs");
  }
  return 0;
}
