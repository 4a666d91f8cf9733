// setDisplayOffset: register values from the offset and the order of writes and polls.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "splash.h"

namespace {

struct OffsetCase {
  unsigned short offset;
  unsigned startCell;
  unsigned presetRowScan;
};

TEST(DisplayOffset, RegisterValuesFromTheOffset) {
  const OffsetCase cases[] = {
      {0, 0, 0}, {15, 0, 15}, {16, 80, 0}, {317, 1520, 13}, {320, 1600, 0}, {1000, 4960, 8},
  };
  for (const OffsetCase &c : cases) {
    resetFake();
    setDisplayOffset(c.offset);
    char high[16], low[16], preset[16];
    std::snprintf(high, sizeof high, "crtc 0C %02X", c.startCell >> 8);
    std::snprintf(low, sizeof low, "crtc 0D %02X", c.startCell & 0xFF);
    std::snprintf(preset, sizeof preset, "crtc 08 %02X", c.presetRowScan);
    std::vector<std::string> expected = {high,   low,         "retrace 0", "retrace 1",
                                         preset, "retrace 1", "retrace 0"};
    EXPECT_EQ(fake.calls, expected) << "offset " << c.offset;
  }
}

// The start address goes out before the retrace is awaited, the preset row scan only
// inside it, and the call returns once the retrace is over.
TEST(DisplayOffset, WritesAndPollsInOrder) {
  struct {
    const char *pattern;
    std::vector<std::string> expected;
  } cases[] = {
      {"000110",
       {"crtc 0C 06", "crtc 0D 40", "retrace 0", "retrace 0", "retrace 0", "retrace 1",
        "crtc 08 00", "retrace 1", "retrace 0"}},
      // Already inside a retrace: go on at once.
      {"10", {"crtc 0C 06", "crtc 0D 40", "retrace 1", "crtc 08 00", "retrace 0"}},
  };
  for (auto &c : cases) {
    resetFake();
    fake.retracePattern = c.pattern;
    setDisplayOffset(320);
    EXPECT_EQ(fake.calls, c.expected) << "retrace answers " << c.pattern;
  }
}

}  // namespace
