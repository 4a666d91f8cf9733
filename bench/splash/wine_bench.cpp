// Runs splash.exe under Wine on a private Xvfb server and prints what it costs and what
// it shows: at 1920x1080, the time from exec to the first picture, the steps, emulated
// frames and frames presented, the CPU of the program (its own count and from outside),
// of Wine's server and of the X server during the animation and in the key wait; then
// runs whose frames are read back from the screen, first on a quiet machine, then with
// every core it may use kept busy, counting the pictures read back and the frames whose
// window is not the next of the trajectory's offsets. It drives splash_timed.exe, the
// program with the hooks that write its counts to SPLASH_FIGURES_PATH. A program of the
// build machine, like splash.exe's tests, with Wine's server started afresh for each run
// in a prefix of its own, made at the first run: never the tests', so that it can run
// beside the suite.
//   splash_wine_bench [--runs N] [SPLASH.EXE]     (N busy runs, 10 by default)
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "read_back.h"

static void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Wine's servers on this machine (the bench's is the only busy one while it runs).
static double wineServersCpu() {
  double total = 0;
  DIR *processes = opendir("/proc");
  if (!processes) return 0;
  while (dirent *entry = readdir(processes)) {
    pid_t pid = (pid_t)std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("wineserver", 0) == 0) total += processCpu(pid);
  }
  closedir(processes);
  return total;
}

