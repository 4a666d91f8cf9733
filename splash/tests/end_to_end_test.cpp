// The real splash binary on a private X server: keys during and after the animation
// (also typed while it is stopped), Shift alone, every way of breaking off, signals
// ignored at start, signals while the display or the font file does not answer; and
// with no display, a display that never answers, a Wayland compositor without a seat,
// fonts missing, damaged or too large.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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
// 1024 x 768 screen: the screen pixel under the dot's centre.
unsigned vgaDot(const std::vector<unsigned> &window, int x, int y) {
  return window[(size_t)((2 * y + 1) * 768 / 800) * 1024 + (size_t)((2 * x + 1) * 1024 / 1440)];
}

// Within what scaling the picture to the screen may blend in from a neighbouring dot.
bool near(unsigned dot, unsigned colour) {
  for (int shift = 0; shift < 24; shift += 8) {
    int difference = (int)((dot >> shift) & 0xFF) - (int)((colour >> shift) & 0xFF);
    if (difference < -0x20 || difference > 0x20) return false;
  }
  return true;
}

// The page in place and nowhere else: the frame down its left edge is a red lower half
// block in cell (0, 0) (glyph lines 7-15) above red right halves, and cell (24, 0) is
// blank. Dot 6 of that column is black in line 6 and red in line 7 only when the page
// is at rest; raised by any number of lines, line 6 shows red.
bool pageAtRest(const std::vector<unsigned> &window) {
  return window.size() == 1024u * 768u && near(vgaDot(window, 6, 6), 0x000000) &&
         near(vgaDot(window, 6, 7), 0xAA0000) && near(vgaDot(window, 6, 16 + 8), 0xAA0000) &&
         near(vgaDot(window, 6, 24 * 16 + 8), 0x000000);
}

// The page stands in place at each floor contact too, but for one frame (two at the
// end): in place for half a second, it is at rest and splash waits for a key. A
// stalled machine may take long over the animation, hence the generous deadline.
bool waitForRest(XSession &session) { return waitForPicture(session, pageAtRest, 0.5, 45); }

// Waits for `count` more pictures of the page on its way: each unlike the one before
// and not the page at rest. False once the page has stood at rest for a second (the
// animation is over) or the program has ended, or after `seconds`; a picture that stands
// still before the page moves is a slow start, which a loaded machine may take a second
// or more over. The first grab is answered only after the X server has handled every
// request sent before it, keys included.
bool seeThePageMove(XSession &session, int count, double seconds) {
  auto start = std::chrono::steady_clock::now(), restingSince = start;
  auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  bool resting = false;
  std::vector<unsigned> last = grabWindow(session);
  while (count > 0 && since(start) < seconds) {
    std::vector<unsigned> now = grabWindow(session);
    if (now.empty()) {
      if (!programRunning(session)) return false;
      continue;
    }
    bool atRest = pageAtRest(now);
    if (!atRest) {
      resting = false;
    } else if (!resting) {
      resting = true;
      restingSince = std::chrono::steady_clock::now();
    } else if (since(restingSince) >= 1.0) {
      return false;
    }
    if (now == last) continue;
    if (!atRest) count--;
    last = now;
  }
  return count == 0;
}

TEST_F(EndToEnd, KeyDuringTheAnimationDoesNotEndItAKeyAfterItDoes) {
  ASSERT_TRUE(seeThePageMove(session, 2, 20)) << "the page was never seen moving";
  pressKey(session, "a");
  pressKey(session, "Left");
  // Splash reads its events before every frame it draws: the page seen moving twice
  // after the keys reached it means they came during the animation.
  ASSERT_TRUE(seeThePageMove(session, 2, 10))
      << (programRunning(session) ? "the page stood still before the keys came"
                                  : "a key during the animation ended the program");
  ASSERT_TRUE(waitForRest(session)) << "the page never came to rest in place";
  EXPECT_TRUE(programRunning(session)) << "a key during the animation ended the program";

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
    {"window destroyed", false, [](XSession &s) { destroyWindow(s); }},
    {"window destroyed in the wait", true, [](XSession &s) { destroyWindow(s); }},
    {"SIGINT", false, [](XSession &s) { kill(s.program, SIGINT); }},
    {"SIGTERM in the wait", true, [](XSession &s) { kill(s.program, SIGTERM); }},
    {"SIGHUP in the wait", true, [](XSession &s) { kill(s.program, SIGHUP); }},
    {"SIGQUIT", false, [](XSession &s) { kill(s.program, SIGQUIT); }},
    {"Ctrl-Break", false, pressCtrlBreak},
};

