// Prints tolvane's time and peak memory beside its floor, for player files of 1,000,
// 32,767 and 200,000 records with all six reports configured.
//
// The floor (tolvane_floor, floor.cpp) is a bare program making the same system calls: a
// size query and a 240-byte read per record six times over, one write per 128 bytes of the
// reports, each report's new file renamed over the old one. Both are started the same way
// (fork, exec, no terminal, wait4) and run alternately, round after round, so that a busy
// moment of the machine falls on both; the figures are medians over the rounds, and the
// ratio is tolvane's median wall time over the floor's. Both run on the processor the bench
// starts on, so that neither gains or loses by being moved between processors of a busy
// machine.
//
// Usage: bench_tolvane [--sizes N,N,...] [--rounds R] [--tolvane PATH] [--floor PATH]
#include <fcntl.h>
#include <getopt.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

const char *const reportNames[6] = {"r.ans", "r.asc", "r.avt", "r.bbs", "r.pcb", "r.wc"};

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void writeFile(const std::string &path, const std::string &data) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data.data(), 1, data.size(), f) != data.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

// A player file of n records: every tenth deleted, every third alias with colour codes.
std::string playerFile(int n) {
  std::string all;
  all.reserve(static_cast<size_t>(n) * 240);
  for (int i = 0; i < n; ++i) {
    std::string r(240, ' ');
    char alias[32];
    if (i % 10 == 9)
      std::snprintf(alias, sizeof alias, "DELETED%08d", i);
    else if (i % 3 == 0)
      std::snprintf(alias, sizeof alias, "`%%Pl`9ayer%06d", i % 1000000);
    else
      std::snprintf(alias, sizeof alias, "Player %08d", i);
    r.replace(0, 15, alias, 15);
    r[31] = i % 2 ? 'M' : 'F';
    r[37] = i % 5 ? ' ' : '*';
    char fields[40];
    std::snprintf(fields, sizeof fields, "%08d%02d12/21/2026", i * 7, i % 99);
    r.replace(66, 20, fields, 20);
    r.replace(89, 3, "042");
    all += r;
  }
  return all;
}

struct Run {
  double wall, user, system;
  long peakKilobytes;
};

// One whole process, started as a sysop's cron job would start tolvane: no terminal.
Run runProcess(const std::vector<std::string> &argv, const std::string &dir) {
  std::vector<char *> args;
  args.reserve(argv.size() + 1);
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  double start = now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage;
  wait4(pid, &status, 0, &usage);
  double wall = now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0], status);
    std::exit(1);
  }
  auto seconds = [](const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {wall, seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
  std::vector<double> wall, user, system;
  long peakKilobytes = 0;
  void add(const Run &r) {
    wall.push_back(r.wall);
    user.push_back(r.user);
    system.push_back(r.system);
    peakKilobytes = std::max(peakKilobytes, r.peakKilobytes);
  }
};

}  // namespace

int main(int argc, char **argv) {
  std::vector<int> sizes = {1000, 32767, 200000};
  int rounds = 7;
  std::string tolvane = TOLVANE_PATH, floorProgram = FLOOR_PATH;
  bool wrong = false;
  static const option options[] = {{"sizes", required_argument, nullptr, 's'},
                                   {"rounds", required_argument, nullptr, 'r'},
                                   {"tolvane", required_argument, nullptr, 't'},
                                   {"floor", required_argument, nullptr, 'f'},
                                   {}};
  for (int got; (got = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    if (got == 's') {
      sizes.clear();
      char *rest = nullptr;
      for (char *s = strtok_r(optarg, ",", &rest); s; s = strtok_r(nullptr, ",", &rest))
        sizes.push_back(std::atoi(s));
    } else if (got == 'r') {
      rounds = std::max(1, std::atoi(optarg));
    } else if (got == 't') {
      tolvane = optarg;
    } else if (got == 'f') {
      floorProgram = optarg;
    } else {
      wrong = true;
    }
  }
  if (wrong || optind != argc) {
    std::fprintf(stderr,
                 "usage: bench_tolvane [--sizes N,N,...] [--rounds R] [--tolvane PATH] "
                 "[--floor PATH]\n");
    return 2;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
  std::printf("%8s %6s | %9s %8s %8s %9s | %9s %8s %8s %9s | %6s\n", "records", "rounds", "tolvane",
              "user", "sys", "peak KiB", "floor", "user", "sys", "peak KiB", "ratio");
  for (int n : sizes) {
    char pattern[] = "/tmp/tolvane-bench-XXXXXX";
    std::string dir = mkdtemp(pattern);
    writeFile(dir + "/players.dat", playerFile(n));
    std::string cfg = "bench\r\nall six reports\r\n";
    for (const char *name : reportNames) cfg += std::string(name) + "\r\n";
    writeFile(dir + "/tolvane.cfg", cfg + "\r\n");
    writeFile(dir + "/varnock.cfg", "`9Bench `%BBS\r\n");
    // A first run gives the report sizes that the floor writes, and warms the caches.
    runProcess({tolvane}, dir);
    std::vector<std::string> floorArgs = {floorProgram, "players.dat", "floor.out"};
    for (const char *name : reportNames) {
      struct stat st;
      if (stat((dir + "/" + name).c_str(), &st) != 0) {
        std::perror(name);
        return 1;
      }
      floorArgs.push_back(std::to_string(st.st_size));
    }
    runProcess(floorArgs, dir);
    Figures t, f;
    for (int r = 0; r < rounds; ++r) {
      f.add(runProcess(floorArgs, dir));
      t.add(runProcess({tolvane}, dir));
    }
    double tw = median(t.wall), fw = median(f.wall);
    std::printf("%8d %6d | %9.2f %8.2f %8.2f %9ld | %9.2f %8.2f %8.2f %9ld | %6.3f\n", n, rounds,
                tw * 1e3, median(t.user) * 1e3, median(t.system) * 1e3, t.peakKilobytes, fw * 1e3,
                median(f.user) * 1e3, median(f.system) * 1e3, f.peakKilobytes, tw / fw);
    std::fflush(stdout);
    std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0) std::perror("rm");
  }
  std::printf(
      "Times in ms, medians over the rounds (wall time of the whole process, exec included);\n"
      "peak KiB is the largest resident size seen. ratio: tolvane's wall median over the "
      "floor's.\n");
  return 0;
}
