// Prints tolvane's wall time, records per second and peak memory for player files of
// 1,000 and 32,767 records with all six reports, beside the floor: a bare loop making the
// same system calls (a size query and a 240-byte read per record, six times over, and
// one write per 128 bytes of the reports actually written).
//
// Usage: bench_tolvane [--sizes N,N,...] [--repeat R] [--tolvane PATH]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  double seconds;
  long peakKilobytes;
};

Run runTolvane(const char *program, const std::string &dir) {
  double start = now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: the transcript is left out
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(program, program, static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage;
  wait4(pid, &status, 0, &usage);
  double seconds = now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tolvane failed (status %d)\n", status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

// The same system calls tolvane needs, with nothing else around them.
double floorLoop(const std::string &dir, const std::vector<long> &reportSizes) {
  double start = now();
  unsigned char record[240];
  unsigned char block[128] = {};
  std::string players = dir + "/players.dat", out = dir + "/floor.out";
  for (long size : reportSizes) {
    int in = open(players.c_str(), O_RDWR);
    struct stat st;
    off_t position = 0;
    while (fstat(in, &st) == 0 && position < st.st_size)
      position += read(in, record, sizeof record);
    close(in);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    for (long left = size; left > 0; left -= 128)
      if (write(o, block, left < 128 ? left : 128) < 0) std::perror("write");
    close(o);
  }
  return now() - start;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<int> sizes = {1000, 32767};
  int repeat = 5;
  const char *program = TOLVANE_PATH;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--sizes") == 0) {
      sizes.clear();
      for (char *s = std::strtok(argv[i + 1], ","); s; s = std::strtok(nullptr, ","))
        sizes.push_back(std::atoi(s));
    } else if (std::strcmp(argv[i], "--repeat") == 0) {
      repeat = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--tolvane") == 0) {
      program = argv[i + 1];
    }
  }
  std::printf("%8s %10s %14s %10s %10s %8s\n", "records", "wall ms", "records/s", "peak KiB",
              "floor ms", "ratio");
  for (int n : sizes) {
    char pattern[] = "/tmp/tolvane-bench-XXXXXX";
    std::string dir = mkdtemp(pattern);
    writeFile(dir + "/players.dat", playerFile(n));
    std::string cfg = "bench\r\nall six reports\r\n";
    for (const char *name : reportNames) cfg += std::string(name) + "\r\n";
    writeFile(dir + "/tolvane.cfg", cfg + "\r\n");
    writeFile(dir + "/varnock.cfg", "`9Bench `%BBS\r\n");
    Run best = {1e9, 0};
    for (int r = 0; r < repeat; ++r) {
      Run run = runTolvane(program, dir);
      if (run.seconds < best.seconds) best.seconds = run.seconds;
      if (run.peakKilobytes > best.peakKilobytes) best.peakKilobytes = run.peakKilobytes;
    }
    std::vector<long> reportSizes;
    for (const char *name : reportNames) {
      struct stat st;
      stat((dir + "/" + name).c_str(), &st);
      reportSizes.push_back(st.st_size);
    }
    double floor = 1e9;
    for (int r = 0; r < repeat; ++r) {
      double f = floorLoop(dir, reportSizes);
      if (f < floor) floor = f;
    }
    std::printf("%8d %10.2f %14.0f %10ld %10.2f %8.2f\n", n, best.seconds * 1e3,
                6.0 * n / best.seconds, best.peakKilobytes, floor * 1e3, best.seconds / floor);
    std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0) std::perror("rm");
  }
  std::printf(
      "records/s counts every record read: six reports read the file six times.\n"
      "ratio is tolvane's wall time (process start included) over the floor loop.\n");
  return 0;
}
