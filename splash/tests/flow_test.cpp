// The whole program against the recording platform: the exact sequence of calls from
// start to end, what keys during and after the animation do, and the break exits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "fake_platform.h"
#include "splash.h"
#include "trajectory.h"

namespace {

std::string line(const char *format, unsigned a = 0, unsigned b = 0) {
  char text[64];
  // The format names as many of the two values as it shows; C ignores the rest.
  // cppcheck-suppress wrongPrintfScanfArgNum
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The calls of one setDisplayOffset with the fake's default retrace answers.
void addOffset(std::vector<std::string> &calls, unsigned offset) {
  unsigned startCell = offset / 16 * 80;
  calls.push_back(line("crtc 0C %02X", startCell >> 8));
  calls.push_back(line("crtc 0D %02X", startCell & 0xFF));
  calls.push_back("retrace 0");
  calls.push_back("retrace 1");
  calls.push_back(line("crtc 08 %02X", offset % 16));
  calls.push_back("retrace 1");
  calls.push_back("retrace 0");
}

std::vector<std::string> startCalls() {
  std::vector<std::string> calls = {"activeDisplay", "videoMode", "attributeUnderCursor",
                                    "installBreak",  "mode3",     "cursorShape 2000",
                                    "fill 0 00 4000"};
  addOffset(calls, 320);
  calls.push_back("copy 0 4000");
  return calls;
}

// Shows the first difference with a little context instead of two long lists.
::testing::AssertionResult sameCalls(const std::vector<std::string> &expected,
                                     const std::vector<std::string> &actual) {
  size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) i++;
  if (i == expected.size() && i == actual.size()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << "calls differ at " << i << " (expected " << expected.size() << ", got "
          << actual.size() << ")\n";
  for (size_t j = i < 3 ? 0 : i - 3; j < i + 4; j++) {
    failure << j << ": " << (j < expected.size() ? expected[j] : "<end>") << "  |  "
            << (j < actual.size() ? actual[j] : "<end>") << "\n";
  }
  return failure;
}

// The first byte of the buffer that is not a blank cell (space, light grey on black),
// or -1.
long firstNonBlank(const std::vector<unsigned char> &text) {
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] != (i % 2 ? 0x07 : 0x20)) return (long)i;
  return -1;
}

int countOf(const std::vector<std::string> &calls, const std::string &prefix) {
  int n = 0;
  for (const std::string &c : calls) n += c.compare(0, prefix.size(), prefix) == 0;
  return n;
}

TEST(Flow, ExactSequenceFromModeSetToExit) {
  resetFake();
  fake.schedule = {{afterAnimation, 0x1C0D, false}};
  EXPECT_EQ(runFlow(), 0);

  std::vector<std::string> expected = startCalls();
  for (int step = 0; step < trajectorySteps; step++) {
    addOffset(expected, (unsigned)trajectory[step]);
    expected.push_back("keyCheck -");
  }
  expected.push_back("keyCheck -");  // the first discard finds nothing
  // Then the wait checks for a key, and does nothing else, for as long as it takes the
  // key to come; how many checks that is depends on the platform's clock alone.
  const std::vector<std::string> end = {
      "keyCheck 1C0D", "keyCheck 1C0D",  // the wait finds the key, the second discard too
      "keyRead 1C0D",  "keyCheck -",    "mode3", "restoreBreak", "end 0"};
  ASSERT_GT(fake.calls.size(), expected.size() + end.size()) << "no wait for the key";
  const size_t waitFrom = expected.size(), waitTo = fake.calls.size() - end.size();
  EXPECT_TRUE(sameCalls(expected, {fake.calls.begin(), fake.calls.begin() + (long)waitFrom}));
  std::vector<std::string> wait(fake.calls.begin() + (long)waitFrom,
                                fake.calls.begin() + (long)waitTo);
  EXPECT_TRUE(sameCalls(std::vector<std::string>(wait.size(), "keyCheck -"), wait));
  EXPECT_TRUE(sameCalls(end, {fake.calls.begin() + (long)waitTo, fake.calls.end()}));
  EXPECT_EQ(countOf(fake.calls, "crtc 0C"), 224);
  EXPECT_EQ(firstNonBlank(fake.text), -1) << "the closing mode set clears the page";
}

// Strips the key calls so that runs with and without keys can be compared.
std::vector<std::string> withoutKeys(const std::vector<std::string> &calls) {
  std::vector<std::string> rest;
  for (const std::string &c : calls)
    if (c.compare(0, 3, "key") != 0) rest.push_back(c);
  return rest;
}

