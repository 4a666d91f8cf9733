// Runs splash on a private Xvfb server and prints its animation figures: steps,
// emulated display frames, frames presented in the window, the animation's duration,
// and the CPU time used during a ten-second key wait. The benchmark's build of splash
// writes its own counts to SPLASH_FIGURES_PATH; the CPU time is also read from outside,
// in /proc. Then it runs splash again and again with every core it may use kept busy,
// reads each frame back from the screen and counts the frames whose window is not the
// next of the trajectory's offsets.
//   splash_bench [--runs N] [PROGRAM]     (N busy runs, 20 by default; 0 skips them)
#include <X11/Xutil.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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

static double monotonicNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

// The cost of the picture on a large screen: splash full-screen on a 1920x1080 Xvfb,
// whose window must really cover the screen (a window left at 0x0 costs nothing), the
// time from exec to the first frame shown, and the CPU of all of splash's threads and of
// the X server while the page drops. Several rounds; medians printed.
static bool measureAnimationCost(const char *program, const std::string &figuresPath) {
  const int rounds = 5;
  const int width = 1920, height = 1080;
  std::vector<double> firstFrame, splashCpu, serverCpu;
  for (int round = 0; round < rounds; round++) {
    std::remove(figuresPath.c_str());
    XSession session;
    if (!startXSession(session, "1920x1080x24")) return false;
    double serverBefore = processCpu(session.server);
    double started = monotonicNs();
    startProgram(session, program, {});
    bool shown = waitForWindow(session, 20) && waitForSteadyPicture(session, 0.5, 30);
    double serverAfter = processCpu(session.server);
    XWindowAttributes a = {};
    if (shown) XGetWindowAttributes(session.connection, session.window, &a);
    pressKey(session, "space");
    int status = shown ? waitForProgram(session, 10) : -1;
    stopXSession(session);
    std::map<std::string, double> figures = readFigures(figuresPath);
    if (status != 0 || figures.empty()) {
      std::fprintf(stderr, "splash ended with status %d and left no figures\n", status);
      return false;
    }
    if (a.width != width || a.height != height) {
      std::fprintf(stderr, "splash's window is %dx%d, not the screen's %dx%d\n", a.width, a.height,
                   width, height);
      return false;
    }
    firstFrame.push_back((figures["first_present_time"] - started) / 1e9);
    splashCpu.push_back(figures["animation_cpu_seconds"] / figures["animation_seconds"]);
    // The server's share over the whole run to the page at rest, of which the
    // animation is most.
    serverCpu.push_back((serverAfter - serverBefore) / figures["animation_seconds"]);
  }
  std::printf("at %dx%d, median of %d runs:\n", width, height, rounds);
  std::printf("time to the first frame         %8.3f s from exec\n", median(firstFrame));
  std::printf("CPU during the animation        %8.1f %% of one core, all of splash's threads\n",
              100 * median(splashCpu));
  std::printf("X server CPU, start to rest     %8.1f %% of one core over the animation's time\n",
              100 * median(serverCpu));
  return true;
}