class BreakOff : public EndToEnd, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakOff, EndsWithStatus255) {
  const BreakCase &c = GetParam();
  if (c.afterAnimation) {
    ASSERT_TRUE(waitForRest(session));
  } else {
    ASSERT_TRUE(seeThePageMove(session, 2, 20)) << "the page was never seen moving";
  }
  c.breakOff(session);
  EXPECT_EQ(waitForProgram(session, 10), 255) << c.name;
  EXPECT_EQ(programErrors(session), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Ways, BreakOff, ::testing::ValuesIn(breakCases),
                         [](const ::testing::TestParamInfo<BreakCase> &param) {
                           std::string name;
                           for (const char *p = param.param.name; *p; p++)
                             if (isalnum((unsigned char)*p)) name += *p;
                           return name;
                         });

// The window destroyed the moment it is first mapped, while SDL still sets it up.
TEST(WindowDestroyedAtOnce, EndsWithStatus255) {
  XSession session;
  ASSERT_TRUE(startXSession(session));
  startProgram(session, SPLASH_PROGRAM);
  auto start = std::chrono::steady_clock::now();
  while (!destroyWindow(session) && programRunning(session) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    pause(0.001);
  EXPECT_EQ(waitForProgram(session, 10), 255);
  EXPECT_EQ(programErrors(session), "");
  stopXSession(session);
}

// A key typed while the host has the program stopped in the animation reaches it
// during the animation by its own clock, however late it is let go on and however long
// the X server then takes to answer: it is eaten.
struct HeldCase {
  const char *name;
  double serverLate;  // seconds the X server stays stopped after splash is let go on
};
const HeldCase heldCases[] = {
    {"splash alone", 0},
    {"the X server answering late", 1.5},
};

class KeyTypedWhileStopped : public EndToEnd, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(KeyTypedWhileStopped, IsEatenInTheAnimation) {
  const HeldCase &c = GetParam();
  ASSERT_TRUE(seeThePageMove(session, 2, 20)) << "the page was never seen moving";
  kill(session.program, SIGSTOP);
  pressKey(session, "a");
  XSync(session.connection, False);
  pause(4);  // past the end the animation would have had
  if (c.serverLate > 0) kill(session.server, SIGSTOP);
  kill(session.program, SIGCONT);
  if (c.serverLate > 0) {
    pause(c.serverLate);
    kill(session.server, SIGCONT);
  }
  ASSERT_TRUE(waitForRest(session))
      << (programRunning(session) ? "the page never came to rest in place"
                                  : "the key typed in the animation ended the wait");
  EXPECT_TRUE(programRunning(session)) << "the key typed in the animation ended the wait";
  pressKey(session, "Return");
  EXPECT_EQ(waitForProgram(session, 10), 0);
}

INSTANTIATE_TEST_SUITE_P(Held, KeyTypedWhileStopped, ::testing::ValuesIn(heldCases),
                         [](const ::testing::TestParamInfo<HeldCase> &param) {
                           std::string name;
                           for (const char *p = param.param.name; *p; p++)
                             if (isalnum((unsigned char)*p)) name += *p;
                           return name;
                         });

// nohup leaves SIGHUP ignored, a script's background job SIGINT: both stay ignored, and
// SIGTERM still breaks off.
TEST(IgnoredAtStart, SignalsStayIgnored) {
  XSession session;
  ASSERT_TRUE(startXSession(session));
  startProgram(session, SPLASH_PROGRAM, {}, {SIGHUP, SIGINT});
  ASSERT_TRUE(waitForWindow(session, 20)) << "splash opened no window";
  kill(session.program, SIGHUP);
  kill(session.program, SIGINT);
  pause(1);
  EXPECT_TRUE(programRunning(session)) << "an ignored signal ended splash";
  kill(session.program, SIGTERM);
  EXPECT_EQ(waitForProgram(session, 10), 255);
  stopXSession(session);
}

// An X server that does not answer, from before splash connects or from the middle of
// the animation: the signals still end splash with 255.
struct StoppedCase {
  const char *name;
  bool beforeStart;
  int signal;
};
const StoppedCase stoppedCases[] = {
    {"SIGTERM before the window", true, SIGTERM},
    {"SIGINT in the animation", false, SIGINT},
    {"SIGHUP in the animation", false, SIGHUP},
};

class StoppedServer : public ::testing::TestWithParam<StoppedCase> {};

TEST_P(StoppedServer, SignalEndsSplashWith255) {
  const StoppedCase &c = GetParam();
  XSession session;
  ASSERT_TRUE(startXSession(session));
  if (c.beforeStart) kill(session.server, SIGSTOP);
  startProgram(session, SPLASH_PROGRAM);
  if (!c.beforeStart) {
    ASSERT_TRUE(waitForWindow(session, 20)) << "splash opened no window";
    pause(0.5);
    kill(session.server, SIGSTOP);
  }
  pause(1);
  kill(session.program, c.signal);
  EXPECT_EQ(waitForProgram(session, 10), 255) << c.name;
  stopXSession(session);
}

INSTANTIATE_TEST_SUITE_P(Unanswered, StoppedServer, ::testing::ValuesIn(stoppedCases),
                         [](const ::testing::TestParamInfo<StoppedCase> &param) {
                           std::string name;
                           for (const char *p = param.param.name; *p; p++)
                             if (isalnum((unsigned char)*p)) name += *p;
                           return name;
                         });

// Runs a command with exactly this environment, sending it `signalAfterASecond` (if not
// 0) a second after the start; returns its exit status (-1 if it did not end within 20
// seconds, when it is killed) and what it wrote on standard error.
int runWithEnvironment(const std::vector<std::string> &environment,
                       const std::vector<const char *> &command, std::string *errorText,
                       int signalAfterASecond = 0) {
  int errors[2];
  if (pipe(errors) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    dup2(errors[1], 2);
    close(errors[0]);
    close(errors[1]);
    for (int caught : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(caught, SIG_DFL);
    std::vector<char *> env;
    env.reserve(environment.size() + 1);
    for (const std::string &entry : environment) env.push_back(strdup(entry.c_str()));
    env.push_back(nullptr);
    std::vector<const char *> args = command;
    args.push_back(nullptr);
    execvpe(args[0], (char *const *)args.data(), env.data());
    _exit(127);
  }
  close(errors[1]);
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  pollfd wait = {errors[0], POLLIN, 0};
  while (elapsed() < 20 && poll(&wait, 1, 100) >= 0) {
    if (signalAfterASecond && elapsed() >= 1) {
      kill(child, signalAfterASecond);
      signalAfterASecond = 0;
    }
    if (!(wait.revents & (POLLIN | POLLHUP))) continue;
    char buffer[256];
    ssize_t got = read(errors[0], buffer, sizeof buffer);
    if (got <= 0) break;
    errorText->append(buffer, (size_t)got);
  }
  close(errors[0]);
  int status = 0;
  while (elapsed() < 20 && waitpid(child, &status, WNOHANG) == 0) pause(0.02);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a cron job gets: no DISPLAY, no Wayland, no SDL_VIDEODRIVER. The sanitizers'
// settings of a sanitized build pass through.
std::vector<std::string> cronEnvironment() {
  const char *home = std::getenv("HOME");
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin",
                                          std::string("HOME=") + (home ? home : "/"),
                                          "LOGNAME=root", "SHELL=/bin/sh"};
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char *value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  return environment;
}

// An X display name with no server behind it, from `first` on.
std::string absentDisplay(int first = 900) {
  for (int n = first;; n++) {
    struct stat info;
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (stat(socket.c_str(), &info) != 0 && stat(lock.c_str(), &info) != 0)
      return ":" + std::to_string(n);
  }
}

TEST(NoDisplay, OneLineOnStandardErrorAndStatus1) {
  struct stat info;
  if (stat("/dev/dri", &info) == 0)
    GTEST_SKIP() << "this machine has a DRM device, a display for KMS/DRM";
  struct {
    const char *what;
    std::vector<std::string> environment;
  } cases[] = {
      {"a cron job's environment", cronEnvironment()},
      {"a DISPLAY with no server", cronEnvironment()},
  };
  cases[1].environment.push_back("DISPLAY=" + absentDisplay());
  for (auto &c : cases) {
    std::string text;
    EXPECT_EQ(runWithEnvironment(c.environment, {SPLASH_PROGRAM}, &text), 1) << c.what;
    EXPECT_EQ(text.rfind("splash: no display could be opened", 0), 0u) << c.what << ": " << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << c.what << ": " << text;
  }
}

// A listening Unix socket that takes connections into its queue and never answers, at
// `path`, or in the abstract namespace for a path that starts with '@'; -1 if it cannot be
// had.
int silentSocket(const std::string &path) {
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  if (path[0] == '@') address.sun_path[0] = '\0';
  if (bind(listener, (sockaddr *)&address,
           (socklen_t)(offsetof(sockaddr_un, sun_path) + path.size())) != 0 ||
      listen(listener, 16) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

// A display that takes the connection and never answers: an X display whose socket (the
// abstract one Xlib tries first) is stuck, a stale Wayland socket. One line and status 1
// after a bounded wait, not a wait for ever.
TEST(SilentDisplay, OneLineOnStandardErrorAndStatus1) {
  // Away from the numbers the other cases take for a display with no server, and taken
  // by the bind itself, as other runs of these tests may look for one at the same time.
  std::string display;
  int x = -1;
  for (int n = 950; x < 0 && n < 1050; n++) {
    display = absentDisplay(n);
    n = std::stoi(display.substr(1));
    x = silentSocket("@/tmp/.X11-unix/X" + display.substr(1));
  }
  ASSERT_GE(x, 0) << "no abstract socket for an X display";
  char runtime[] = "/tmp/splash_silent_XXXXXX";
  ASSERT_TRUE(mkdtemp(runtime));
  int wayland = silentSocket(std::string(runtime) + "/silent");
  ASSERT_GE(wayland, 0);
  struct {
    const char *what;
    std::vector<std::string> environment;
    const char *message;
  } cases[] = {
      {"X", cronEnvironment(),
       "splash: the display did not answer within 5 seconds (x11, DISPLAY="},
      {"Wayland", cronEnvironment(),
       "splash: the display did not answer within 5 seconds (wayland, WAYLAND_DISPLAY=silent)"},
  };
  cases[0].environment.push_back("DISPLAY=" + display);
  cases[1].environment.push_back(std::string("XDG_RUNTIME_DIR=") + runtime);
  cases[1].environment.push_back("WAYLAND_DISPLAY=silent");
  for (auto &c : cases) {
    std::string text;
    EXPECT_EQ(runWithEnvironment(c.environment, {SPLASH_PROGRAM}, &text), 1) << c.what << text;
    EXPECT_EQ(text.rfind(c.message, 0), 0u) << c.what << ": " << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << c.what << ": " << text;
  }
  close(x);
  close(wayland);
  std::system((std::string("rm -rf ") + runtime).c_str());
}

// weston with its headless backend, a compositor that offers no seat, on the socket
// splash-test in a runtime folder of its own; 0 if it does not come up.
pid_t startWeston(char *runtime) {
  if (!mkdtemp(runtime)) return 0;
  pid_t compositor = fork();
  if (compositor == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    execlp("weston", "weston", "--backend=headless-backend.so", "--socket=splash-test",
           "--idle-time=0", (char *)nullptr);
    _exit(127);
  }
  const std::string socket = std::string(runtime) + "/splash-test";
  struct stat info;
  for (int tries = 0; tries < 100 && stat(socket.c_str(), &info) != 0; tries++) pause(0.1);
  return stat(socket.c_str(), &info) == 0 ? compositor : 0;
}

void stopWeston(pid_t compositor, const char *runtime) {
  kill(compositor, SIGCONT);
  kill(compositor, SIGTERM);
  waitpid(compositor, nullptr, 0);
  std::system((std::string("rm -rf ") + runtime).c_str());
}

std::vector<std::string> waylandEnvironment(const char *runtime, const char *driver) {
  std::vector<std::string> environment = cronEnvironment();
  environment.push_back(std::string("XDG_RUNTIME_DIR=") + runtime);
  environment.push_back("WAYLAND_DISPLAY=splash-test");
  if (*driver) environment.push_back(std::string("SDL_VIDEODRIVER=") + driver);
  return environment;
}

// A Wayland compositor that offers no seat: no keyboard could end the wait, and SDL 2.26
// crashes on it. One line and status 1, with SDL left to choose and with Wayland named.
TEST(Wayland, NoSeatOneLineOnStandardErrorAndStatus1) {
  if (std::system("command -v weston > /dev/null") != 0) GTEST_SKIP() << "no weston here";
  char runtime[] = "/tmp/splash_wayland_XXXXXX";
  pid_t compositor = startWeston(runtime);
  ASSERT_NE(compositor, 0) << "weston did not start";
  for (const char *driver : {"", "wayland"}) {
    std::string text;
    EXPECT_EQ(runWithEnvironment(waylandEnvironment(runtime, driver), {SPLASH_PROGRAM}, &text), 1)
        << driver << text;
    EXPECT_EQ(text.rfind("splash: no display could be opened", 0), 0u) << driver << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << driver << text;
  }
  stopWeston(compositor, runtime);
}

// A compositor that does not answer holds splash at its start: SIGTERM still ends it.
TEST(Wayland, StoppedCompositorSignalEndsSplashWith255) {
  if (std::system("command -v weston > /dev/null") != 0) GTEST_SKIP() << "no weston here";
  char runtime[] = "/tmp/splash_wayland_XXXXXX";
  pid_t compositor = startWeston(runtime);
  ASSERT_NE(compositor, 0) << "weston did not start";
  kill(compositor, SIGSTOP);
  std::string text;
  EXPECT_EQ(runWithEnvironment(waylandEnvironment(runtime, ""), {SPLASH_PROGRAM}, &text, SIGTERM),
            255)
      << text;
  stopWeston(compositor, runtime);
}

// A compositor that does not answer beside a working X server: splash shows its page on
// the X server, which SDL tries first, as it would with no compositor at all.
TEST(Wayland, StoppedCompositorBesideAnXServerLeavesItToX) {
  if (std::system("command -v weston > /dev/null") != 0) GTEST_SKIP() << "no weston here";
  char runtime[] = "/tmp/splash_wayland_XXXXXX";
  pid_t compositor = startWeston(runtime);
  ASSERT_NE(compositor, 0) << "weston did not start";
  kill(compositor, SIGSTOP);
  XSession session;
  ASSERT_TRUE(startXSession(session));
  startProgram(session, SPLASH_PROGRAM,
               {std::string("XDG_RUNTIME_DIR=") + runtime, "WAYLAND_DISPLAY=splash-test"});
  EXPECT_TRUE(waitForWindow(session, 20)) << "splash opened no window";
  kill(session.program, SIGTERM);
  EXPECT_EQ(waitForProgram(session, 10), 255);
  stopXSession(session);
  stopWeston(compositor, runtime);
}

// The font directories laid anew on empty file systems in a mount namespace of the
// program's own: the fonts missing, or a damaged, endless or huge file where the program
// looks first.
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
    {"EndlessVgaFont",
     "mount -t tmpfs none /usr/share/fonts && mkdir /usr/share/fonts/pc && "
     "touch /usr/share/fonts/pc/Px_IBM_VGA9.ttf && "
     "mount --bind /dev/zero /usr/share/fonts/pc/Px_IBM_VGA9.ttf",
     "splash: cannot read the font file /usr/share/fonts/pc/Px_IBM_VGA9.ttf: it is larger than "
     "1 MiB, too large for a font of this kind\n"},
    {"HugeVgaFont",
     "mount -t tmpfs none /usr/share/fonts && mkdir /usr/share/fonts/pc && "
     "truncate -s 3G /usr/share/fonts/pc/Px_IBM_VGA9.ttf",
     "splash: cannot read the font file /usr/share/fonts/pc/Px_IBM_VGA9.ttf: it is larger than "
     "1 MiB, too large for a font of this kind\n"},
};

// Under the sanitizers, which reserve far more address space than this, and under qemu-user,
// which reserves the whole of a 32-bit guest's 4 GiB before the program starts, the program
// runs without the limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || SPLASH_EMULATED
const char fontMemoryLimit[] = "";
#else
const char fontMemoryLimit[] = "ulimit -v 2097152; ";
#endif

class Fonts : public ::testing::TestWithParam<FontCase> {};

TEST_P(Fonts, OneLineThatSaysWhatToMend) {
  std::string probe;
  if (runWithEnvironment(cronEnvironment(), {"unshare", "-m", "true"}, &probe) != 0)
    GTEST_SKIP() << "no mount namespace to be had here: " << probe;
  // Nothing is mounted over /tmp: the program under test may be built there. It runs in
  // 2 GiB of address space, as on a small machine, so that a font file read whole fails.
  std::string script =
      std::string("set -e; ") + GetParam().setUp + "; " + fontMemoryLimit + "exec \"$0\"";
  std::string text;
  int status = runWithEnvironment(
      cronEnvironment(), {"unshare", "-m", "sh", "-c", script.c_str(), SPLASH_PROGRAM}, &text);
  EXPECT_EQ(status, 1) << text;
  EXPECT_EQ(text, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fonts, ::testing::ValuesIn(fontCases),
                         [](const ::testing::TestParamInfo<FontCase> &param) {
                           return std::string(param.param.name);
                         });

// A FIFO where the VGA's font should be holds splash in its open, with no writer: the
// signals still end it, with 255 and nothing on standard error.
TEST(FontInAFifo, SignalsEndSplashWith255) {
  std::string probe;
  if (runWithEnvironment(cronEnvironment(), {"unshare", "-m", "true"}, &probe) != 0)
    GTEST_SKIP() << "no mount namespace to be had here: " << probe;
  const char *script =
      "set -e; mount -t tmpfs none /usr/share/fonts && mkdir /usr/share/fonts/pc && "
      "mkfifo /usr/share/fonts/pc/Px_IBM_VGA9.ttf; exec \"$0\"";
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    std::string text;
    int status = runWithEnvironment(
        cronEnvironment(), {"unshare", "-m", "sh", "-c", script, SPLASH_PROGRAM}, &text, signal);
    EXPECT_EQ(status, 255) << strsignal(signal);
    EXPECT_EQ(text, "") << strsignal(signal);
  }
}

}  // namespace
