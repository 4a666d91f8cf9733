// The emulated display's picture, read back through SDL's offscreen driver: which
// buffer scan line each screen line shows for several windows, the ninth dot, the
// palette, blinking and the blank rows below the page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sdl_screen.h"
#include "vga.h"

namespace {

// A font that shows its line number: line r of every glyph is 10h | r, so dot 3 is
// always set and dots 4-7 spell r in binary. The space stays blank, as in real fonts.
unsigned char testFont[256 * 16];

void makeTestFont() {
  for (int glyph = 0; glyph < 256; glyph++)
    for (int line = 0; line < 16; line++)
      testFont[glyph * 16 + line] = glyph == 0x20 ? 0 : (unsigned char)(0x10 | line);
}

class Picture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_TRUE(screenOpen(false, vgaDotsWide, vgaLinesHigh)) << SDL_GetError();
    makeTestFont();
  }
  static void TearDownTestSuite() {
    screenClose();
    SDL_Quit();
  }

  // Draws the frame and reads the 720 x 400 dots back from the renderer.
  std::vector<uint32_t> show(const VgaFrame &frame) {
    screenPaint(frame, vga.text, testFont);
    SDL_Texture *target = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_RGB888,
                                            SDL_TEXTUREACCESS_TARGET, vgaDotsWide, vgaLinesHigh);
    SDL_SetRenderTarget(screen.renderer, target);
    SDL_RenderCopy(screen.renderer, screen.picture, nullptr, nullptr);
    std::vector<uint32_t> dots(vgaDotsWide * vgaLinesHigh);
    EXPECT_EQ(SDL_RenderReadPixels(screen.renderer, nullptr, SDL_PIXELFORMAT_RGB888, dots.data(),
                                   vgaDotsWide * 4),
              0)
        << SDL_GetError();
    SDL_SetRenderTarget(screen.renderer, nullptr);
    SDL_DestroyTexture(target);
    for (uint32_t &d : dots) d &= 0xFFFFFF;
    return dots;
  }
};

VgaFrame frameAt(unsigned start, unsigned preset) {
  VgaFrame frame = {};
  frame.startAddress = start;
  frame.presetRowScan = preset;
  frame.cursorStart = 0x20;  // hidden
  frame.blinkOn = true;
  return frame;
}

// The page as the program leaves it: a blank mode 3 buffer, the first 4000 bytes
// written; cell (r, 0) of the page has foreground colour r % 15 + 1 on black.
void fillPage() {
  vgaPowerOn(0);
  vgaFill(0, 0, 4000);
  for (unsigned row = 0; row < 25; row++) {
    vga.text[row * 160] = 'A';
    vga.text[row * 160 + 1] = (unsigned char)(row % 15 + 1);
  }
}

const uint32_t standardPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

uint32_t dotAt(const std::vector<uint32_t> &dots, int x, int y) {
  return dots[y * vgaDotsWide + x];
}

// Which page row (modulo 15, by its colour) and glyph line screen line y shows in
// column 0; -1 for a blank line.
void decodeLine(const std::vector<uint32_t> &dots, int y, int *row, int *line) {
  uint32_t marker = dotAt(dots, 3, y);
  *row = -1;
  *line = -1;
  for (int r = 0; r < 15; r++)
    if (marker == standardPalette[r + 1]) *row = r;
  if (marker == 0) return;
  *line = 0;
  for (int bit = 0; bit < 4; bit++)
    if (dotAt(dots, 4 + bit, y) != 0) *line |= 8 >> bit;
}

TEST_F(Picture, ScreenLinesFollowStartAddressAndPresetRowScan) {
  fillPage();
  struct {
    unsigned start, preset;
    int y, row, line;  // row as colour index: page row % 15
  } cases[] = {
      {0, 0, 0, 0, 0},
      {0, 0, 399, 24 % 15, 15},
      {80, 5, 0, 1, 5},
      {80, 5, 10, 1, 15},
      {80, 5, 11, 2, 0},
      {1520, 13, 0, 19 % 15, 13},
      {1520, 13, 2, 19 % 15, 15},
      {1520, 13, 3, 20 % 15, 0},
      {1600, 0, 0, 20 % 15, 0},
      {1600, 0, 79, 24 % 15, 15},
  };
  for (auto &c : cases) {
    std::vector<uint32_t> dots = show(frameAt(c.start, c.preset));
    int row, line;
    decodeLine(dots, c.y, &row, &line);
    EXPECT_EQ(row, c.row) << "start " << c.start << " preset " << c.preset << " line " << c.y;
    EXPECT_EQ(line, c.line) << "start " << c.start << " preset " << c.preset << " line " << c.y;
  }
}

