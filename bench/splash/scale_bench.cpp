// Times the two passes of a presented frame on their own, without a window: the page's
// text turned into the VGA's 720 x 400 dots, and those dots scaled into the 4:3 area of a
// full-screen 1920x1080 picture (1440 x 1080 at x = 240, rows 7,680 bytes apart), for
// every frame of the animation, the whole picture each time or, as on a window surface,
// only the rows that changed since the frame before. Medians over several passes, in
// milliseconds a frame.
//   scale_bench [WIDTH HEIGHT]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console_font.h"
#include "picture_scale.h"
#include "trajectory.h"
#include "vga.h"

static double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int main(int argc, char **argv) {
  int width = 1920, height = 1080;
  if (argc == 3) {
    width = std::atoi(argv[1]);
    height = std::atoi(argv[2]);
  }
  static unsigned char font[256 * 16];
  std::string problem;
  if (!loadFont("/usr/share/fonts/pc/Px_IBM_VGA9.ttf", "/usr/share/consolefonts/default8x16.psf.gz",
                font, &problem)) {
    std::fprintf(stderr, "scale_bench: %s\n", problem.c_str());
    return 1;
  }
  static unsigned char page[4000];
  std::ifstream in(SPLASH_PAGE_FILE, std::ios::binary);
  if (!in.read((char *)page, sizeof page)) {
    std::fprintf(stderr, "scale_bench: cannot read %s\n", SPLASH_PAGE_FILE);
    return 1;
  }
  vgaPowerOn(HostTime{0});
  vgaFill(0, 0, 4000);
  vgaCopy(0, page, sizeof page);

  int areaWide = width, areaHigh = width * 3 / 4;
  if ((long)width * 3 > (long)height * 4) {
    areaHigh = height;
    areaWide = height * 4 / 3;
  }
  std::vector<uint32_t> screen((size_t)width * height);
  uint32_t *area =
      &screen[(size_t)(height - areaHigh) / 2 * width + (size_t)(width - areaWide) / 2];
  PictureScaler scaler;
  scalerSetUp(scaler, vgaDotsWide, vgaLinesHigh, areaWide, areaHigh);

  // Each frame's dots are drawn and then scaled, as the display thread does.
  std::vector<uint32_t> dots((size_t)vgaDotsWide * vgaLinesHigh);
  const int passes = 15;
  std::vector<double> renderMs, wholeMs, changedMs;
  long rowsDrawn = 0;
  using Clock = std::chrono::steady_clock;
  for (int pass = 0; pass < 2 * passes; pass++) {
    bool whole = pass % 2 == 0;
    Clock::duration rendering{}, scaling{};
    for (int step = 0; step < trajectorySteps; step++) {
      VgaFrame frame = {};
      frame.startAddress = (unsigned)trajectory[step] / 16 * 80;
      frame.presetRowScan = (unsigned)trajectory[step] % 16;
      frame.cursorStart = 0x20;
      frame.blinkOn = true;
      auto start = Clock::now();
      vgaRenderPicture(frame, vga.text, font, dots.data());
      auto rendered = Clock::now();
      if (whole) {
        scalerDraw(scaler, dots.data(), area, width * 4);
      } else {
        ScaledRows rows = scalerRedraw(scaler, dots.data(), area, width * 4);
        rowsDrawn += rows.bottom - rows.top;
      }
      scaling += Clock::now() - rendered;
      rendering += rendered - start;
    }
    renderMs.push_back(std::chrono::duration<double, std::milli>(rendering).count() /
                       trajectorySteps);
    (whole ? wholeMs : changedMs)
        .push_back(std::chrono::duration<double, std::milli>(scaling).count() / trajectorySteps);
  }
  unsigned long sum = 0;
  for (uint32_t pixel : screen) sum += pixel;
  std::printf("picture area %dx%d in %dx%d, median of %d passes over the %d frames\n", areaWide,
              areaHigh, width, height, passes, trajectorySteps);
  std::printf("text to dots              %7.3f ms a frame\n", median(renderMs));
  std::printf("whole picture scaled      %7.3f ms a frame\n", median(wholeMs));
  std::printf("changed rows scaled       %7.3f ms a frame (%.0f of %d rows)   [checksum %lx]\n",
              median(changedMs), (double)rowsDrawn / passes / trajectorySteps, areaHigh, sum);
  return 0;
}