static void wineServer(const char *argument) {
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

static bool makePrefix() {
  struct stat info;
  std::string registry = std::string(SPLASH_WINE_PREFIX) + "/system.reg";
  if (stat(registry.c_str(), &info) == 0) return true;
  std::string command = std::string("\"") + SPLASH_WINE_PREFIX_SCRIPT + "\" \"" +
                        SPLASH_WINE_PREFIX + "\" && \"" + SPLASH_WINE_PREFIX_SCRIPT + "\" \"" +
                        SPLASH_WINE_PREFIX + "\" --stop";
  return std::system(command.c_str()) == 0;
}

static void startSplash(XSession &session, const char *program) {
  wineServer("-p0");
  session.program = fork();
  if (session.program == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setenv("DISPLAY", session.display.c_str(), 1);
    setenv("WINEPREFIX", SPLASH_WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    execl(SPLASH_WINE, SPLASH_WINE, program, (char *)nullptr);
    _exit(127);
  }
}

static void endSession(XSession &session) {
  stopXSession(session);
  wineServer("-k");
  wineServer("-w");
}

static bool anyLight(const std::vector<unsigned> &dots) {
  for (unsigned dot : dots)
    if (dot != 0) return true;
  return false;
}

// The cost at 1920x1080: from exec to the first picture that is not black, then the CPU
// over the animation (3.2 s from the first picture) and over five seconds of the key wait.
static bool measureCost(const char *program) {
  const int rounds = 5;
  std::vector<double> firstPicture, splashCpu, serverCpu, xCpu, waitCpu, ownCpu;
  std::vector<double> steps, emulated, presented, seconds;
  for (int round = 0; round < rounds; round++) {
    std::remove(SPLASH_FIGURES_PATH);
    XSession session;
    if (!startXSession(session, "1920x1080x24")) return false;
    auto started = std::chrono::steady_clock::now();
    startSplash(session, program);
    if (!waitForWindow(session, 30)) {
      endSession(session);
      std::fprintf(stderr, "splash.exe opened no window\n");
      return false;
    }
    while (!anyLight(grabWindow(session)) && secondsSince(started) < 30) pause(0.005);
    firstPicture.push_back(secondsSince(started));
    XWindowAttributes a = {};
    XGetWindowAttributes(session.connection, session.window, &a);
    double program0 = processCpu(session.program), server0 = wineServersCpu(),
           x0 = processCpu(session.server);
    auto from = std::chrono::steady_clock::now();
    pause(3.2);
    double span = secondsSince(from);
    splashCpu.push_back((processCpu(session.program) - program0) / span);
    serverCpu.push_back((wineServersCpu() - server0) / span);
    xCpu.push_back((processCpu(session.server) - x0) / span);
    pause(1);
    double wait0 = processCpu(session.program);
    pause(5);
    waitCpu.push_back((processCpu(session.program) - wait0) / 5);
    pressKey(session, "space");
    int status = waitForProgram(session, 10);
    endSession(session);
    std::map<std::string, double> figures = readFigures(SPLASH_FIGURES_PATH);
    if (status != 0 || a.width != 1920 || a.height != 1080 || figures.empty()) {
      std::fprintf(stderr, "splash.exe ended with %d, its window %dx%d, %s figures\n", status,
                   a.width, a.height, figures.empty() ? "no" : "with");
      return false;
    }
    steps.push_back(figures["steps"]);
    emulated.push_back(figures["emulated_frames"]);
    presented.push_back(figures["presented_frames"]);
    seconds.push_back(figures["animation_seconds"]);
    ownCpu.push_back(figures["animation_cpu_seconds"] / figures["animation_seconds"]);
  }
  std::printf("at 1920x1080 under Wine, median of %d runs:\n", rounds);
  std::printf("time to the first picture       %8.3f s from exec (Wine's start included)\n",
              median(firstPicture));
  std::printf("animation steps                 %6.0f   (223 expected)\n", median(steps));
  std::printf("emulated frames during it       %6.0f   (one per step)\n", median(emulated));
  std::printf("frames presented in the window  %6.0f   (%.0f to %.0f)\n", median(presented),
              *std::min_element(presented.begin(), presented.end()),
              *std::max_element(presented.begin(), presented.end()));
  std::printf("animation duration              %8.3f s (223 frames at 70.09 Hz: 3.182 s)\n",
              median(seconds));
  std::printf("CPU during the animation        %8.1f %% of one core, all of splash.exe's threads\n",
              100 * median(ownCpu));
  std::printf(
      "                                %8.1f %% in /proc over 3.2 s from the first picture\n",
      100 * median(splashCpu));
  std::printf("                                %8.1f %% Wine's server, %.1f %% the X server\n",
              100 * median(serverCpu), 100 * median(xCpu));
  std::printf("CPU during the key wait         %8.2f %% of one core, splash.exe\n",
              100 * median(waitCpu));
  return true;
}

// One run read back from the screen as fast as it can be; the number of wrong frames
// (-1 if the run failed) and the pictures seen.
static int readBackRun(const char *program, int *distinct) {
  XSession session;
  if (!startXSession(session)) return -1;
  startSplash(session, program);
  if (!waitForWindow(session, 30)) {
    endSession(session);
    return -1;
  }
  PictureColumn column = pictureColumn(session);
  std::vector<int> edges;
  auto start = std::chrono::steady_clock::now(), steadySince = start;
  while (secondsSince(start) < 60) {
    int edge = lastRedLine(session, column);
    if (edge == -2) continue;
    if (edges.empty() || edge != edges.back()) {
      edges.push_back(edge);
      steadySince = std::chrono::steady_clock::now();
    } else if (secondsSince(steadySince) > 1.0 && edge >= 0 && secondsSince(start) > 3.5) {
      break;
    }
  }
  pressKey(session, "space");
  int status = waitForProgram(session, 20);
  endSession(session);
  if (status != 0 || edges.empty() || edges.back() < 0) return -1;
  int resting = edges.back();
  std::vector<int> offsets;
  for (int edge : edges)
    if (edge >= 0) offsets.push_back(resting - edge);
  *distinct = (int)offsets.size();
  return wrongFrames(offsets);
}

static int readBackRuns(const char *program, int runs, bool busy) {
  std::vector<pid_t> spinners;
  if (busy) spinners = busyAllCores();
  std::printf("%s: %d runs read back%s\n", busy ? "busy runs" : "quiet runs", runs,
              busy ? ", every core kept busy" : "");
  int totalWrong = 0, failed = 0;
  for (int run = 0; run < runs; run++) {
    int distinct = 0;
    int wrong = readBackRun(program, &distinct);
    if (wrong < 0) {
      failed++;
      std::printf("  run %2d: failed\n", run + 1);
      continue;
    }
    totalWrong += wrong;
    std::printf("  run %2d: %3d pictures read back (213 differ), %d wrong\n", run + 1, distinct,
                wrong);
    std::fflush(stdout);
  }
  stopAll(spinners);
  std::printf("wrong frames %d in %d runs (%d failed)\n", totalWrong, runs - failed, failed);
  return failed;
}

int main(int argc, char **argv) {
  int runs = 10;
  const char *program = SPLASH_EXE;
  if (!readBenchArguments(argc, argv, "splash_wine_bench [--runs N] [SPLASH.EXE]", &runs, &program))
    return 2;
  if (!makePrefix()) {
    std::fprintf(stderr, "no Wine prefix in %s\n", SPLASH_WINE_PREFIX);
    return 1;
  }
  bool measured = measureCost(program);
  std::fflush(stdout);
  int failed = readBackRuns(program, 3, false);
  if (runs > 0) failed += readBackRuns(program, runs, true);
  return measured && failed == 0 ? 0 : 1;
}
