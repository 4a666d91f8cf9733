// The emulated display's picture: which buffer scan line each screen line shows for
// several windows, the ninth dot, the palette, blinking and the blank rows below the
// page; then that picture scaled to the screen and read back through SDL's offscreen
// driver, against a model of area sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console_font.h"
#include "picture_scale.h"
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

// The 720 x 400 dots of a frame of the emulated text buffer in the test font.
std::vector<uint32_t> show(const VgaFrame &frame) {
  if (!testFont[1]) makeTestFont();
  std::vector<uint32_t> dots(vgaDotsWide * vgaLinesHigh);
  vgaRenderPicture(frame, vga.text, testFont, dots.data());
  return dots;
}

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
  vgaPowerOn(HostTime{0});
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

TEST(Picture, ScreenLinesFollowStartAddressAndPresetRowScan) {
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

TEST(Picture, RowsBelowThePageShowBlack) {
  fillPage();
  std::vector<uint32_t> dots = show(frameAt(1600, 0));
  // Window at row 20: screen rows 0-4 hold page rows 20-24, the rest buffer rows 25-44.
  for (int y = 80; y < vgaLinesHigh; y++)
    for (int x = 0; x < vgaDotsWide; x++) ASSERT_EQ(dotAt(dots, x, y), 0u) << x << "," << y;
  EXPECT_NE(dotAt(dots, 3, 79), 0u);
}

TEST(Picture, NinthDotRepeatsTheEighthOnlyForC0ToDF) {
  vgaPowerOn(HostTime{0});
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

TEST(Picture, PaletteAndBlink) {
  vgaPowerOn(HostTime{0});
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

// One direction of the scaling at small sizes: the dots each pixel covers and their
// weights out of 256.
TEST(Scaling, WeightsAreTheShareOfThePixelEachDotCovers) {
  struct {
    int source, size;
    std::vector<std::vector<int>> pixels;  // first dot, then its weight and the next ones'
  } cases[] = {
      {2, 4, {{0, 256}, {0, 256}, {1, 256}, {1, 256}}},
      {2, 3, {{0, 256}, {0, 128, 128}, {1, 256}}},
      {3, 2, {{0, 171, 85}, {1, 85, 171}}},
      {3, 7, {{0, 256}, {0, 256}, {0, 85, 171}, {1, 256}, {1, 171, 85}, {2, 256}, {2, 256}}},
      {5, 2, {{0, 102, 103, 51}, {2, 51, 103, 102}}},
  };
  for (auto &c : cases) {
    PictureScaler scaler;
    scalerSetUp(scaler, c.source, 1, c.size, 1);
    std::vector<std::vector<int>> pixels;
    for (int pixel = 0; pixel < c.size; pixel++) {
      std::vector<int> got = {scaler.across.first[pixel]};
      for (int k = 0; k < scaler.across.count[pixel]; k++)
        got.push_back((int)scaler.across.weights[scaler.across.weightAt[pixel] + k]);
      pixels.push_back(got);
    }
    EXPECT_EQ(pixels, c.pixels) << c.source << " dots to " << c.size << " pixels";
  }
}

// A target that keeps the last picture needs only the rows that show changed dots drawn
// again: the result must be the whole draw of the new frame, with nothing written
// outside the area, and the rows reported must be those from the first row that
// changed to the last.
TEST(Scaling, RedrawingChangedRowsGivesTheWholeDraw) {
  fillPage();
  const std::vector<uint32_t> atRest = show(frameAt(0, 0));
  // The page at rest with a few scan lines painted over.
  auto linesChanged = [&](const std::vector<int> &lines) {
    std::vector<uint32_t> dots = atRest;
    for (int line : lines)
      for (int x = 0; x < vgaDotsWide; x += 2) dots[(size_t)line * vgaDotsWide + x] = 0x55FF55;
    return dots;
  };
  struct {
    const char *name;
    std::vector<uint32_t> before, after;
  } cases[] = {
      {"the page one scan line higher", atRest, show(frameAt(0, 1))},
      {"the raised page to the page at rest", show(frameAt(1600, 0)), atRest},
      {"lines 0, 37, 38, 200 and 399", atRest, linesChanged({0, 37, 38, 200, 399})},
      {"line 399", atRest, linesChanged({399})},
      {"line 0", atRest, linesChanged({0})},
      {"nothing", atRest, atRest},
  };
  const int sizes[][2] = {{1440, 1080}, {1024, 768}, {533, 400}, {300, 170}};
  for (auto &size : sizes) {
    const int width = size[0], height = size[1], pitch = width + 3;
    PictureScaler scaler;
    scalerSetUp(scaler, vgaDotsWide, vgaLinesHigh, width, height);
    for (auto &c : cases) {
      std::string name = std::to_string(width) + "x" + std::to_string(height) + ", " + c.name;
      std::vector<uint32_t> old((size_t)pitch * height, 0xDEADBEEF), fresh = old;
      scalerDraw(scaler, c.after.data(), fresh.data(), pitch * 4);
      scalerDraw(scaler, c.before.data(), old.data(), pitch * 4);
      std::vector<uint32_t> kept = old;
      ScaledRows rows = scalerRedraw(scaler, c.after.data(), kept.data(), pitch * 4);
      EXPECT_TRUE(kept == fresh) << name;
      int first = -1, last = -1;
      for (int y = 0; y < height; y++) {
        const uint32_t *was = &old[(size_t)y * pitch], *now = &fresh[(size_t)y * pitch];
        if (std::equal(was, was + width, now)) continue;
        if (first < 0) first = y;
        last = y;
      }
      if (first < 0) {
        EXPECT_EQ(rows.top, rows.bottom) << name;
      } else {
        EXPECT_EQ(rows.top, first) << name;
        EXPECT_EQ(rows.bottom, last + 1) << name;
      }
    }
  }
}

// The built-in page at rest in the fonts the program uses, drawn into windows of
// several sizes on both drawing paths and read back.
class Scaled : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The path for a GPU, tried here on SDL's software renderer.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::string problem;
    ASSERT_TRUE(loadFont("/usr/share/fonts/pc/Px_IBM_VGA9.ttf",
                         "/usr/share/consolefonts/default8x16.psf.gz", font, &problem))
        << problem;
    std::ifstream in(SPLASH_PAGE_FILE, std::ios::binary);
    ASSERT_TRUE(in.read((char *)page, sizeof page)) << SPLASH_PAGE_FILE;
  }
  static void TearDownTestSuite() { SDL_Quit(); }
  static unsigned char font[256 * 16];
  static unsigned char page[4000];
};
unsigned char Scaled::font[256 * 16];
unsigned char Scaled::page[4000];

// The window's pixels as 0xRRGGBB, from whichever way the screen draws.
std::vector<uint32_t> readScreen(int width, int height) {
  std::vector<uint32_t> pixels((size_t)width * height);
  if (screen.renderer) {
    EXPECT_EQ(SDL_RenderReadPixels(screen.renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                                   width * 4),
              0)
        << SDL_GetError();
  } else {
    SDL_Surface *surface = SDL_GetWindowSurface(screen.window);
    EXPECT_TRUE(surface && surface->w == width && surface->h == height);
    if (!surface) return pixels;
    SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4);
  }
  for (uint32_t &p : pixels) p &= 0xFFFFFF;
  return pixels;
}

