// The emulated VGA: when the window registers take effect, the retrace bit, and the
// BIOS mode set and teletype on the text buffer.
#include <gtest/gtest.h>

#include "vga.h"

namespace {

const int64_t ms = 1000000;
// Frame n starts at n * vgaFrameNs; its retrace begins 412 lines later.
int64_t retraceOf(int frame) { return frame * vgaFrameNs + vgaRetraceStartNs; }

void setStart(DisplayTime at, unsigned cell) {
  vgaCrtcWrite(at, crtcStartAddressHigh, (unsigned char)(cell >> 8));
  vgaCrtcWrite(at, crtcStartAddressLow, (unsigned char)(cell & 0xFF));
}

TEST(Vga, StartAddressLatchesAtRetraceAndPresetAtFrameStart) {
  struct Write {
    int64_t when;  // host time at which the program's thread writes
    bool start;    // start address, else preset row scan
    unsigned value;
    // >= 0: the program slept until this display time and its thread wakes late, at
    // `when`; meanwhile the display goes on as far as it may.
    int64_t sleptUntil = -1;
  };
  struct Case {
    const char *what;
    std::vector<Write> writes;
    int frame;  // frame to look at
    unsigned expectStart, expectPreset;
    int64_t lookAfter = 1000;  // how long after that frame's start
  } cases[] = {
      {"both in the usual order show together in the next frame",
       {{1 * ms, true, 1520}, {retraceOf(0) + 10000, false, 13}},
       1,
       1520,
       13},
      {"nothing shows in the frame being drawn",
       {{1 * ms, true, 1520}, {retraceOf(0) + 10000, false, 13}},
       0,
       0,
       0},
      {"a start address written after the retrace waits a frame",
       {{retraceOf(0) + 10000, true, 1600}},
       1,
       0,
       0},
      {"and then shows", {{retraceOf(0) + 10000, true, 1600}}, 2, 1600, 0},
      {"a preset written before the retrace still counts", {{1 * ms, false, 7}}, 1, 0, 7},
      {"a preset written after the frame began waits a frame",
       {{vgaFrameNs + 10000, false, 9}},
       1,
       0,
       0},
      {"only bits 0-4 of the preset count", {{1 * ms, false, 0xEF}}, 1, 0, 0x0F},
      {"a frame keeps its start address when first looked at after the next retrace",
       {{1 * ms, true, 1520}, {retraceOf(0) + 10000, true, 1600}},
       1,
       1520,
       0,
       vgaRetraceStartNs + 1000},
      {"a preset written by a program woken late for the retrace shows with its start address",
       {{1 * ms, true, 1520}, {retraceOf(0) + 3 * ms, false, 13, retraceOf(0)}},
       1,
       1520,
       13},
      {"also when it wakes more than a frame late",
       {{1 * ms, true, 1520}, {retraceOf(1) + 2 * ms, false, 13, retraceOf(0)}},
       1,
       1520,
       13},
  };
  for (const Case &c : cases) {
    vgaPowerOn(HostTime{0});
    for (const Write &w : c.writes) {
      DisplayTime at = {w.when};
      if (w.sleptUntil >= 0) {
        vgaProgramWaits(DisplayTime{w.sleptUntil});
        for (int64_t look = 0; look <= w.when; look += ms)
          vgaAdvance(vgaDisplayRunsTo(HostTime{look}));
        vgaProgramResumes(HostTime{w.when});
        at = vga.programTime;
      }
      if (w.start)
        setStart(at, w.value);
      else
        vgaCrtcWrite(at, crtcPresetRowScan, (unsigned char)w.value);
    }
    vgaAdvance(DisplayTime{c.frame * vgaFrameNs + c.lookAfter});
    EXPECT_EQ(vga.frame.number, (uint64_t)c.frame) << c.what;
    EXPECT_EQ(vga.frame.startAddress, c.expectStart) << c.what;
    EXPECT_EQ(vga.frame.presetRowScan, c.expectPreset) << c.what;
  }
}

TEST(Vga, RetraceBitOncePerFrameEvenForASlowPoll) {
  vgaPowerOn(HostTime{0});
  struct {
    int64_t when;
    bool inRetrace;
  } reads[] = {
      {1 * ms, false},
      {retraceOf(0) - 1000, false},
      {retraceOf(0) + 1000, true},
      {retraceOf(0) + vgaRetraceNs - 1000, true},
      {retraceOf(0) + vgaRetraceNs + 1000, false},
      // A poll that slept past the whole next retrace still sees it, once.
      {retraceOf(1) - 1000, false},
      {retraceOf(1) + 3 * vgaRetraceNs, true},
      {retraceOf(1) + 4 * vgaRetraceNs, false},
      {retraceOf(2) + 1000, true},
  };
  for (auto &r : reads) {
    EXPECT_EQ(vgaRetraceStatus(DisplayTime{r.when}), r.inRetrace) << "at " << r.when;
  }
  auto nextEdge = [](int64_t after) { return vgaNextRetraceEdge(DisplayTime{after}).ns; };
  EXPECT_EQ(nextEdge(1 * ms), retraceOf(0));
  EXPECT_EQ(nextEdge(retraceOf(3)), retraceOf(3) + vgaRetraceNs);
  EXPECT_EQ(nextEdge(retraceOf(3) + vgaRetraceNs), retraceOf(4));
}

// The program's clock runs on only in its waits, and a poll by a program that runs late
// takes it on by one change of the retrace bit at a time.
TEST(Vga, ALateProgramSeesEveryRetraceEdgeInTurn) {
  vgaPowerOn(HostTime{0});
  const int64_t late = retraceOf(2) + 1000;  // the thread runs two frames late
  struct {
    bool inRetrace;
    int64_t programTime;
  } polls[] = {
      {true, retraceOf(0)}, {false, retraceOf(0) + vgaRetraceNs},
      {true, retraceOf(1)}, {false, retraceOf(1) + vgaRetraceNs},
      {true, retraceOf(2)}, {true, late},  // caught up
  };
  for (auto &p : polls) {
    EXPECT_EQ(vgaProgramPollsRetrace(HostTime{late}), p.inRetrace) << "at " << p.programTime;
    EXPECT_EQ(vga.programTime.ns, p.programTime);
    EXPECT_EQ(vgaDisplayRunsTo(HostTime{late + 5 * ms}).ns, p.programTime)
        << "the display waits for it";
  }
  // A key check may last until just before the next change of the bit, or past a
  // change it stands just before.
  EXPECT_EQ(vgaQuietUntil().ns, retraceOf(2) + vgaRetraceNs - 1);
  vgaProgramWaits(vgaQuietUntil());
  vgaProgramResumes(HostTime{retraceOf(3)});
  EXPECT_EQ(vga.programTime.ns, retraceOf(2) + vgaRetraceNs - 1) << "woken late";
  EXPECT_EQ(vgaQuietUntil().ns, retraceOf(3) - 1);
  vgaProgramWaits(vgaQuietUntil());
  vgaProgramResumes(HostTime{retraceOf(3) - 2 * ms});  // a key came
  EXPECT_EQ(vga.programTime.ns, retraceOf(3) - 2 * ms);
}

TEST(Vga, ModeSetBlanksAllOfTheBufferAndHomesEverything) {
  vgaPowerOn(HostTime{0});
  vgaFill(0, 0, vgaTextBytes);
  setStart(DisplayTime{1 * ms}, 1600);
  vgaCrtcWrite(DisplayTime{1 * ms}, crtcPresetRowScan, 5);
  vgaSetCursor(3, 4);
  vgaSetCursorShape(0x2000);
  vgaSetMode3(DisplayTime{2 * ms});
  for (unsigned i = 0; i < vgaTextBytes; i += 2) {
    ASSERT_EQ(vga.text[i], 0x20) << i;
    ASSERT_EQ(vga.text[i + 1], 0x07) << i;
  }
  vgaAdvance(DisplayTime{2 * vgaFrameNs + 1000});
  EXPECT_EQ(vga.frame.startAddress, 0u);
  EXPECT_EQ(vga.frame.presetRowScan, 0u);
  EXPECT_EQ(vga.frame.cursorAddress, 0u);
  EXPECT_EQ(vga.frame.cursorStart & 0x20, 0u) << "the cursor shows again";
}

TEST(Vga, TeletypeMovesTheCursorAndScrollsAtTheBottom) {
  vgaPowerOn(HostTime{0});
  vgaSetCursor(24, 78);
  vga.text[24 * 160 + 79 * 2 + 1] = 0x1F;
  vgaTeletype('x');
  vgaTeletype('y');  // last column: the cursor wraps below the last row, which scrolls
  EXPECT_EQ(vga.cursorRow, 24);
  EXPECT_EQ(vga.cursorColumn, 0);
  EXPECT_EQ(vga.text[23 * 160 + 78 * 2], 'x');
  EXPECT_EQ(vga.text[23 * 160 + 79 * 2], 'y');
  EXPECT_EQ(vga.text[23 * 160 + 79 * 2 + 1], 0x1F) << "teletype keeps the cell's attribute";
  EXPECT_EQ(vga.text[24 * 160], 0x20);
  vgaTeletype(0x0D);
  vgaTeletype(0x08);
  EXPECT_EQ(vga.cursorColumn, 0);
  vgaSetCursor(0, 0);
  vgaTeletype('^');
  vgaTeletype('C');
  vgaTeletype(0x0D);
  vgaTeletype(0x0A);
  EXPECT_EQ(vga.cursorRow, 1);
  EXPECT_EQ(vga.cursorColumn, 0);
}

// Each input of the picture changes alone and must mean a new picture; the blink phases
// count only while something on the screen blinks, and the frame's number never.
TEST(Vga, PictureKeyChangesWithEveryInputOfThePicture) {
  const VgaFrame base = {7, 1600, 5, 1680, 0x0D, 0x0E, 3, true, true};
  struct Case {
    const char *what;
    void (*change)(VgaFrame &);
    bool blinks;
    bool newPicture;
  } cases[] = {
      {"start address", [](VgaFrame &f) { f.startAddress += 80; }, false, true},
      {"preset row scan", [](VgaFrame &f) { f.presetRowScan = 6; }, false, true},
      {"cursor address", [](VgaFrame &f) { f.cursorAddress++; }, false, true},
      {"cursor start", [](VgaFrame &f) { f.cursorStart = 0x2D; }, false, true},
      {"cursor end", [](VgaFrame &f) { f.cursorEnd = 0x0F; }, false, true},
      {"text written", [](VgaFrame &f) { f.textVersion++; }, false, true},
      {"character blink, something blinks", [](VgaFrame &f) { f.blinkOn = false; }, true, true},
      {"cursor blink, something blinks", [](VgaFrame &f) { f.cursorOn = false; }, true, true},
      {"character blink, nothing blinks", [](VgaFrame &f) { f.blinkOn = false; }, false, false},
      {"cursor blink, nothing blinks", [](VgaFrame &f) { f.cursorOn = false; }, false, false},
      {"frame number", [](VgaFrame &f) { f.number++; }, false, false},
  };
  for (const Case &c : cases) {
    VgaFrame changed = base;
    c.change(changed);
    VgaPictureKey before = vgaPictureKey(base, c.blinks), after = vgaPictureKey(changed, c.blinks);
    EXPECT_TRUE(vgaSamePicture(before, vgaPictureKey(base, c.blinks))) << c.what;
    EXPECT_EQ(vgaSamePicture(before, after), !c.newPicture) << c.what;
    EXPECT_EQ(vgaSamePicture(after, before), !c.newPicture) << c.what;
  }
}

// A frame shows the text buffer as it was when the frame began.
TEST(Vga, FrameCarriesTheTextOfItsStart) {
  vgaPowerOn(HostTime{0});
  uint64_t atStart = vga.frame.textVersion;
  EXPECT_EQ(atStart, vga.textVersion) << "the first frame shows the blank screen";
  vgaAdvance(DisplayTime{retraceOf(0) + vgaRetraceNs + 1000});
  vgaFill(0, 0, 4000);  // after the retrace, in the blanking before the next frame
  vgaAdvance(DisplayTime{vgaFrameNs - 1000});
  EXPECT_EQ(vga.frame.textVersion, atStart) << "frame 0 keeps the text of its start";
  vgaAdvance(DisplayTime{vgaFrameNs + 1000});
  EXPECT_EQ(vga.frame.textVersion, vga.textVersion) << "frame 1 shows the write";
}

}  // namespace
