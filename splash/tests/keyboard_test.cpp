// keyWaiting and readKey over the recording platform: extended keys in two reads,
// the 0000h keystroke, the break exit and the discard loop.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "splash.h"

namespace {

void startWithKeys(std::initializer_list<unsigned short> keys) {
  resetFake();
  startConsole();
  fake.buffer.assign(keys.begin(), keys.end());
  fake.calls.clear();
}

TEST(Keys, ReadsOneByteACallAndExtendedKeysInTwo) {
  struct {
    unsigned short keystroke;
    std::vector<int> bytes;
  } cases[] = {
      {0x1E61, {0x61}},        // a
      {0x2E03, {0x03}},        // Ctrl-C: an ordinary key
      {0x4B00, {0x00, 0x4B}},  // cursor left
      {0x3B00, {0x00, 0x3B}},  // F1
      {0x0000, {0x03}},        // what Ctrl-Break leaves: nothing pending
      {0x48E0, {0xE0}},        // a grey key with E0h as character is not extended
  };
  for (auto &c : cases) {
    startWithKeys({c.keystroke});
    std::vector<int> bytes;
    while (keyWaiting()) bytes.push_back(readKey());
    EXPECT_EQ(bytes, c.bytes) << std::hex << c.keystroke;
    EXPECT_TRUE(fake.buffer.empty());
    EXPECT_EQ(console.pendingScanCode, 0);
  }
}

TEST(Keys, PendingByteIsSeenWithoutAskingTheBios) {
  startWithKeys({0x4D00});
  EXPECT_EQ(readKey(), 0);
  fake.calls.clear();
  EXPECT_TRUE(keyWaiting());
  EXPECT_EQ(readKey(), 0x4D);
  EXPECT_EQ(fake.calls, std::vector<std::string>{});
  EXPECT_FALSE(keyWaiting());
  EXPECT_EQ(fake.calls, std::vector<std::string>{"keyCheck -"});
}

TEST(Keys, KeyWaitingRemovesNothing) {
  startWithKeys({0x1E61});
  EXPECT_TRUE(keyWaiting());
  EXPECT_TRUE(keyWaiting());
  EXPECT_EQ(fake.buffer.size(), 1u);
}

TEST(Keys, DiscardEmptiesBufferAndPendingByte) {
  startWithKeys({0x4800, 0x1E61, 0x5000});
  EXPECT_EQ(readKey(), 0);  // leaves 48h pending
  discardKeys();
  EXPECT_FALSE(keyWaiting());
  EXPECT_EQ(console.pendingScanCode, 0);
}

TEST(Keys, BreakFlagEndsTheReadWithCaretCAndStatus255) {
  struct {
    unsigned char attributeAtStart;
    unsigned char breakAttribute;
  } cases[] = {{0x07, 0x07}, {0x9E, 0x1E}};
  for (auto &c : cases) {
    resetFake();
    fake.text[1] = c.attributeAtStart;
    startConsole();
    fake.buffer = {0x0000, 0x1E61, 0x4B00};
    *fake.breakFlag = 1;
    fake.calls.clear();
    int status = -1;
    try {
      readKey();
    } catch (const ProgramEnded &end) {
      status = end.status;
    }
    EXPECT_EQ(status, 255);
    EXPECT_TRUE(fake.buffer.empty());
    char first[32], second[32];
    std::snprintf(first, sizeof first, "writeCharAttr 5E %02X", c.breakAttribute);
    std::snprintf(second, sizeof second, "writeCharAttr 43 %02X", c.breakAttribute);
    std::vector<std::string> expected = {
        "keyRead 0000",  "keyCheck 1E61", "keyRead 1E61", "keyCheck 4B00",
        "keyRead 4B00",  "keyCheck -",    first,          "getCursor",
        "setCursor 0 1", second,          "getCursor",    "setCursor 0 2",
        "teletype 0D",   "teletype 0A",   "restoreBreak", "end 255"};
    EXPECT_EQ(fake.calls, expected);
    EXPECT_EQ(fake.text[0], '^');
    EXPECT_EQ(fake.text[2], 'C');
    EXPECT_EQ(fake.text[1], c.breakAttribute);
    EXPECT_EQ(fake.text[3], c.breakAttribute);
  }
}

TEST(Keys, StartSetsTextModeOnlyFromGraphics) {
  struct {
    unsigned char mode;
    bool setsMode;
  } cases[] = {{0, false},  {3, false},   {7, false},
               {4, true},   {0x13, true}, {0x83, false},  // mode 3 set without clearing the screen
               {0x84, true}};
  for (auto &c : cases) {
    resetFake();
    fake.videoMode = c.mode;
    startConsole();
    std::vector<std::string> expected = {"videoMode"};
    if (c.setsMode) expected.push_back("mode3");
    expected.push_back("attributeUnderCursor");
    expected.push_back("installBreak");
    EXPECT_EQ(fake.calls, expected) << "mode " << int(c.mode);
  }
}

}  // namespace
