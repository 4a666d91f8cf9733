// Start-up of splash on Linux: the console's keyboard mode noted, the signal watcher, the
// font, SDL's display (its drivers tried one by one, a Wayland compositor asked for a
// seat first, the whole given a few seconds to answer; on the console a keyboard looked
// for), then the program's thread and the display loop on the main thread. Every way
// out puts the console's keyboard mode back.
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <SDL.h>
#include <wayland-client.h>

#include "console_font.h"
#include "host.h"
#include "kms_console.h"
#include "linux_host.h"
#include "platform.h"
#include "sdl_screen.h"
#include "vga.h"
#include "x11_window.h"

// The VGA's own letters (Debian's fonts-pc), or console-data's font where it is missing.
static const char vgaFontPath[] = "/usr/share/fonts/pc/Px_IBM_VGA9.ttf";
static const char consoleFontPath[] = "/usr/share/consolefonts/default8x16.psf.gz";

// Set once the display loop can take a signal as a break.
static std::atomic<bool> displayUp;

// SIGINT, SIGTERM, SIGHUP (the terminal or session that started splash is gone) and
// SIGQUIT (Ctrl-\ on the terminal), but for one that was ignored at start (nohup, a
// shell's background job), which is left ignored: neither blocked nor waited for. False
// when all were.
static bool breakSignals(sigset_t *signals) {
  sigemptyset(signals);
  bool any = false;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction now;
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(signals, signal);
    any = true;
  }
  return any;
}

