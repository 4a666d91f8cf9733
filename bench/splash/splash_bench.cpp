// Runs splash on a private Xvfb server and prints its animation figures: steps,
// emulated display frames, frames presented in the window, the animation's duration,
// and the CPU time used during a ten-second key wait. The benchmark's build of splash
// writes its own counts to SPLASH_FIGURES_PATH; the CPU time is also read from outside,
// in /proc.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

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

  std::map<std::string, double> figures;
  std::ifstream in(figuresPath);
  std::string name;
  double value;
  while (in >> name >> value) figures[name] = value;
  std::remove(figuresPath.c_str());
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
  return 0;
}