// One run of splash on a busy machine: reads the picture's bottom edge back from the
// screen as fast as it can until the page has stood still for a second, ends splash
// with a key and returns the number of wrong frames (-1 if the run failed).
static int busyRun(const char *program, const std::string &figuresPath, int *distinct,
                   int *presented) {
  std::remove(figuresPath.c_str());
  XSession session;
  if (!startXSession(session)) return -1;
  startProgram(session, program, {});
  if (!waitForWindow(session, 30)) {
    stopXSession(session);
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
  stopXSession(session);
  std::map<std::string, double> figures = readFigures(figuresPath);
  *presented = (int)figures["presented_frames"];
  if (status != 0 || edges.empty() || edges.back() < 0) return -1;
  // The page at rest gives the edge of offset 0; blank pictures before the page is
  // copied show no edge and are left out.
  int resting = edges.back();
  std::vector<int> offsets;
  for (int edge : edges)
    if (edge >= 0) offsets.push_back(resting - edge);
  *distinct = (int)offsets.size();
  return wrongFrames(offsets);
}

static int busyRuns(const char *program, const std::string &figuresPath, int runs) {
  std::vector<pid_t> spinners = busyAllCores();
  std::printf("busy runs: %d runs with %zu busy loops, one per core\n", runs, spinners.size());
  int totalWrong = 0, failed = 0, runsWithWrong = 0;
  for (int run = 0; run < runs; run++) {
    int distinct = 0, presented = 0;
    int wrong = busyRun(program, figuresPath, &distinct, &presented);
    if (wrong < 0) {
      failed++;
      std::printf("  run %2d: failed\n", run + 1);
      continue;
    }
    totalWrong += wrong;
    runsWithWrong += wrong > 0;
    std::printf("  run %2d: %3d pictures read back, %3d frames presented, %d wrong\n", run + 1,
                distinct, presented, wrong);
    std::fflush(stdout);
  }
  stopAll(spinners);
  std::printf("wrong frames with every core busy %4d in %d runs (%d runs with any; %d failed)\n",
              totalWrong, runs - failed, runsWithWrong, failed);
  return failed ? 1 : 0;
}

int main(int argc, char **argv) {
  int runs = 20;
  const char *program = SPLASH_PROGRAM;
  if (!readBenchArguments(argc, argv, "splash_bench [--runs N] [PROGRAM]", &runs, &program))
    return 2;
  const double waitSeconds = 10;
  const std::string figuresPath = SPLASH_FIGURES_PATH;
  std::remove(figuresPath.c_str());
  XSession session;
  if (!startXSession(session)) return 1;
  startProgram(session, program, {});
  if (!waitForWindow(session, 20) || !waitForSteadyPicture(session, 0.5, 30)) {
    std::fprintf(stderr, "splash did not show its page\n");
    stopXSession(session);
    return 1;
  }
  double cpuBefore = processCpu(session.program);
  std::this_thread::sleep_for(std::chrono::duration<double>(waitSeconds));
  double cpuAfter = processCpu(session.program);
  double keyPressed = monotonicNs();
  pressKey(session, "space");
  int status = -1;
  double exited = 0;
  while (monotonicNs() - keyPressed < 10e9) {
    int raw;
    if (waitpid(session.program, &raw, WNOHANG) == session.program) {
      exited = monotonicNs();
      session.program = 0;
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 256 + WTERMSIG(raw);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stopXSession(session);

  std::map<std::string, double> figures = readFigures(figuresPath);
  if (status != 0 || figures.empty()) {
    std::fprintf(stderr, "splash ended with status %d and left no figures\n", status);
    return 1;
  }
  std::printf("animation steps                 %6.0f   (223 expected)\n", figures["steps"]);
  std::printf("emulated frames during it       %6.0f   (one per step)\n",
              figures["emulated_frames"]);
  std::printf("frames presented in the window  %6.0f\n", figures["presented_frames"]);
  std::printf("animation duration              %8.3f s (223 frames at 70.09 Hz: 3.182 s)\n",
              figures["animation_seconds"]);
  std::printf("key wait measured by splash     %8.3f s\n", figures["wait_seconds"]);
  std::printf("CPU time during the key wait    %8.3f s by splash, %.3f s in /proc over %.0f s\n",
              figures["wait_cpu_seconds"], cpuAfter - cpuBefore, waitSeconds);
  std::printf("CPU load during the key wait    %8.2f %% of one core\n",
              100 * (cpuAfter - cpuBefore) / waitSeconds);
  std::printf("from the key to the program's end %6.3f s, to the exit %.3f s\n",
              (figures["program_end_time"] - keyPressed) / 1e9, (exited - keyPressed) / 1e9);
  std::fflush(stdout);
  bool measured = measureAnimationCost(program, figuresPath);
  std::fflush(stdout);
  if (runs > 0 && busyRuns(program, figuresPath, runs) != 0) measured = false;
  return measured ? 0 : 1;
}