// The signals are blocked in every thread and taken here from the start. Until the
// display is up splash ends at once. Then a signal is a break, which the display loop
// takes once woken with an event; should it not come round to it (a display that does
// not answer holds it in a library call), splash ends without it after a grace. Either
// way the console's keyboard mode is put back before the exit.
static void watchSignals(sigset_t signals) {
  for (;;) {
    int caught;
    if (sigwait(&signals, &caught) != 0) continue;
    if (displayUp) {
      signalCaught = true;
      hostWakeDisplay();
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    consoleRestore();
    _exit(255);
  }
}

// How long a display server (X11, Wayland) may take to answer at start, in seconds. One that takes
// the connection and never answers (a stale Wayland socket, a stuck forwarded X
// connection) holds start-up in a library call that cannot be broken off, and a board's
// start script must not wait on it for ever; a remote X server over a slow link still
// answers well within this.
static const int displayPatience = 5;

static std::mutex startLock;
static std::condition_variable startEnded;
static bool displayStarted;       // start-up is past the display, opened or not
static std::string displayTried;  // the driver being started, for the user's line

static void noteDriverTried(const std::string &name) {
  std::string text = name;
  const char *variable = strcasecmp(name.c_str(), "x11") == 0       ? "DISPLAY"
                         : strcasecmp(name.c_str(), "wayland") == 0 ? "WAYLAND_DISPLAY"
                                                                    : nullptr;
  const char *value = variable ? std::getenv(variable) : nullptr;
  if (value) text += std::string(", ") + variable + "=" + value;
  std::lock_guard<std::mutex> hold(startLock);
  displayTried = text;
}

static void noteDisplayStarted() {
  std::lock_guard<std::mutex> hold(startLock);
  displayStarted = true;
  startEnded.notify_all();
}

// Ends splash with one line and 1 when the display has not answered in time, the
// console's keyboard mode put back (SDL may have turned it off on its way). The lock is
// held to the end, so that start-up cannot go on meanwhile.
static void watchDisplayStart(int errors) {
  std::unique_lock<std::mutex> hold(startLock);
  if (startEnded.wait_for(hold, std::chrono::seconds(displayPatience),
                          [] { return displayStarted; }))
    return;
  consoleRestore();
  dprintf(errors, "splash: the display did not answer within %d seconds (%s)\n", displayPatience,
          displayTried.c_str());
  _exit(1);
}

// SDL 2.26 to 2.28 crash in their Wayland driver's start on a compositor that offers no
// seat (no keyboard and no pointer: a headless one), SDL's issue 8898, mended in 2.30.
// With such an SDL, whether the compositor SDL would find offers one is asked before SDL
// tries it, on a connection of our own to the same place.
static bool waylandWithoutSeat() {
  SDL_version linked;
  SDL_GetVersion(&linked);
  if (SDL_VERSIONNUM(linked.major, linked.minor, linked.patch) >= SDL_VERSIONNUM(2, 30, 0))
    return false;
  wl_display *display = wl_display_connect(nullptr);
  if (!display) return false;
  wl_registry *registry = wl_display_get_registry(display);
  bool seat = false;
  static const wl_registry_listener listener = {
      [](void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
        if (std::strcmp(interface, wl_seat_interface.name) == 0) *(bool *)data = true;
      },
      [](void *, wl_registry *, uint32_t) {},
  };
  wl_registry_add_listener(registry, &listener, &seat);
  bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered && !seat;
}

// SDL's video with the first driver of the comma-separated list that starts, tried one
// by one in its order, so that a compositor that does not answer cannot hold up a
// display named before it. False with each driver's reason in `why`.
static bool startVideo(const std::string &drivers, std::string *why) {
  for (size_t from = 0; from <= drivers.size();) {
    size_t end = std::min(drivers.find(',', from), drivers.size());
    std::string name = drivers.substr(from, end - from);
    from = end + 1;
    if (name.empty()) continue;
    // The console's display is the kernel's, not a server's: nothing there takes the
    // connection and then never answers, and its start (Mesa's drivers read from a Pi's SD
    // card, an emulated graphics card) may rightly take longer than a server's answer.
    if (strcasecmp(name.c_str(), "kmsdrm") == 0) noteDisplayStarted();
    noteDriverTried(name);
    const char *problem;
    std::string kmsProblem;
    if (strcasecmp(name.c_str(), "wayland") == 0 && waylandWithoutSeat()) {
      problem = "the Wayland compositor offers no seat";
    } else if (SDL_VideoInit(name.c_str()) == 0) {
      return true;
    } else if (strcasecmp(name.c_str(), "kmsdrm") == 0 && consoleKmsProblem(&kmsProblem)) {
      problem = kmsProblem.c_str();
    } else {
      problem = SDL_GetError();
    }
    *why += (why->empty() ? "" : "; ") + std::string(problem);
  }
  return false;
}

// Ends splash before the page shows, with one line.
static int refuse(const std::string &line) {
  SDL_VideoQuit();
  SDL_Quit();
  consoleRestore();
  std::fprintf(stderr, "splash: %s\n", line.c_str());
  return 1;
}

int main() {
  consoleKeep();
  sigset_t signals;
  if (breakSignals(&signals)) {
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(watchSignals, signals).detach();
  }

  std::string fontProblem;
  if (!loadFont(vgaFontPath, consoleFontPath, vgaFont, &fontProblem)) {
    std::fprintf(stderr, "splash: %s\n", fontProblem.c_str());
    return 1;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only a driver that shows the picture to a person: without a display SDL would fall
  // back to its offscreen or dummy driver and splash would wait unseen for a key that
  // cannot come. A driver the user names in SDL_VIDEODRIVER wins over this list.
  const char *namedDriver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  std::string drivers = namedDriver && *namedDriver ? namedDriver : "x11,wayland,kmsdrm";
  // The display libraries that SDL tries in turn may each complain on stderr; the
  // user gets one line from us instead.
  int savedErrors = dup(2);
  int devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) dup2(devNull, 2);
  x11HoldErrors();
  std::thread(watchDisplayStart, savedErrors >= 0 ? savedErrors : 2).detach();
  std::string why;
  bool up = startVideo(drivers, &why);
  // On the console SDL reads the keyboards itself: with none it could read the page
  // would wait for ever. SDL's renderer of OpenGL ES is the one the console's EGL
  // always offers.
  bool kms = up && strcasecmp(SDL_GetCurrentVideoDriver(), "kmsdrm") == 0;
  std::string noKeyboard;
  bool keyboardFound = !kms || consoleKeyboard(&noKeyboard);
  if (kms) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  bool opened = up && keyboardFound && screenOpen(true, vgaDotsWide, vgaLinesHigh, screenHasGpu());
  noteDisplayStarted();
  if (up && keyboardFound && !opened) why = SDL_GetError();
  if (savedErrors >= 0) dup2(savedErrors, 2);
  if (savedErrors >= 0) close(savedErrors);
  if (devNull >= 0) close(devNull);
  if (!keyboardFound) return refuse(noKeyboard);
  if (!opened) return refuse("no display could be opened (" + why + ")");
  if (kms) {
    consoleKeysOff();
    reshowAtRest = true;
  }
  SDL_StopTextInput();
  watchX11Window(screen.window);
  displayUp = true;
  pcPowerOn();
  std::thread(pcRunProgram).detach();
  int status = pcRunDisplay();
  // An X server or a Wayland compositor takes the window down with the connection, at
  // the exit: SDL's own teardown would first take it out of full screen and wait for a
  // window manager to answer, 0.1 s where none does. Elsewhere (KMS/DRM) SDL gives the
  // console its mode back.
  const char *driver = SDL_GetCurrentVideoDriver();
  bool serverCleansUp =
      driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
  if (!x11WindowGone()) {
    if (!serverCleansUp) screenClose();
    x11Settle();
    if (!serverCleansUp) {
      SDL_VideoQuit();  // started by SDL_VideoInit, which SDL_Quit does not count
      SDL_Quit();
    }
  }
  consoleRestore();
  std::fflush(nullptr);
  _exit(status);
}
