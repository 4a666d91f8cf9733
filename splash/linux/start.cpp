// Start-up of splash on Linux: the font, SDL's display, the signal watcher, then the
// program's thread and the display loop on the main thread.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <SDL.h>

#include "console_font.h"
#include "linux_host.h"
#include "platform.h"
#include "sdl_screen.h"
#include "vga.h"

// The VGA's own letters (Debian's fonts-pc), or console-data's font where it is missing.
static const char vgaFontPath[] = "/usr/share/fonts/pc/Px_IBM_VGA9.ttf";
static const char consoleFontPath[] = "/usr/share/consolefonts/default8x16.psf.gz";

// SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken here, so that the
// sleeping main thread can be woken with an event. It starts once SDL's event queue
// exists. One ignored from the start (nohup) stays ignored.
static void watchSignals(sigset_t signals) {
  for (;;) {
    int caught;
    if (sigwait(&signals, &caught) != 0) continue;
    signalCaught = true;
    wakeDisplay();
  }
}

int main() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // pending until the watcher runs

  std::string fontProblem;
  if (!loadFont(vgaFontPath, consoleFontPath, platform.font, &fontProblem)) {
    std::fprintf(stderr, "splash: %s\n", fontProblem.c_str());
    return 1;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only a driver that shows the picture to a person: without a display SDL would fall
  // back to its offscreen or dummy driver and splash would wait unseen for a key that
  // cannot come. A driver the user names in SDL_VIDEODRIVER wins over this list.
  const char *namedDriver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!namedDriver || !*namedDriver)
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland,kmsdrm", SDL_HINT_OVERRIDE);
  // The display libraries that SDL tries in turn may each complain on stderr; the
  // user gets one line from us instead.
  int savedErrors = dup(2);
  int devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) dup2(devNull, 2);
  bool opened =
      SDL_Init(SDL_INIT_VIDEO) == 0 && screenOpen(true, vgaDotsWide, vgaLinesHigh, screenHasGpu());
  if (savedErrors >= 0) dup2(savedErrors, 2);
  if (savedErrors >= 0) close(savedErrors);
  if (devNull >= 0) close(devNull);
  if (!opened) {
    std::fprintf(stderr, "splash: no display could be opened (%s)\n", SDL_GetError());
    return 1;
  }
  SDL_StopTextInput();
  std::thread(watchSignals, signals).detach();
  vgaPowerOn(hostNow());
  std::thread(runSplash).detach();
  int status = runDisplay();
  screenClose();
  SDL_Quit();
  std::fflush(nullptr);
  _exit(status);
}