TEST_F(Picture, RowsBelowThePageShowBlack) {
  fillPage();
  std::vector<uint32_t> dots = show(frameAt(1600, 0));
  // Window at row 20: screen rows 0-4 hold page rows 20-24, the rest buffer rows 25-44.
  for (int y = 80; y < vgaLinesHigh; y++)
    for (int x = 0; x < vgaDotsWide; x++) ASSERT_EQ(dotAt(dots, x, y), 0u) << x << "," << y;
  EXPECT_NE(dotAt(dots, 3, 79), 0u);
}

TEST_F(Picture, NinthDotRepeatsTheEighthOnlyForC0ToDF) {
  vgaPowerOn(0);
  const unsigned char characters[] = {0xC4, 0x41, 0xDF, 0xBF, 0xE0, 0xC0};
  const bool repeats[] = {true, false, true, false, false, true};
  for (int i = 0; i < 6; i++) {
    vga.text[i * 2] = characters[i];
    vga.text[i * 2 + 1] = 0x1E;  // yellow on blue
  }
  std::vector<uint32_t> dots = show(frameAt(0, 0));
  for (int i = 0; i < 6; i++) {
    // Line 1: the eighth dot (bit 0) is set; line 2: it is not.
    EXPECT_EQ(dotAt(dots, i * 9 + 7, 1), 0xFFFF55u);
    EXPECT_EQ(dotAt(dots, i * 9 + 8, 1), repeats[i] ? 0xFFFF55u : 0x0000AAu)
        << std::hex << int(characters[i]);
    EXPECT_EQ(dotAt(dots, i * 9 + 8, 2), 0x0000AAu) << std::hex << int(characters[i]);
  }
}

TEST_F(Picture, PaletteAndBlink) {
  vgaPowerOn(0);
  for (int colour = 0; colour < 16; colour++) {
    vga.text[colour * 2] = 'A';
    vga.text[colour * 2 + 1] = (unsigned char)((colour & 7) << 4 | (15 - colour));
  }
  vga.text[40] = 'A';
  vga.text[41] = 0xCE;  // blinking yellow on red
  VgaFrame frame = frameAt(0, 0);
  std::vector<uint32_t> dots = show(frame);
  for (int colour = 0; colour < 16; colour++) {
    EXPECT_EQ(dotAt(dots, colour * 9 + 3, 0), standardPalette[15 - colour]) << colour;
    EXPECT_EQ(dotAt(dots, colour * 9 + 0, 0), standardPalette[colour & 7]) << colour;
  }
  EXPECT_EQ(standardPalette[6], 0xAA5500u) << "brown";
  EXPECT_EQ(dotAt(dots, 20 * 9 + 3, 0), 0xFFFF55u);
  frame.blinkOn = false;
  dots = show(frame);
  EXPECT_EQ(dotAt(dots, 20 * 9 + 3, 0), 0xAA0000u) << "blinked off: background only";
  EXPECT_EQ(dotAt(dots, 3, 0), standardPalette[15]) << "other cells do not blink";
}

TEST(PictureArea, FourToThreeLetterboxed) {
  struct {
    int w, h;
    SDL_Rect area;
  } cases[] = {
      {1024, 768, {0, 0, 1024, 768}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {1280, 1024, {0, 32, 1280, 960}},
      {720, 400, {93, 0, 533, 400}},
  };
  for (auto &c : cases) {
    SDL_Rect a = screenPictureArea(c.w, c.h);
    EXPECT_EQ(a.x, c.area.x) << c.w << "x" << c.h;
    EXPECT_EQ(a.y, c.area.y) << c.w << "x" << c.h;
    EXPECT_EQ(a.w, c.area.w) << c.w << "x" << c.h;
    EXPECT_EQ(a.h, c.area.h) << c.w << "x" << c.h;
  }
}

}  // namespace
