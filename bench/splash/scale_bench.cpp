// Times the two passes of a presented frame: the page's text turned into the VGA's
// 720 x 400 dots, and those dots scaled into the 4:3 area of a full-screen picture
// (1920x1080 by default: 1440 x 1080 at x = 240), for every frame of the animation.
// First alone, into memory of its own: the whole picture each time or, as on a window
// surface, only the rows that changed since the frame before. Then as the program runs
// them: splash's own window code (sdl_screen.cpp) full screen on a private Xvfb server of
// that size, each frame drawn by screenPaint and shown by screenPresent, with the server
// taking the rows in as it does while splash runs. Medians over several passes, in
// milliseconds a frame.
//   scale_bench [-s WIDTHxHEIGHT] [-p PASSES] [-n]    (-n: no window pass)
#include <getopt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <SDL.h>

#include "console_font.h"
#include "picture_scale.h"
#include "sdl_screen.h"
#include "trajectory.h"
#include "vga.h"
#include "x_session.h"

using Clock = std::chrono::steady_clock;

static double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

static double msEach(Clock::duration total) {
  return std::chrono::duration<double, std::milli>(total).count() / trajectorySteps;
}

static VgaFrame frameOfStep(int step) {
  VgaFrame frame = {};
  frame.startAddress = (unsigned)trajectory[step] / 16 * 80;
  frame.presetRowScan = (unsigned)trajectory[step] % 16;
  frame.cursorStart = 0x20;
  frame.blinkOn = true;
  return frame;
}

// The passes alone, into a screen-sized picture of the bench's own.
static void timeAlone(const unsigned char *font, int width, int height, int passes) {
  int areaWide = width, areaHigh = width * 3 / 4;
  if ((long)width * 3 > (long)height * 4) {
    areaHigh = height;
    areaWide = height * 4 / 3;
  }
  std::vector<uint32_t> picture((size_t)width * height);
  uint32_t *area =
      &picture[(size_t)(height - areaHigh) / 2 * width + (size_t)(width - areaWide) / 2];
  PictureScaler scaler;
  scalerSetUp(scaler, vgaDotsWide, vgaLinesHigh, areaWide, areaHigh);
  std::vector<uint32_t> dots((size_t)vgaDotsWide * vgaLinesHigh);
  std::vector<double> renderMs, wholeMs, changedMs;
  long rowsDrawn = 0;
  for (int pass = 0; pass < 2 * passes; pass++) {
    bool whole = pass % 2 == 0;
    Clock::duration rendering{}, scaling{};
    for (int step = 0; step < trajectorySteps; step++) {
      VgaFrame frame = frameOfStep(step);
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
    renderMs.push_back(msEach(rendering));
    (whole ? wholeMs : changedMs).push_back(msEach(scaling));
  }
  unsigned long sum = 0;
  for (uint32_t pixel : picture) sum += pixel;
  std::printf("alone: picture area %dx%d in %dx%d, median of %d passes over the %d frames\n",
              areaWide, areaHigh, width, height, passes, trajectorySteps);
  std::printf("text to dots              %7.3f ms a frame\n", median(renderMs));
  std::printf("whole picture scaled      %7.3f ms a frame\n", median(wholeMs));
  std::printf("changed rows scaled       %7.3f ms a frame (%.0f of %d rows)   [checksum %lx]\n",
              median(changedMs), (double)rowsDrawn / passes / trajectorySteps, areaHigh, sum);
}

// The passes as splash makes them: its window code on an X server of that screen.
static bool timeInAWindow(const unsigned char *font, int width, int height, int passes) {
  XSession session;
  std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
  if (!startXSession(session, size.c_str())) return false;
  setenv("DISPLAY", session.display.c_str(), 1);
  bool fine =
      SDL_VideoInit("x11") == 0 && screenOpen(true, vgaDotsWide, vgaLinesHigh, screenHasGpu());
  if (!fine) std::fprintf(stderr, "scale_bench: no window: %s\n", SDL_GetError());
  // The window takes the screen's size once the server has mapped it.
  for (int tries = 0; fine && tries < 200; tries++) {
    SDL_PumpEvents();
    int w, h;
    SDL_GetWindowSize(screen.window, &w, &h);
    if (w == width && h == height) break;
    SDL_Delay(10);
  }
  std::vector<double> paintMs, presentMs;
  for (int pass = 0; fine && pass < passes; pass++) {
    Clock::duration painting{}, presenting{};
    for (int step = 0; step < trajectorySteps; step++) {
      VgaFrame frame = frameOfStep(step);
      auto start = Clock::now();
      screenPaint(frame, vga.text, font);
      auto painted = Clock::now();
      screenPresent();
      presenting += Clock::now() - painted;
      painting += painted - start;
      SDL_PumpEvents();
    }
    paintMs.push_back(msEach(painting));
    presentMs.push_back(msEach(presenting));
  }
  if (fine) {
    std::printf("in splash's window at %dx%d (%s), median of %d passes:\n", width, height,
                screen.renderer ? "SDL's renderer" : "the window surface", passes);
    std::printf("text to dots and scaled   %7.3f ms a frame (screenPaint)\n", median(paintMs));
    std::printf("presented                 %7.3f ms a frame (screenPresent)\n", median(presentMs));
    screenClose();
  }
  SDL_VideoQuit();
  stopXSession(session);
  return fine;
}

static void usage() {
  std::fprintf(stderr, "usage: scale_bench [-s WIDTHxHEIGHT] [-p PASSES] [-n]\n");
  std::exit(2);
}

int main(int argc, char **argv) {
  int width = 1920, height = 1080, passes = 15;
  bool window = true;
  for (int option; (option = getopt(argc, argv, "s:p:n")) != -1;) {
    switch (option) {
      case 's':
        if (std::sscanf(optarg, "%dx%d", &width, &height) != 2 || width < 1 || height < 1) usage();
        break;
      case 'p':
        passes = std::atoi(optarg);
        if (passes < 1) usage();
        break;
      case 'n':
        window = false;
        break;
      default:
        usage();
    }
  }
  if (optind != argc) usage();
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
  timeAlone(font, width, height, passes);
  std::fflush(stdout);
  return window && !timeInAWindow(font, width, height, passes) ? 1 : 0;
}
