// The real splash binary on a private X server: keys during and after the animation,
// Shift alone, every way of breaking off, and no display at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <X11/extensions/XTest.h>

#include "x_session.h"

namespace {

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(startXSession(session));
    startProgram(session, SPLASH_PROGRAM);
    ASSERT_TRUE(waitForWindow(session, 20)) << "splash opened no window";
  }
  void TearDown() override { stopXSession(session); }
  XSession session;
};

// Dot (x, y) of the 720 x 400 VGA picture, in a window showing it over the whole
// 1024 x 768 screen.
unsigned vgaDot(const std::vector<unsigned> &window, int x, int y) {
  return window[(size_t)(y * 768 / 400) * 1024 + (size_t)(x * 1024 / 720)];
}

TEST_F(EndToEnd, KeyDuringTheAnimationDoesNotEndItAKeyAfterItDoes) {
  pause(0.5);
  pressKey(session, "a");
  pressKey(session, "Left");
  ASSERT_TRUE(waitForSteadyPicture(session, 0.8, 30)) << "the animation never settled";
  EXPECT_TRUE(programRunning(session)) << "a key during the animation ended the program";

  // The page in place: cell (0, 0) of the page is a red lower half block, cell (24, 0)
  // blank; raised by one row or more the top-left would show another cell.
  std::vector<unsigned> picture = grabWindow(session);
  ASSERT_EQ(picture.size(), 1024u * 768u);
  EXPECT_EQ(vgaDot(picture, 4, 12), 0xAA0000u);
  EXPECT_EQ(vgaDot(picture, 4, 3), 0x000000u);
  EXPECT_EQ(vgaDot(picture, 4, 24 * 16 + 8), 0x000000u);

  pressKey(session, "Shift_L");
  pressKey(session, "Control_R");
  pause(0.5);
  EXPECT_TRUE(programRunning(session)) << "Shift or Ctrl alone ended the wait";
  pressKey(session, "Return");
  EXPECT_EQ(waitForProgram(session, 10), 0);
}

// Closing the window, the terminal's signals and Ctrl-Break all end through the break
// path, during the animation or in the wait.
struct BreakCase {
  const char *name;
  bool afterAnimation;
  void (*breakOff)(XSession &);
};

void pressCtrlBreak(XSession &session) {
  KeyCode ctrl = XKeysymToKeycode(session.connection, XStringToKeysym("Control_L"));
  KeyCode pauseKey = XKeysymToKeycode(session.connection, XStringToKeysym("Pause"));
  XTestFakeKeyEvent(session.connection, ctrl, True, 0);
  XTestFakeKeyEvent(session.connection, pauseKey, True, 0);
  XTestFakeKeyEvent(session.connection, pauseKey, False, 0);
  XTestFakeKeyEvent(session.connection, ctrl, False, 0);
  XFlush(session.connection);
}

const BreakCase breakCases[] = {
    {"window close", false, closeWindow},
    {"window close in the wait", true, closeWindow},
    {"SIGINT", false, [](XSession &s) { kill(s.program, SIGINT); }},
    {"SIGTERM in the wait", true, [](XSession &s) { kill(s.program, SIGTERM); }},
    {"Ctrl-Break", false, pressCtrlBreak},
};

class BreakOff : public EndToEnd, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakOff, EndsWithStatus255) {
  const BreakCase &c = GetParam();
  if (c.afterAnimation) {
    ASSERT_TRUE(waitForSteadyPicture(session, 0.8, 30));
  } else {
    pause(0.5);
  }
  c.breakOff(session);
  EXPECT_EQ(waitForProgram(session, 10), 255) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Ways, BreakOff, ::testing::ValuesIn(breakCases),
                         [](const ::testing::TestParamInfo<BreakCase> &param) {
                           std::string name;
                           for (const char *p = param.param.name; *p; p++)
                             if (isalnum((unsigned char)*p)) name += *p;
                           return name;
                         });

// Runs a command with DISPLAY unset and SDL limited to X11 and Wayland; returns its
// exit status (-1 if it did not exit) and what it wrote on standard error.
int runWithoutDisplay(const std::vector<const char *> &command, std::string *errorText) {
  int errors[2];
  if (pipe(errors) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    dup2(errors[1], 2);
    close(errors[0]);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11,wayland", 1);
    std::vector<const char *> args = command;
    args.push_back(nullptr);
    execvp(args[0], (char *const *)args.data());
    _exit(127);
  }
  close(errors[1]);
  char buffer[256];
  ssize_t got;
  while ((got = read(errors[0], buffer, sizeof buffer)) > 0) errorText->append(buffer, (size_t)got);
  close(errors[0]);
  int status;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NoDisplay, OneLineOnStandardErrorAndStatus1) {
  std::string text;
  EXPECT_EQ(runWithoutDisplay({SPLASH_PROGRAM}, &text), 1);
  EXPECT_EQ(text.rfind("splash: no display could be opened", 0), 0u) << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

// The font directories laid anew on empty file systems in a mount namespace of the
// program's own: the fonts missing, or a damaged file where the program looks first.
// The program must stop with one line that says what to mend, before any display.
struct FontCase {
  const char *name;
  const char *setUp;  // shell commands run in the namespace before the program
  const char *message;
};
const FontCase fontCases[] = {
    {"NoFont",
     "mount -t tmpfs none /usr/share/fonts && mount -t tmpfs none /usr/share/consolefonts",
     "splash: no font: neither /usr/share/fonts/pc/Px_IBM_VGA9.ttf nor "
     "/usr/share/consolefonts/default8x16.psf.gz is there; install the Debian package fonts-pc "
     "or console-data\n"},
    {"DamagedVgaFont",
     "mount -t tmpfs none /usr/share/fonts && mkdir /usr/share/fonts/pc && "
     "echo not a font > /usr/share/fonts/pc/Px_IBM_VGA9.ttf",
     "splash: cannot read the font file /usr/share/fonts/pc/Px_IBM_VGA9.ttf: it is damaged or "
     "not a font of this kind\n"},
    {"TruncatedConsoleFont",
     "mount -t tmpfs none /usr/share/fonts && "
     "head -c 300 /usr/share/consolefonts/default8x16.psf.gz > /usr/share/fonts/cut && "
     "mount -t tmpfs none /usr/share/consolefonts && "
     "mv /usr/share/fonts/cut /usr/share/consolefonts/default8x16.psf.gz",
     "splash: cannot read the font file /usr/share/consolefonts/default8x16.psf.gz: it is "
     "damaged or not a font of this kind\n"},
};

class Fonts : public ::testing::TestWithParam<FontCase> {};

TEST_P(Fonts, OneLineThatSaysWhatToMend) {
  std::string probe;
  if (runWithoutDisplay({"unshare", "-m", "true"}, &probe) != 0)
    GTEST_SKIP() << "no mount namespace to be had here: " << probe;
  // Nothing is mounted over /tmp: the program under test may be built there.
  std::string script = std::string("set -e; ") + GetParam().setUp + "; exec \"$0\"";
  std::string text;
  int status =
      runWithoutDisplay({"unshare", "-m", "sh", "-c", script.c_str(), SPLASH_PROGRAM}, &text);
  EXPECT_EQ(status, 1) << text;
  EXPECT_EQ(text, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fonts, ::testing::ValuesIn(fontCases),
                         [](const ::testing::TestParamInfo<FontCase> &param) {
                           return std::string(param.param.name);
                         });

}  // namespace
