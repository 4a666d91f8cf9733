// The floor of tolvane: a bare program making the system calls that tolvane's reports
// need and nothing else, started by bench_tolvane exactly as tolvane is.
//
// Usage: tolvane_floor PLAYERS OUT SIZE...   (run in the game directory)
// For each SIZE (the bytes of one report) it opens PLAYERS read and write, asks its size
// and reads one 240-byte record per test until the end, creates a new file beside OUT and
// writes SIZE bytes in blocks of 128, spread over the records as tolvane spreads them, then
// closes both and renames the new file over OUT, as tolvane puts a report in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PLAYERS OUT SIZE...\n", argv[0]);
    return 2;
  }
  unsigned char record[240];
  unsigned char block[128] = {};
  char fresh[4096];
  std::snprintf(fresh, sizeof fresh, "%s.floor-new", argv[2]);
  for (int a = 3; a < argc; ++a) {
    long size = std::atol(argv[a]);
    int in = open(argv[1], O_RDWR | O_CLOEXEC);
    int out = open(fresh, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (in < 0 || out < 0) {
      std::perror("open");
      return 1;
    }
    struct stat status;
    if (fstat(in, &status) != 0) return 1;
    long records = status.st_size / 240, done = 0;
    long written = 0;
    off_t position = 0;
    while (fstat(in, &status) == 0 && position < status.st_size) {
      ssize_t got = read(in, record, sizeof record);
      if (got <= 0) return 1;
      position += got;
      ++done;
      // The blocks that tolvane would have filled by this record.
      long due = records > 0 ? size * done / records : size;
      for (; written + 128 <= due; written += 128)
        if (write(out, block, 128) != 128) return 1;
    }
    if (written < size && write(out, block, size - written) != size - written) return 1;
    if (close(in) != 0 || close(out) != 0 || rename(fresh, argv[2]) != 0) return 1;
  }
  return 0;
}