TEST(Flow, KeysDuringTheAnimationAreEatenAndChangeNothing) {
  resetFake();
  fake.schedule = {{afterAnimation, 0x1C0D, false}};
  runFlow();
  const std::vector<std::string> quiet = withoutKeys(fake.calls);

  resetFake();
  // Frame 1 is the raised page before the animation; step s ends at frame s + 1.
  fake.schedule = {
      {10, 0x1E61, false},  // a
      {50, 0x4B00, false},  // cursor left: two steps to consume
      {100, 0x2E03, false},
      {100, 0x2E03, false},
      {100, 0x2E03, false},  // Ctrl-C typed fast
      {221, 0x3B00, false},
      {223, 0x1F73, false},
      {224, 0x011B, false},             // two at the last step: it eats one,
      {224, 0x1C0D, false},             // the discard after the animation the other
      {afterAnimation, 0x2E03, false},  // Ctrl-C after the animation ends the wait
  };
  EXPECT_EQ(runFlow(), 0);
  EXPECT_TRUE(sameCalls(quiet, withoutKeys(fake.calls)));
  EXPECT_TRUE(fake.buffer.empty());
  EXPECT_EQ(console.pendingScanCode, 0);

  // Each step's key check eats at most one byte; the wait itself eats nothing.
  std::vector<std::string> reads;
  for (const std::string &c : fake.calls)
    if (c.compare(0, 7, "keyRead") == 0) reads.push_back(c);
  std::vector<std::string> expectedReads = {
      "keyRead 1E61", "keyRead 4B00", "keyRead 2E03", "keyRead 2E03", "keyRead 2E03",
      "keyRead 3B00", "keyRead 1F73", "keyRead 011B", "keyRead 1C0D", "keyRead 2E03"};
  EXPECT_EQ(reads, expectedReads);

  // The extended key: its first byte at the key check of step 49, its second at step 50,
  // which asks the BIOS nothing.
  size_t step = 0, readStep = 0, checksAfter = 0;
  for (const std::string &c : fake.calls) {
    if (c.compare(0, 7, "crtc 0C") == 0) step++;
    if (c == "keyRead 4B00") readStep = step;
    if (readStep && step == readStep + 1 && c.compare(0, 8, "keyCheck") == 0) checksAfter++;
  }
  EXPECT_EQ(readStep, 50u);  // counted with the raised page's call as the first
  EXPECT_EQ(checksAfter, 0u);
}

TEST(Flow, OnlyAKeyAfterTheAnimationEndsTheWait) {
  resetFake();
  fake.schedule = {{200, 0x1E61, false}, {afterAnimation, 0x1E62, false}};
  EXPECT_EQ(runFlow(), 0);
  // The wait polled until the second key arrived; the closing steps came after it.
  auto at = [](const std::string &c) {
    for (size_t i = 0; i < fake.calls.size(); i++)
      if (fake.calls[i] == c) return (int)i;
    return -1;
  };
  ASSERT_GE(at("keyRead 1E62"), 0);
  int lastMode = -1;
  for (size_t i = 0; i < fake.calls.size(); i++)
    if (fake.calls[i] == "mode3") lastMode = (int)i;
  EXPECT_GT(lastMode, at("keyRead 1E62"));
  EXPECT_EQ(countOf(fake.calls, "mode3"), 2);
}

// Only a VGA, with a colour or a monochrome display, gets the page; any other answer of
// the video BIOS, or none, gets one line at the cursor and status 1, the screen as found.
TEST(Flow, WithoutAVgaOneLineAndStatus1) {
  struct {
    int code;
    const char *display;
    bool vga;
  } cases[] = {{-1, "no such service (MDA, Hercules, CGA, EGA)", false},
               {0x00, "none", false},
               {0x01, "MDA", false},
               {0x02, "CGA", false},
               {0x04, "EGA colour", false},
               {0x05, "EGA monochrome", false},
               {0x07, "VGA monochrome", true},
               {0x08, "VGA colour", true},
               {0x0B, "MCGA monochrome", false},
               {0x0C, "MCGA colour", false},
               {0xFF, "unknown", false}};
  const std::string message = "SPLASH needs a VGA.";
  for (auto &c : cases) {
    resetFake();
    fake.activeDisplay = c.code;
    fake.videoMode = 7;
    fake.cursorRow = 5;
    fake.cursorColumn = 0;
    fake.schedule = {{afterAnimation, 0x1C0D, false}};
    const std::vector<unsigned char> before = fake.text;
    int status = runFlow();
    if (c.vga) {
      EXPECT_EQ(status, 0) << c.display;
      EXPECT_EQ(countOf(fake.calls, "crtc 0C"), 224) << c.display;
      continue;
    }
    std::vector<std::string> expected = {"activeDisplay"};
    for (char ch : message + "\r\n") expected.push_back(line("teletype %02X", (unsigned char)ch));
    expected.push_back("end 1");
    EXPECT_EQ(status, 1) << c.display;
    EXPECT_TRUE(sameCalls(expected, fake.calls)) << c.display;
    std::vector<unsigned char> after = before;
    for (size_t i = 0; i < message.size(); i++) after[(5 * 80 + i) * 2] = message[i];
    EXPECT_TRUE(fake.text == after) << c.display;
    EXPECT_EQ(fake.cursorRow, 6) << c.display;
    EXPECT_EQ(fake.cursorColumn, 0) << c.display;
  }
}

TEST(Flow, BreakEndsWithCaretCAnd255WithoutClosingSteps) {
  struct {
    const char *when;
    ScheduledKey key;
  } cases[] = {
      {"during the animation", {120, 0, true}},
      {"during the wait", {afterAnimation, 0, true}},
  };
  for (auto &c : cases) {
    resetFake();
    fake.schedule = {{60, 0x1E61, false}, c.key};
    EXPECT_EQ(runFlow(), 255) << c.when;
    EXPECT_EQ(fake.text[0], '^') << c.when;
    EXPECT_EQ(fake.text[1], 0x07) << c.when;
    EXPECT_EQ(fake.text[2], 'C') << c.when;
    EXPECT_EQ(fake.text[3], 0x07) << c.when;
    EXPECT_EQ(std::memcmp(fake.text.data() + 4, pageBlock + pageHeaderBytes + 4, 3996), 0)
        << c.when;
    EXPECT_EQ(countOf(fake.calls, "mode3"), 1) << c.when;
    EXPECT_EQ(fake.calls.back(), "end 255") << c.when;
    EXPECT_EQ(fake.calls[fake.calls.size() - 2], "restoreBreak") << c.when;
    EXPECT_TRUE(fake.buffer.empty()) << c.when;
  }
}

}  // namespace
