// The X test session behind x_session.h.
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

static double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// SDL may replace a window while it sets up; a request on a window gone is no failure.
static int ignoreXError(Display *, XErrorEvent *) { return 0; }

// Stages fill the session as they succeed, so after a false return it may already hold a server
// process. stopXSession checks each member and can clean up a session that got only part of the
// way.
bool startXSession(XSession &session, const char *screen) {
  XSetErrorHandler(ignoreXError);
  // The struct has no initializers of its own; this value-initialization is what zeroes the pids,
  // the connection and the window that later checks rely on.
  session = XSession();
  int ready[2];
  if (pipe(ready) != 0) return false;
  session.server = fork();
  if (session.server == 0) {
    close(ready[0]);
    // In a process group of its own the server does not get the Ctrl-C typed at the terminal of
    // the test.
    setpgid(0, 0);
    // The pipe's write end stays open across exec, so Xvfb only needs its number, passed as text.
    std::string fd = std::to_string(ready[1]);
    int devnull = ::open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
           "-noreset", (char *)nullptr);
    _exit(127);
  }
  // The parent must drop its copy of the write end: otherwise a server that dies early would give
  // no end of file, and the loop below would run its full 10 seconds.
  close(ready[1]);
  // Xvfb writes the display number it took once it accepts connections.
  std::string number;
  pollfd wait = {ready[0], POLLIN, 0};
  auto start = std::chrono::steady_clock::now();
  // The 200 ms limit on poll lets the clock be checked again while nothing arrives. The bytes "99"
  // and a newline give the number 99 and the display ":99"; end of file before any digit leaves it
  // empty.
  while (secondsSince(start) < 10 && poll(&wait, 1, 200) >= 0) {
    char c;
    if (!(wait.revents & (POLLIN | POLLHUP))) continue;
    if (read(ready[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  if (number.empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return false;
  }
  session.display = ":" + number;
  session.connection = XOpenDisplay(session.display.c_str());
  return session.connection != nullptr;
}

void startProgram(XSession &session, const std::string &path,
                  const std::vector<std::string> &environment,
                  const std::vector<int> &ignoredSignals) {
  char errorPath[] = "/tmp/splash_errors_XXXXXX";
  int errors = mkstemp(errorPath);
  // Without the file the program keeps the caller's standard error, and programErrors returns an
  // empty text.
  session.errorPath = errors >= 0 ? errorPath : "";
  session.program = fork();
  if (session.program == 0) {
    if (errors >= 0) dup2(errors, 2);
    setenv("DISPLAY", session.display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    // putenv keeps the pointer it is given, hence the copy. These entries come last, so they can
    // override the settings above.
    for (const std::string &entry : environment) putenv(strdup(entry.c_str()));
    // Ignored signals stay ignored across exec, so the defaults are restored first and only the
    // requested ones are ignored afterwards; the other order would undo the request.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    for (int ignored : ignoredSignals) signal(ignored, SIG_IGN);
    execl(path.c_str(), path.c_str(), (char *)nullptr);
    _exit(127);
  }
  if (errors >= 0) close(errors);
}

std::string programErrors(XSession &session) {
  std::string text;
  FILE *file = session.errorPath.empty() ? nullptr : std::fopen(session.errorPath.c_str(), "r");
  if (!file) return text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// The largest mapped window on the screen: splash's, the only program on the server.
static Window findWindow(Display *connection) {
  Window root = DefaultRootWindow(connection), parent, *children = nullptr, best = 0;
  unsigned count = 0;
  long bestArea = 0;
  // Only direct children of the root are looked at. A window that vanishes before its attributes
  // are read is skipped, and with equal areas the first one listed is kept.
  if (!XQueryTree(connection, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count; i++) {
    XWindowAttributes a;
    if (XGetWindowAttributes(connection, children[i], &a) && a.map_state == IsViewable &&
        (long)a.width * a.height > bestArea) {
      bestArea = (long)a.width * a.height;
      best = children[i];
    }
  }
  if (children) XFree(children);
  return best;
}

// SDL may map a first window and replace it while it sets up: the window counts once
// it is still the same a moment later.
bool waitForWindow(XSession &session, double seconds) {
  auto start = std::chrono::steady_clock::now();
  Window previous = 0;
  while (secondsSince(start) < seconds) {
    session.window = findWindow(session.connection);
    // Two lookups in a row, about 0.2 s apart, must agree, so a limit shorter than that pause
    // cannot succeed.
    if (session.window && session.window == previous) return true;
    previous = session.window;
    if (!programRunning(session)) return false;
    pause(0.2);
  }
  return false;
}

std::vector<unsigned> grabWindow(XSession &session) {
  std::vector<unsigned> dots;
  XWindowAttributes a;
  // The remembered window may have been replaced or unmapped since the last call; then the search
  // is made again. With none found the result is empty.
  if (!XGetWindowAttributes(session.connection, session.window, &a) || a.map_state != IsViewable) {
    session.window = findWindow(session.connection);
    if (!session.window || !XGetWindowAttributes(session.connection, session.window, &a))
      return dots;
  }
  XImage *image = XGetImage(session.connection, session.window, 0, 0, (unsigned)a.width,
                            (unsigned)a.height, AllPlanes, ZPixmap);
  if (!image) return dots;
  dots.reserve((size_t)a.width * a.height);
  // Dot (x, y) lands at index y * width + x: in a window 1024 wide, (3, 2) is at 2051.
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) dots.push_back((unsigned)XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return dots;
}

bool waitForSteadyPicture(XSession &session, double steadySeconds, double seconds) {
  auto start = std::chrono::steady_clock::now();
  auto steadySince = start;
  std::vector<unsigned> last = grabWindow(session);
  while (secondsSince(start) < seconds) {
    pause(0.05);
    std::vector<unsigned> now = grabWindow(session);
    if (now != last) {
      last = now;
      steadySince = std::chrono::steady_clock::now();
    } else if (secondsSince(steadySince) >= steadySeconds) {
      return true;
    }
  }
  return false;
}

// One grab that fails the test restarts the hold. With holdSeconds 0.5, a match at 1.0 s, a miss
// at 1.3 s and a match again at 1.32 s give true no earlier than 1.82 s. `matches` must accept an
// empty picture, which grabWindow returns when it has none.
bool waitForPicture(XSession &session, bool (*matches)(const std::vector<unsigned> &),
                    double holdSeconds, double seconds) {
  auto start = std::chrono::steady_clock::now();
  bool held = false;
  auto since = start;
  while (secondsSince(start) < seconds) {
    if (!matches(grabWindow(session))) {
      held = false;
    } else if (!held) {
      held = true;
      since = std::chrono::steady_clock::now();
    } else if (secondsSince(since) >= holdSeconds) {
      return true;
    }
    if (!programRunning(session)) return false;
    pause(0.02);
  }
  return false;
}

// No modifier is pressed along with the key, so "A" arrives as a plain "a". The release must
// follow, or the server would hold the key down.
void pressKey(XSession &session, const char *keyName) {
  KeyCode code = XKeysymToKeycode(session.connection, XStringToKeysym(keyName));
  XTestFakeKeyEvent(session.connection, code, True, 0);
  XTestFakeKeyEvent(session.connection, code, False, 0);
  XFlush(session.connection);
}

// What a window manager sends when the user closes a window.
void closeWindow(XSession &session) {
  Window found = findWindow(session.connection);
  if (found) session.window = found;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = session.window;
  event.xclient.message_type = XInternAtom(session.connection, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(session.connection, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  // This only asks the program to close, which may react as it likes; destroyWindow removes the
  // window without asking.
  XSendEvent(session.connection, session.window, False, NoEventMask, &event);
  XFlush(session.connection);
}

bool destroyWindow(XSession &session) {
  Window found = findWindow(session.connection);
  if (found) session.window = found;
  if (!session.window) return false;
  XDestroyWindow(session.connection, session.window);
  XFlush(session.connection);
  return true;
}

bool programRunning(XSession &session) {
  if (session.program <= 0) return false;
  siginfo_t info;
  info.si_pid = 0;
  // WNOWAIT leaves an ended program uncollected, so waitForProgram can still get its status.
  // si_pid stays 0 while there is nothing to report.
  return waitid(P_PID, (id_t)session.program, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

int waitForProgram(XSession &session, double seconds) {
  auto start = std::chrono::steady_clock::now();
  while (secondsSince(start) < seconds) {
    int status;
    pid_t done = waitpid(session.program, &status, WNOHANG);
    if (done == session.program) {
      // The pid is free for reuse once collected; clearing it keeps stopXSession from killing a
      // stranger.
      session.program = 0;
      // Exit status 3 gives 3 and SIGTERM (15) gives 271, beyond the 0 to 255 of a normal exit.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
    }
    pause(0.02);
  }
  return -1;
}

void stopXSession(XSession &session) {
  if (session.program > 0) {
    kill(session.program, SIGKILL);
    waitpid(session.program, nullptr, 0);
  }
  if (!session.errorPath.empty()) unlink(session.errorPath.c_str());
  // A stopped server would answer nothing, so closing the connection and waiting for its end could
  // both hang.
  if (session.server > 0) kill(session.server, SIGCONT);  // a test may have stopped it
  // This comes before the server is ended, since Xlib ends the whole process when it finds its
  // connection broken.
  if (session.connection) XCloseDisplay(session.connection);
  if (session.server > 0) {
    kill(session.server, SIGTERM);
    waitpid(session.server, nullptr, 0);
  }
  // With everything zeroed, a second call does nothing.
  session = XSession();
}
