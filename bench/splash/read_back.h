// What splash's two benchmarks (splash_bench.cpp, wine_bench.cpp) share: their command
// line, a process's CPU time from /proc, the timed build's figures, every core kept busy,
// and the page's frames read back from the screen and checked against the trajectory.
#ifndef BENCH_SPLASH_READ_BACK_H
#define BENCH_SPLASH_READ_BACK_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <getopt.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "trajectory_check.h"
#include "x_session.h"

// A bench's command line, [--runs N] [PROGRAM]: runs and program keep what they hold
// unless it names them. Anything else gets the usage line and false.
inline bool readBenchArguments(int argc, char **argv, const char *usage, int *runs,
                               const char **program) {
  static const option options[] = {{"runs", required_argument, nullptr, 'r'}, {}};
  for (int got; (got = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    if (got != 'r') {
      std::fprintf(stderr, "usage: %s\n", usage);
      return false;
    }
    *runs = std::atoi(optarg);
  }
  if (argc - optind > 1) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return false;
  }
  if (optind < argc) *program = argv[optind];
  return true;
}

// User plus system time of a process so far, in seconds; 0 once it is gone.
inline double processCpu(pid_t pid) {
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
inline std::map<std::string, double> readFigures(const std::string &path) {
  std::map<std::string, double> figures;
  std::ifstream in(path);
  std::string name;
  double value;
  while (in >> name >> value) figures[name] = value;
  std::remove(path.c_str());
  return figures;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// One process per core this bench may run on, each spinning until killed.
inline std::vector<pid_t> busyAllCores() {
  cpu_set_t cores;
  int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
  std::vector<pid_t> spinners;
  for (int i = 0; i < count; i++) {
    pid_t child = fork();
    if (child == 0) {
      for (volatile unsigned long n = 0;; n++) {
      }
    }
    spinners.push_back(child);
  }
  return spinners;
}

inline void stopAll(const std::vector<pid_t> &children) {
  for (pid_t child : children) kill(child, SIGKILL);
  for (pid_t child : children) waitpid(child, nullptr, 0);
}

// The window's picture area (4:3, centred) and the screen row at the middle of VGA
// scan line `line`.
struct PictureColumn {
  int x, top, height;
};

inline PictureColumn pictureColumn(XSession &session) {
  XWindowAttributes a;
  XGetWindowAttributes(session.connection, session.window, &a);
  int width = a.width, height = a.height;
  if ((long)width * 3 > (long)height * 4) width = height * 4 / 3;
  height = width * 3 / 4;
  PictureColumn column;
  // Dot 6 of the first cell column: inside the page's right-half blocks down its left edge.
  column.x = (a.width - width) / 2 + (int)(6.5 * width / 720);
  column.top = (a.height - height) / 2;
  column.height = height;
  return column;
}

// The last VGA scan line in which the column shows the page's red frame: the bottom of
// the frame, which stands that many lines higher when the page is raised. -1 if none.
inline int lastRedLine(XSession &session, const PictureColumn &column) {
  XImage *image = XGetImage(session.connection, session.window, column.x, column.top, 1,
                            (unsigned)column.height, AllPlanes, ZPixmap);
  if (!image) return -2;
  int last = -1;
  for (int line = 0; line < 400; line++) {
    int y = (int)((line + 0.5) * column.height / 400);
    unsigned long dot = XGetPixel(image, 0, y);
    unsigned red = (dot >> 16) & 0xFF, green = (dot >> 8) & 0xFF;
    if (red > 0x55 && green < 0x55) last = line;
  }
  XDestroyImage(image);
  return last;
}

// Counts the pictures that are not the raised page or the trajectory's next offsets in
// order (trajectory_check.h, as the frame tests count them), each said on stderr.
inline int wrongFrames(const std::vector<int> &offsets) {
  std::vector<std::string> why;
  int wrong = wrongOffsets(offsets, &why);
  for (const std::string &line : why) std::fprintf(stderr, "  wrong frame: %s\n", line.c_str());
  return wrong;
}

#endif
