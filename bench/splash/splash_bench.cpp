// Runs splash on a private Xvfb server and prints its animation figures: steps,
// emulated display frames, frames presented in the window, the animation's duration,
// and the CPU time used during a ten-second key wait. The benchmark's build of splash
// writes its own counts to SPLASH_FIGURES_PATH; the CPU time is also read from outside,
// in /proc.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_session.h"

// User plus system time of a process so far, in seconds.
static double processCpu(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  // Fields after the command: state is field 3; utime and stime are fields 14 and 15.
  std::istringstream rest(text.substr(end + 2));
  std::string field;
  double ticks = 0;
  for (int number = 3; number <= 15 && rest >> field; number++)
    if (number >= 14) ticks += std::stod(field);
  return ticks / (double)sysconf(_SC_CLK_TCK);
}

// The figures the timed build wrote, by name; the file is removed once read.
static std::map<std::string, double> readFigures(const std::string &path) {
  std::map<std::string, double> figures;
  std::ifstream in(path);
  std::string name;
  double value;
  while (in >> name >> value) figures[name] = value;
  std::remove(path.c_str());
  return figures;
}

static double monotonicNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

static double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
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

int main(int argc, char **argv) {
  const char *program = argc > 1 ? argv[1] : SPLASH_PROGRAM;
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
  pressKey(session, "space");
  int status = waitForProgram(session, 10);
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
  return measureAnimationCost(program, figuresPath) ? 0 : 1;
}
