// splash.exe under Wine on a private X server: the page at rest dot for dot against the
// emulated VGA's picture scaled to the screen, keys during and after the animation, the
// ways of breaking off, and no window at all. A program of the build machine: it starts
// Xvfb, Wine's server for the tests' own prefix and the program, reads the picture back
// from the X screen and types with XTest, as the Linux end-to-end tests do.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <X11/extensions/XTest.h>

#include "console_font.h"
#include "page_block.h"
#include "picture_scale.h"
#include "vga.h"
#include "x_session.h"

namespace {

// 16:9, so that the picture has bars left and right: 960 x 720 from x = 160.
const int screenWidth = 1280, screenHeight = 720;
const int areaLeft = 160, areaWidth = 960;

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs Wine's server program of the tests' prefix with one argument and waits for it.
void wineServer(const char *argument) {
  pid_t child = fork();
  if (child == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setenv("WINEPREFIX", SPLASH_WINE_PREFIX, 1);
    execl(SPLASH_WINE_SERVER, SPLASH_WINE_SERVER, argument, (char *)nullptr);
    _exit(127);
  }
  waitpid(child, nullptr, 0);
}

// The program under test: the build's, or another copy of it (SPLASH_UNDER_TEST), such as
// the one a release archive holds.
const char *programUnderTest() {
  const char *named = std::getenv("SPLASH_UNDER_TEST");
  return named && *named ? named : SPLASH_EXE;
}

// Starts splash.exe under Wine on the session's display, its standard error into a file.
// The server is started first, with no stream of the test's: it outlives the program.
// Started with the program's display, the desktop it brings up has that screen's size.
// With `terminal`, the program's console is a pseudo-terminal whose master it receives,
// as when a sysop starts it from a console window.
void startSplash(XSession &session, const std::string &errors, bool withDisplay = true,
                 int *terminal = nullptr) {
  wineServer("-p0");
  session.program = terminal ? forkpty(terminal, nullptr, nullptr, nullptr) : fork();
  if (session.program == 0) {
    int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!terminal) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
    }
    dup2(file, 2);
    if (withDisplay)
      setenv("DISPLAY", session.display.c_str(), 1);
    else
      unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("WINEPREFIX", SPLASH_WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    execl(SPLASH_WINE, SPLASH_WINE, programUnderTest(), (char *)nullptr);
    _exit(127);
  }
}

class Wine : public ::testing::Test {
 protected:
  void SetUp() override {
    errors = std::string(SPLASH_WORK_DIR) + "/splash-wine-" + std::to_string(getpid()) + ".err";
    ASSERT_TRUE(startXSession(session, "1280x720x24"));
  }
  void TearDown() override {
    stopXSession(session);
    wineServer("-k");
    wineServer("-w");
    unlink(errors.c_str());
  }
  void start() {
    startSplash(session, errors);
    ASSERT_TRUE(waitForWindow(session, 30)) << "no window: " << readFile(errors);
  }
  XSession session;
  std::string errors;
};

// What the screen shows with the page at rest: the emulated VGA's picture of the page the
// program holds (window at the top, no cursor) in the glyphs of the font the program was
// built with, scaled to the 4:3 area, black bars beside it.
std::vector<unsigned> pictureAtRest() {
  unsigned char font[256 * 16];
  EXPECT_EQ(loadOutlineFont(SPLASH_VGA_FONT, font), fontRead);
  std::string page = pageOfProgram(programUnderTest());
  EXPECT_EQ(page.size(), 4000u) << programUnderTest() << " holds no page";
  page.resize(vgaTextBytes);
  VgaFrame frame = {};
  frame.cursorStart = 0x20;
  frame.blinkOn = true;
  std::vector<uint32_t> dots(vgaDotsWide * vgaLinesHigh);
  vgaRenderPicture(frame, (const unsigned char *)page.data(), font, dots.data());
  PictureScaler scaler;
  scalerSetUp(scaler, vgaDotsWide, vgaLinesHigh, areaWidth, screenHeight);
  std::vector<uint32_t> area((size_t)areaWidth * screenHeight);
  scalerDraw(scaler, dots.data(), area.data(), areaWidth * 4);
  std::vector<unsigned> screen((size_t)screenWidth * screenHeight, 0);
  for (int y = 0; y < screenHeight; y++)
    for (int x = 0; x < areaWidth; x++)
      screen[(size_t)y * screenWidth + areaLeft + x] = area[(size_t)y * areaWidth + x] & 0xFFFFFF;
  return screen;
}

const std::vector<unsigned> &expectedAtRest() {
  static const std::vector<unsigned> expected = pictureAtRest();
  return expected;
}

bool atRest(const std::vector<unsigned> &window) { return window == expectedAtRest(); }

