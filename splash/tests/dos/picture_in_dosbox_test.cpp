// The Linux program's picture of the page at rest against the DOS program's in DOSBox,
// dot for dot. DOSBox runs SPLASH.COM in a window on a private Xvfb server as a plain
// VGA (9-dot cells, 720 x 400); Ctrl-F5 makes it write its own rendering of the screen
// as a PNG file, which is read here and compared with the emulated VGA's dots of the
// same page in the font the Linux program reads. Captures are taken until one shows
// the page at rest, within a generous deadline. The program is the build's SPLASH.COM
// unless SPLASH_UNDER_TEST names another, such as one mksplash made; the page is the one
// the program holds.
// gtest before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console_font.h"
#include "page_block.h"
#include "vga.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned bigEndian(const unsigned char *p) {
  return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
}

// A PNG of 8-bit RGB or palette colours, no interlace, as 0xRRGGBB dots; empty if the
// file is not such a PNG.
std::vector<uint32_t> decodePng(const std::string &file, int *width, int *height) {
  const unsigned char *data = (const unsigned char *)file.data();
  if (file.size() < 8 || std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) != 0) return {};
  std::string compressed, palette;
  int depth = 0, type = 0, interlace = 0;
  for (size_t at = 8; at + 12 <= file.size();) {
    unsigned length = bigEndian(data + at);
    std::string kind(file, at + 4, 4);
    if (at + 12 + length > file.size()) return {};
    const unsigned char *body = data + at + 8;
    if (kind == "IHDR") {
      *width = (int)bigEndian(body);
      *height = (int)bigEndian(body + 4);
      depth = body[8];
      type = body[9];
      interlace = body[12];
    } else if (kind == "PLTE") {
      palette.assign((const char *)body, length);
    } else if (kind == "IDAT") {
      compressed.append((const char *)body, length);
    }
    at += 12 + length;
  }
  int bytesPerDot = type == 2 ? 3 : type == 3 ? 1 : 0;
  if (depth != 8 || !bytesPerDot || interlace || *width <= 0 || *height <= 0) return {};
  size_t stride = (size_t)*width * bytesPerDot;
  std::vector<unsigned char> raw((stride + 1) * *height);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, (const Bytef *)compressed.data(), compressed.size()) !=
          Z_OK ||
      rawSize != raw.size())
    return {};
  // Undo each line's filter: none, sub, up, average or Paeth.
  std::vector<unsigned char> lines(stride * *height, 0);
  for (int y = 0; y < *height; y++) {
    int filter = raw[y * (stride + 1)];
    const unsigned char *in = &raw[y * (stride + 1) + 1];
    unsigned char *out = &lines[y * stride];
    const unsigned char *up = y ? out - stride : nullptr;
    for (size_t x = 0; x < stride; x++) {
      int a = x >= (size_t)bytesPerDot ? out[x - bytesPerDot] : 0, b = up ? up[x] : 0;
      int c = up && x >= (size_t)bytesPerDot ? up[x - bytesPerDot] : 0;
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      int predicted = filter == 1   ? a
                      : filter == 2 ? b
                      : filter == 3 ? (a + b) / 2
                      : filter == 4 ? paeth
                                    : 0;
      out[x] = (unsigned char)(in[x] + predicted);
    }
  }
  std::vector<uint32_t> dots((size_t)*width * *height);
  for (size_t i = 0; i < dots.size(); i++) {
    const unsigned char *rgb =
        type == 2 ? &lines[i * 3] : (const unsigned char *)&palette[lines[i] * 3];
    if (type == 3 && (size_t)lines[i] * 3 + 3 > palette.size()) return {};
    dots[i] = (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
  }
  return dots;
}

// Writes dots as a binary PPM for a person to look at when the pictures differ.
void writePpm(const fs::path &path, const std::vector<uint32_t> &dots, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (uint32_t d : dots) out << (char)(d >> 16) << (char)(d >> 8) << (char)d;
}

// The colour number a dot shows. DOSBox draws text modes in 16-bit colour, 5 bits for
// red and blue (AAh comes out as ADh), so a capture's colour is taken as the palette
// colour within a few steps of it; -1 for none.
int colourNumber(uint32_t colour) {
  for (int number = 0; number < 16; number++) {
    int gap = 0;
    for (int shift = 0; shift < 24; shift += 8)
      gap = std::max(
          gap, std::abs((int)(colour >> shift & 0xFF) - (int)(vgaPalette[number] >> shift & 0xFF)));
    if (gap <= 4) return number;
  }
  return -1;
}

std::vector<int> colourNumbers(const std::vector<uint32_t> &dots) {
  std::vector<int> numbers;
  numbers.reserve(dots.size());
  for (uint32_t d : dots) numbers.push_back(colourNumber(d));
  return numbers;
}