// Area sampling worked out exactly: the dots under the pixel's square, each weighted by
// the part of the square it covers.
uint32_t areaModel(const std::vector<uint32_t> &dots, const SDL_Rect &area, int x, int y) {
  double x0 = (double)x * vgaDotsWide / area.w, x1 = (double)(x + 1) * vgaDotsWide / area.w;
  double y0 = (double)y * vgaLinesHigh / area.h, y1 = (double)(y + 1) * vgaLinesHigh / area.h;
  double sum[3] = {0, 0, 0};
  for (int j = (int)y0; j < vgaLinesHigh && j < y1; j++) {
    double h = std::min(y1, j + 1.0) - std::max(y0, (double)j);
    for (int i = (int)x0; i < vgaDotsWide && i < x1; i++) {
      double w = std::min(x1, i + 1.0) - std::max(x0, (double)i);
      uint32_t c = dots[j * vgaDotsWide + i];
      for (int k = 0; k < 3; k++) sum[k] += w * h * (c >> (8 * k) & 0xFF);
    }
  }
  double covered = (x1 - x0) * (y1 - y0);
  uint32_t colour = 0;
  for (int k = 0; k < 3; k++) colour |= (uint32_t)std::lround(sum[k] / covered) << (8 * k);
  return colour;
}

bool inPalette(uint32_t colour) {
  for (uint32_t p : standardPalette)
    if (p == colour) return true;
  return false;
}