// Where two pictures of the screen first differ, for the failure message.
std::string firstDifference(const std::vector<unsigned> &shown, const std::vector<unsigned> &want) {
  if (shown.size() != want.size())
    return "the window has " + std::to_string(shown.size()) + " pixels, not " +
           std::to_string(want.size());
  size_t count = 0, first = 0;
  for (size_t i = 0; i < shown.size(); i++)
    if (shown[i] != want[i] && count++ == 0) first = i;
  if (count == 0) return "none";
  char text[160];
  std::snprintf(text, sizeof text, "%zu pixels differ, the first at (%zu, %zu): %06X, not %06X",
                count, first % screenWidth, first / screenWidth, shown[first], want[first]);
  return text;
}

// The page stands in place at each floor contact for a frame or two; in place for half a
// second, it is at rest. The animation under a busy Wine may take long.
bool waitForRest(XSession &session) { return waitForPicture(session, atRest, 0.5, 45); }

bool pictureMoves(XSession &session) {
  std::vector<unsigned> before = grabWindow(session);
  pause(0.1);
  return grabWindow(session) != before;
}

TEST_F(Wine, KeysDuringTheBounceAreEatenThePageRestsDotForDotAndAKeyEndsIt) {
  start();
  ASSERT_TRUE(pictureMoves(session)) << "the page does not move";
  pressKey(session, "a");
  pressKey(session, "Left");
  pressKey(session, "Return");
  EXPECT_TRUE(pictureMoves(session)) << "the keys stopped the animation";
  bool rested = waitForRest(session);
  EXPECT_TRUE(rested) << "the page never came to rest as the VGA shows it: "
                      << firstDifference(grabWindow(session), expectedAtRest());
  ASSERT_TRUE(programRunning(session)) << "a key during the animation ended the program";

  pressKey(session, "Shift_L");
  pressKey(session, "Control_R");
  pressKey(session, "Alt_L");
  pause(0.5);
  EXPECT_TRUE(programRunning(session)) << "Shift, Ctrl or Alt alone ended the wait";
  pressKey(session, "Escape");
  EXPECT_EQ(waitForProgram(session, 10), 0);
}

void pressCtrlBreak(XSession &session) {
  KeyCode ctrl = XKeysymToKeycode(session.connection, XStringToKeysym("Control_L"));
  KeyCode pauseKey = XKeysymToKeycode(session.connection, XStringToKeysym("Pause"));
  XTestFakeKeyEvent(session.connection, ctrl, True, 0);
  XTestFakeKeyEvent(session.connection, pauseKey, True, 0);
  XTestFakeKeyEvent(session.connection, pauseKey, False, 0);
  XTestFakeKeyEvent(session.connection, ctrl, False, 0);
  XFlush(session.connection);
}

void pressAltF4(XSession &session) {
  KeyCode alt = XKeysymToKeycode(session.connection, XStringToKeysym("Alt_L"));
  KeyCode f4 = XKeysymToKeycode(session.connection, XStringToKeysym("F4"));
  XTestFakeKeyEvent(session.connection, alt, True, 0);
  XTestFakeKeyEvent(session.connection, f4, True, 0);
  XTestFakeKeyEvent(session.connection, f4, False, 0);
  XTestFakeKeyEvent(session.connection, alt, False, 0);
  XFlush(session.connection);
}

// Ctrl-C is a key like any other: in the wait it ends the program normally.
void pressCtrlC(XSession &session) {
  KeyCode ctrl = XKeysymToKeycode(session.connection, XStringToKeysym("Control_L"));
  KeyCode c = XKeysymToKeycode(session.connection, XStringToKeysym("c"));
  XTestFakeKeyEvent(session.connection, ctrl, True, 0);
  XTestFakeKeyEvent(session.connection, c, True, 0);
  XTestFakeKeyEvent(session.connection, c, False, 0);
  XTestFakeKeyEvent(session.connection, ctrl, False, 0);
  XFlush(session.connection);
}

