// A splash with a page of its own, as mksplash makes one, on a private X server: the
// window at rest shows, dot for dot, the emulated VGA's picture of the page the program
// holds, scaled to the screen. The program is the build's unless SPLASH_UNDER_TEST names
// another.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console_font.h"
#include "page_block.h"
#include "picture_scale.h"
#include "vga.h"
#include "x_session.h"

namespace {

const int screenWidth = 1024, screenHeight = 768;  // 4:3: the picture fills the screen

const char *programUnderTest() {
  const char *named = std::getenv("SPLASH_UNDER_TEST");
  return named && *named ? named : SPLASH_PROGRAM;
}

std::vector<unsigned> expected;

std::vector<unsigned> pictureAtRest(const std::string &page) {
  unsigned char font[256 * 16];
  std::string problem;
  EXPECT_TRUE(loadFont(SPLASH_VGA_FONT, SPLASH_CONSOLE_FONT, font, &problem)) << problem;
  std::string text = page;
  text.resize(vgaTextBytes);
  VgaFrame frame = {};
  frame.cursorStart = 0x20;
  frame.blinkOn = true;
  std::vector<uint32_t> dots(vgaDotsWide * vgaLinesHigh);
  vgaRenderPicture(frame, (const unsigned char *)text.data(), font, dots.data());
  PictureScaler scaler;
  scalerSetUp(scaler, vgaDotsWide, vgaLinesHigh, screenWidth, screenHeight);
  std::vector<uint32_t> screen((size_t)screenWidth * screenHeight);
  scalerDraw(scaler, dots.data(), screen.data(), screenWidth * 4);
  std::vector<unsigned> picture(screen.size());
  for (size_t i = 0; i < screen.size(); i++) picture[i] = screen[i] & 0xFFFFFF;
  return picture;
}

bool atRest(const std::vector<unsigned> &window) { return window == expected; }

TEST(OwnPage, RestsDotForDotAsTheVgaShowsIt) {
  std::string page = pageOfProgram(programUnderTest());
  ASSERT_EQ(page.size(), 4000u) << programUnderTest() << " holds no page";
  expected = pictureAtRest(page);
  XSession session;
  ASSERT_TRUE(startXSession(session));
  startProgram(session, programUnderTest());
  ASSERT_TRUE(waitForWindow(session, 20)) << "splash opened no window";
  bool rested = waitForPicture(session, atRest, 0.5, 45);
  std::vector<unsigned> shown = grabWindow(session);
  stopXSession(session);
  if (rested) return;
  ASSERT_EQ(shown.size(), expected.size());
  size_t count = 0, first = 0;
  for (size_t i = 0; i < shown.size(); i++)
    if (shown[i] != expected[i] && count++ == 0) first = i;
  char text[160];
  std::snprintf(text, sizeof text, "%zu pixels differ, the first at (%zu, %zu): %06X, not %06X",
                count, first % screenWidth, first / screenWidth, shown[first], expected[first]);
  FAIL() << "the page never came to rest as the VGA shows it: " << text;
}

}  // namespace