int channelGap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int k = 0; k < 3; k++)
    gap = std::max(gap, std::abs((int)(a >> (8 * k) & 0xFF) - (int)(b >> (8 * k) & 0xFF)));
  return gap;
}

TEST_F(Scaled, EveryPixelIsTheAreaWeightedBlendOfTheDotsItCoversInsideBlackBars) {
  vgaPowerOn(HostTime{0});
  vgaCopy(0, page, sizeof page);
  std::vector<uint32_t> dots(vgaDotsWide * vgaLinesHigh);
  vgaRenderPicture(frameAt(0, 0), vga.text, font, dots.data());
  struct {
    int width, height;
    double mostOutsidePalette;  // share of the screen's pixels
  } sizes[] = {
      {1920, 1080, 0.02}, {1280, 1024, 0.03}, {1600, 1200, 1},
      {1024, 768, 1},     {640, 480, 1},      {720, 400, 1},
  };
  for (bool accelerated : {false, true}) {
    for (auto &size : sizes) {
      std::string name = std::to_string(size.width) + "x" + std::to_string(size.height) +
                         (accelerated ? " on the renderer" : " on the window surface");
      ASSERT_TRUE(screenOpen(false, size.width, size.height, accelerated)) << SDL_GetError();
      EXPECT_EQ(screen.renderer != nullptr, accelerated) << name;
      screenPaint(frameAt(0, 0), vga.text, font);
      std::vector<uint32_t> pixels = readScreen(size.width, size.height);
      screenPresent();
      screenClose();
      SDL_Rect area = screenPictureArea(size.width, size.height);
      long wrong = 0, outsidePalette = 0;
      for (int y = 0; y < size.height; y++) {
        for (int x = 0; x < size.width; x++) {
          uint32_t got = pixels[(size_t)y * size.width + x];
          bool inArea = x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
          uint32_t expected = inArea ? areaModel(dots, area, x - area.x, y - area.y) : 0;
          if (!inPalette(got)) outsidePalette++;
          if (channelGap(got, expected) > 2 && wrong++ < 5)
            ADD_FAILURE() << name << ": pixel " << x << "," << y << " is " << std::hex << got
                          << ", area sampling gives " << expected;
        }
      }
      EXPECT_EQ(wrong, 0) << name;
      double share = (double)outsidePalette / ((double)size.width * size.height);
      std::printf("%s: %.2f %% of the pixels outside the palette\n", name.c_str(), 100 * share);
      EXPECT_LE(share, size.mostOutsidePalette) << name;
    }
  }
}

// Areas a whole number of dots wide (the picture at its own size, on a 1920x1080 screen,
// on a 3840x2160 one) take a way of their own across: the scaler alone against the model.
TEST(Scaling, WholeDotsAcrossAreAreaSampledToo) {
  fillPage();
  vga.text[2 * 80 * 2] = 0xDB;  // a line-drawing character, yellow on blue, in row 2
  vga.text[2 * 80 * 2 + 1] = 0x1E;
  std::vector<uint32_t> dots = show(frameAt(0, 3));
  const int sizes[][2] = {{720, 400}, {1440, 1080}, {2880, 2160}};
  for (auto &size : sizes) {
    const int width = size[0], height = size[1];
    PictureScaler scaler;
    scalerSetUp(scaler, vgaDotsWide, vgaLinesHigh, width, height);
    std::vector<uint32_t> pixels((size_t)width * height);
    scalerDraw(scaler, dots.data(), pixels.data(), width * 4);
    long wrong = 0;
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        uint32_t got = pixels[(size_t)y * width + x];
        uint32_t expected = areaModel(dots, SDL_Rect{0, 0, width, height}, x, y);
        if (channelGap(got, expected) > 2 && wrong++ < 5)
          ADD_FAILURE() << width << "x" << height << ": pixel " << x << "," << y << " is "
                        << std::hex << got << ", area sampling gives " << expected;
      }
    }
    EXPECT_EQ(wrong, 0) << width << "x" << height;
  }
}

}  // namespace