// Messages posted to the window by another program (post_message.cpp names them).
void postMessages(XSession &session, std::vector<const char *> names) {
  pid_t child = fork();
  if (child == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setenv("DISPLAY", session.display.c_str(), 1);
    setenv("WINEPREFIX", SPLASH_WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    std::vector<char *> arguments = {(char *)SPLASH_WINE, (char *)SPLASH_POST_MESSAGE};
    for (const char *name : names) arguments.push_back((char *)name);
    arguments.push_back(nullptr);
    execv(SPLASH_WINE, arguments.data());
    _exit(127);
  }
  int status;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "messages not posted";
}

// WM_QUIT in the queue of the window's thread.
void postQuit(XSession &session) { postMessages(session, {"quit"}); }

struct EndCase {
  const char *name;
  bool afterAnimation;
  void (*act)(XSession &);
  int status;
};

const EndCase endCases[] = {
    {"Ctrl-Break", false, pressCtrlBreak, 255},
    {"Ctrl-Break in the wait", true, pressCtrlBreak, 255},
    {"window close", false, closeWindow, 255},
    {"window close in the wait", true, closeWindow, 255},
    {"Alt-F4", false, pressAltF4, 255},
    {"Ctrl-C in the wait", true, pressCtrlC, 0},
    {"WM_QUIT", false, postQuit, 255},
    {"WM_QUIT in the wait", true, postQuit, 255},
};

class Ends : public Wine, public ::testing::WithParamInterface<EndCase> {};

TEST_P(Ends, WithItsStatus) {
  const EndCase &c = GetParam();
  start();
  if (c.afterAnimation) {
    ASSERT_TRUE(waitForRest(session)) << firstDifference(grabWindow(session), expectedAtRest());
  } else {
    ASSERT_TRUE(pictureMoves(session)) << "the page does not move";
  }
  c.act(session);
  EXPECT_EQ(waitForProgram(session, 10), c.status) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Ways, Ends, ::testing::ValuesIn(endCases),
                         [](const ::testing::TestParamInfo<EndCase> &param) {
                           std::string name;
                           for (const char *p = param.param.name; *p; p++)
                             if (isalnum((unsigned char)*p)) name += *p;
                           return name;
                         });

// A key counts only when it is pressed while the program runs: one that ended a run and
// is let go only after that run has gone, as a person types while a batch file starts the
// next run at once, leaves that next run to wait.
TEST_F(Wine, AKeyLetGoAfterTheRunEndedLeavesTheNextRunWaiting) {
  KeyCode space = XKeysymToKeycode(session.connection, XStringToKeysym("space"));
  start();
  for (int run = 0; run < 4; run++) {
    ASSERT_TRUE(waitForSteadyPicture(session, 0.5, 45)) << "run " << run;
    pause(1.0);
    ASSERT_TRUE(programRunning(session)) << "run " << run << " ended without a key";
    auto pressed = std::chrono::steady_clock::now();
    XTestFakeKeyEvent(session.connection, space, True, 0);
    XFlush(session.connection);
    ASSERT_EQ(waitForProgram(session, 10), 0) << "run " << run;
    startSplash(session, errors);
    std::this_thread::sleep_until(pressed + std::chrono::milliseconds(150));
    XTestFakeKeyEvent(session.connection, space, False, 0);
    XFlush(session.connection);
    ASSERT_TRUE(waitForWindow(session, 30)) << "no window: " << readFile(errors);
  }
  ASSERT_TRUE(waitForSteadyPicture(session, 0.5, 45)) << "the last run";
  pressKey(session, "Escape");
  EXPECT_EQ(waitForProgram(session, 10), 0);
}

// The key messages of a key whose press the run did not see: its repeats (the key was down
// already) and its letting go, and a character without its key, each alone in the wait,
// leave the run waiting; a press ends it.
TEST_F(Wine, OnlyAKeyPressedWhileTheProgramRunsEndsTheWait) {
  start();
  ASSERT_TRUE(waitForRest(session)) << firstDifference(grabWindow(session), expectedAtRest());
  for (const char *message : {"repeat", "sysrepeat", "release", "char"}) {
    postMessages(session, {message});
    pause(0.5);
    ASSERT_TRUE(programRunning(session)) << message << " ended the wait";
  }
  postMessages(session, {"press", "repeat", "release"});
  EXPECT_EQ(waitForProgram(session, 10), 0);
}

// Ctrl-C typed into the console the program was started from is a break, as on Linux
// SIGINT from its terminal: the window has the keyboard, the console only its own keys.
TEST_F(Wine, CtrlCInItsConsoleBreaksOff) {
  int terminal = -1;
  startSplash(session, errors, true, &terminal);
  ASSERT_GE(terminal, 0);
  // Wine's console writes to the terminal; what it writes is read and dropped.
  std::thread drain([terminal] {
    char buffer[4096];
    while (read(terminal, buffer, sizeof buffer) > 0) {
    }
  });
  ASSERT_TRUE(waitForWindow(session, 30)) << "no window: " << readFile(errors);
  ASSERT_TRUE(waitForRest(session)) << firstDifference(grabWindow(session), expectedAtRest());
  ASSERT_EQ(write(terminal, "\x03", 1), 1);
  EXPECT_EQ(waitForProgram(session, 10), 255);
  stopXSession(session);
  close(terminal);
  drain.join();
}

// Without an X display Wine has no desktop to open a window on.
TEST_F(Wine, NoWindowOneLineOnStandardErrorAndStatus1) {
  startSplash(session, errors, false);
  EXPECT_EQ(waitForProgram(session, 30), 1);
  EXPECT_EQ(readFile(errors), "splash: no window could be opened\r\n");
}

}  // namespace