void pressCtrlF5(XSession &session) {
  Display *x = session.connection;
  XSetInputFocus(x, session.window, RevertToPointerRoot, CurrentTime);
  KeyCode control = XKeysymToKeycode(x, XK_Control_L), f5 = XKeysymToKeycode(x, XK_F5);
  XTestFakeKeyEvent(x, control, True, 0);
  XTestFakeKeyEvent(x, f5, True, 50);
  XTestFakeKeyEvent(x, f5, False, 50);
  XTestFakeKeyEvent(x, control, False, 50);
  XFlush(x);
}

TEST(DosBox, PageAtRestIsTheLinuxPictureDotForDot) {
  // What the Linux program shows: the page at rest, cursor hidden, in its font.
  unsigned char font[256 * 16];
  std::string problem;
  ASSERT_TRUE(loadFont(SPLASH_VGA_FONT, SPLASH_CONSOLE_FONT, font, &problem)) << problem;
  const char *named = std::getenv("SPLASH_UNDER_TEST");
  const std::string program = named && *named ? named : SPLASH_COM_FILE;
  std::string page = pageOfProgram(program);
  ASSERT_EQ(page.size(), 4000u) << program << " holds no page";
  vgaPowerOn(HostTime{0});
  vgaCopy(0, (const unsigned char *)page.data(), 4000);
  VgaFrame frame = {};
  frame.cursorStart = 0x20;
  frame.blinkOn = true;
  std::vector<uint32_t> linuxDots(vgaDotsWide * vgaLinesHigh);
  vgaRenderPicture(frame, vga.text, font, linuxDots.data());
  std::vector<int> expected = colourNumbers(linuxDots);

  fs::path work = fs::temp_directory_path() / ("splash-dosbox-picture-" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "c");
  fs::create_directories(work / "captures");
  fs::create_directories(work / "home");
  fs::copy_file(program, work / "c" / "SPLASH.COM");
  std::ofstream(work / "captures.conf")
      << "[dosbox]\ncaptures=" << (work / "captures").string() << "\n";

  XSession session;
  ASSERT_TRUE(startXSession(session));
  struct Stop {
    XSession &session;
    ~Stop() { stopXSession(session); }
  } stop{session};
  const fs::path log = work / "dosbox.log";
  session.program = fork();
  if (session.program == 0) {
    setenv("DISPLAY", session.display.c_str(), 1);
    setenv("HOME", (work / "home").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(output, 1);
    dup2(output, 2);
    std::string mount = "mount c " + (work / "c").string();
    std::string extra = (work / "captures.conf").string();
    execl(SPLASH_DOSBOX, SPLASH_DOSBOX, "-conf", SPLASH_DOSBOX_CONF, "-conf", extra.c_str(), "-c",
          mount.c_str(), "-c", "c:", "-c", "SPLASH", (char *)nullptr);
    _exit(127);
  }
  ASSERT_TRUE(waitForWindow(session, 30)) << "DOSBox showed no window:\n" << readFile(log);

  std::vector<uint32_t> dosboxDots;
  std::vector<int> shown;
  int width = 0, height = 0, captures = 0;
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60) && shown != expected) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // DOSBox may replace its window when it sets a video mode.
    XWindowAttributes a;
    if (!XGetWindowAttributes(session.connection, session.window, &a) || a.map_state != IsViewable)
      waitForWindow(session, 5);
    pressCtrlF5(session);
    // DOSBox writes the file at its next frame; it is read once complete.
    for (int tries = 0; tries < 40; tries++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      fs::path file = work / "captures" /
                      ("splash_" + std::string(3 - std::to_string(captures).size(), '0') +
                       std::to_string(captures) + ".png");
      if (!fs::exists(file)) continue;
      std::vector<uint32_t> dots = decodePng(readFile(file), &width, &height);
      if (dots.empty()) continue;
      dosboxDots = dots;
      shown = colourNumbers(dots);
      captures++;
      break;
    }
  }
  ASSERT_GT(captures, 0) << "DOSBox wrote no capture of its screen:\n" << readFile(log);
  ASSERT_EQ(width, vgaDotsWide);
  ASSERT_EQ(height, vgaLinesHigh);
  if (shown != expected) {
    writePpm(work / "dosbox.ppm", dosboxDots, width, height);
    writePpm(work / "linux.ppm", linuxDots, width, height);
    int reported = 0;
    for (int cell = 0; cell < 2000 && reported < 10; cell++) {
      int row = cell / 80, column = cell % 80;
      for (int line = 0; line < 16; line++) {
        int differing = 0;
        for (int dot = 0; dot < 9; dot++) {
          size_t at = (size_t)(row * 16 + line) * vgaDotsWide + column * 9 + dot;
          differing += shown[at] != expected[at];
        }
        if (differing) {
          ADD_FAILURE() << "row " << row << " column " << column << " (character " << std::hex
                        << (int)(unsigned char)page[cell * 2] << std::dec << "), scan line " << line
                        << ": " << differing << " dots differ";
          reported++;
          break;
        }
      }
    }
    FAIL() << "DOSBox's picture differs from the Linux one after " << captures
           << " captures; both are in " << work;
  }
  fs::remove_all(work);
}

}  // namespace
