// Fuzz target: the configuration line reader in both field layouts, tolvane.cfg's nine
// lines and varnock.cfg's one, against the reference line rules.
// Input: one byte of settings (bit 0: varnock.cfg, bits 1-7: the largest read the
// platform delivers, 0 for all asked), then the file, which is read by both line rules
// (a lone LF part of the line, and a lone LF a line end).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_platform.h"
#include "reference.h"
#include "config.h"
#include "text.h"

namespace {

std::string textOf(const Text &t) {
  return std::string(reinterpret_cast<const char *>(t.bytes), t.length);
}

[[noreturn]] void fail(const char *what) {
  __builtin_fprintf(stderr, "config reader: %s\n", what);
  abort();
}

// One reading of the file by one line rule.
void readByRule(const uint8_t *data, size_t size, bool lineFeedEnds) {
  bool board = data[0] & 1;
  std::string file(reinterpret_cast<const char *>(data + 1), size - 1);
  resetFuzzWorld();
  world.readChunk = data[0] >> 1;
  world.lineFeedEndsLine = lineFeedEnds;
  world.files[board ? "varnock.cfg" : "tolvane.cfg"] = file;
  try {
    bool found = board ? loadBbsName() : loadGeneratorConfig();
    if (!found) fail("an existing file was not found");
  } catch (RunEnded &) {
    fail("reading a configuration file ended the run");
  }
  const GeneratorConfig &c = generatorConfig;
  if (board) {
    std::vector<std::string> want = referenceLines(file, {50}, lineFeedEnds);
    if (textOf(c.bbsName) != want[0]) fail("bbsName differs");
  } else {
    std::vector<std::string> want =
        referenceLines(file, {0, 0, 255, 255, 50, 50, 50, 50, 255}, lineFeedEnds);
    const Text *got[7] = {&c.ansiReportPath,    &c.asciiReportPath,   &c.avatarReportPath,
                          &c.maximusReportPath, &c.pcboardReportPath, &c.wildcatReportPath,
                          &c.gameDirectory};
    for (int i = 0; i < 7; ++i)
      if (textOf(*got[i]) != want[static_cast<size_t>(i) + 2]) fail("a tolvane.cfg field differs");
  }
  if (!world.standardOutput.empty() || !world.console.empty()) fail("output while reading");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  readByRule(data, size, false);
  readByRule(data, size, true);
  return 0;
}
